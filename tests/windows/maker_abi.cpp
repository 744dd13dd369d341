#include "tests/windows/maker_abi.h"

#include <gtest/gtest.h>

// deckcue_maker_call(entry, self, args, count, bytesLeft): pushes the argument
// words last to first, puts `self` in ECX and calls `entry`; afterwards
// stores in *bytesLeft how far the stack pointer stands below where a
// callee that pops its own arguments leaves it. The stack at the entry is
// 4 mod 16, which the maker's compiler allows and GCC's own calls never do.
// EBX, ESI, EDI and EBP must survive the call, as that convention demands.
extern "C" uint32_t deckcueMakerCall(const void* entry, void* self, const uint32_t* args, uint32_t count,
                                     int32_t* bytesLeft) asm("deckcue_maker_call");
asm(R"(
    .text
    .globl deckcue_maker_call
deckcue_maker_call:
    pushl %ebp
    movl  %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl  20(%ebp), %ecx
    movl  16(%ebp), %esi
    andl  $-16, %esp
    subl  $16, %esp
    leal  8(,%ecx,4), %edx
    andl  $15, %edx
    addl  %edx, %esp
    movl  %esp, %ebx
    testl %ecx, %ecx
    jz    2f
1:  pushl -4(%esi,%ecx,4)
    decl  %ecx
    jnz   1b
2:  movl  12(%ebp), %ecx
    call  *8(%ebp)
    movl  %ebx, %edx
    subl  %esp, %edx
    movl  24(%ebp), %ecx
    movl  %edx, (%ecx)
    leal  -12(%ebp), %esp
    popl  %edi
    popl  %esi
    popl  %ebx
    popl  %ebp
    ret
)");

namespace maker {

const void* entryAt(const void* object, int slot) {
    const void* const* table = *static_cast<const void* const* const*>(object);
    return table[slot];
}

CallResult callThiscall(const void* entry, void* self, const uint32_t* args, uint32_t count) {
    CallResult result{};
    result.eax = deckcueMakerCall(entry, self, args, count, &result.bytesLeft);
    return result;
}

const char* notify(void* script, void* data, int32_t kind) {
    const uint32_t args[] = {static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data)), static_cast<uint32_t>(kind)};
    const CallResult result = callThiscall(entryAt(script, 1), script, args, 2);
    EXPECT_EQ(result.bytesLeft, 0) << "notify must pop its own two arguments (kind " << kind << ")";
    return reinterpret_cast<const char*>(static_cast<uintptr_t>(result.eax));
}

void* destroy(void* script, unsigned flags) {
    const uint32_t args[] = {flags};
    const CallResult result = callThiscall(entryAt(script, 0), script, args, 1);
    EXPECT_EQ(result.bytesLeft, 0) << "slot 0 must pop its own argument";
    return reinterpret_cast<void*>(static_cast<uintptr_t>(result.eax));
}

int Host::strayCalls_ = 0;

std::set<const Host*>& Host::live() {
    static std::set<const Host*> hosts;
    return hosts;
}

Host::Host(RecordingHost& recorder) : recorder_(&recorder) {
    static const void* const table[] = {reinterpret_cast<const void*>(&Host::reservedEntry),
                                        reinterpret_cast<const void*>(&Host::hostCommandEntry)};
    table_ = table;
    live().insert(this);
}

Host::~Host() { live().erase(this); }

int Host::strayCalls() { return strayCalls_; }

void VELK_THISCALL Host::reservedEntry(Host* self) {
    if (live().count(self) == 0) {
        ++strayCalls_;
        return;
    }
    ++self->reservedCalls_;
}

const char* VELK_THISCALL Host::hostCommandEntry(Host* self, const char* text, int32_t mode) {
    if (live().count(self) == 0) {
        ++strayCalls_;
        return nullptr;
    }
    return self->recorder_->hostCommand(text, mode);
}

}  // namespace maker
