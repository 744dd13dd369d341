// A script and a host as a host built with the maker's compiler sees them:
// each object's first word points at a table of entries, and every entry
// takes `this` in ECX and pops its own arguments (thiscall). Nothing here
// goes through the C++ declarations of the public header: slots are numbers.
//
// Everything runs on the calling thread; no call keeps a pointer it is given.
#ifndef DECKCUE_TESTS_WINDOWS_MAKER_ABI_H
#define DECKCUE_TESTS_WINDOWS_MAKER_ABI_H

#include <cstdint>
#include <set>

#include "deckcue/velk_client.h"
#include "tests/testkit/recording_host.h"

namespace maker {

// The entry at `slot` of an object's table.
const void* entryAt(const void* object, int slot);

// The outcome of one call through an entry.
struct CallResult {
    uint32_t eax;           // the result register
    int32_t bytesLeft;      // argument bytes the entry left on the stack: 0 when it popped its own
};

// Calls `entry` on `self` as thiscall with `count` argument words, from a
// stack aligned to 4 bytes but not to 16, as such a host may call it.
CallResult callThiscall(const void* entry, void* self, const uint32_t* args, uint32_t count);

// Slot 1 of a script: notify (data, kind). Fails the current test when the
// entry does not pop its two arguments.
const char* notify(void* script, void* data, int32_t kind);
// Slot 0 of a script with a flags word (bit 0: free the memory); returns the
// entry's result. Fails the current test when the entry does not pop its
// argument.
void* destroy(void* script, unsigned flags);

// A host object laid out as the maker's compiler lays one out: slot 0 an
// entry of the host's own, slot 1 hostCommand, which hands each call to a
// RecordingHost. Calls that arrive with any other `this` than a live Host
// are counted, not followed.
class Host {
public:
    explicit Host(RecordingHost& recorder);
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // What the export takes as its host argument.
    velk_host* asHostArgument() { return reinterpret_cast<velk_host*>(this); }
    int reservedCalls() const { return reservedCalls_; }
    // hostCommand calls whose `this` was no live Host, in the whole process.
    static int strayCalls();

private:
    // The entries are plain functions that take `this` in ECX, as the
    // maker's compiler builds member functions; GCC calls thiscall on a
    // function that is no member unusual, and says so under -Wpedantic.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"
    static void VELK_THISCALL reservedEntry(Host* self);
    static const char* VELK_THISCALL hostCommandEntry(Host* self, const char* text, int32_t mode);
#pragma GCC diagnostic pop
    static std::set<const Host*>& live();
    static int strayCalls_;

    const void* const* table_;  // first, where the script looks for it
    RecordingHost* recorder_;
    int reservedCalls_ = 0;
};

}  // namespace maker

#endif
