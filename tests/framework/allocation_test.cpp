// Each splitter makes one allocation, the copy of its text. Counted with a
// replaced global operator new, so this test has an executable of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

#include "framework/parent_message.h"
#include "framework/velk_decoder.h"

namespace {

// Plain globals without locking, so the measured code has to allocate on the calling thread.
bool counting = false;
int allocations = 0;

// malloc may return null for size 0, so one byte is asked for instead and null can only mean
// failure.
void* allocate(std::size_t size) {
    if (counting) ++allocations;
    if (void* p = std::malloc(size != 0 ? size : 1)) return p;
    throw std::bad_alloc();
}

// Allocations made while it runs.
template <typename F>
int allocationsOf(F&& f) {
    allocations = 0;
    // Counting is on only around f, which keeps allocations made by the test framework out of the
    // result.
    counting = true;
    f();
    counting = false;
    return allocations;
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
// The nothrow forms report failure as null and are not counted.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size != 0 ? size : 1); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size != 0 ? size : 1); }
// All forms of new above take their memory from malloc, so all forms of delete must give it back
// with free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

TEST(SplitterAllocations, ParentMessageCopiesItsTextOnce) {
    // Built outside the measured lambda, so its own allocations do not count. The 40 separators
    // show that the number of parts does not change the result.
    const std::string many = "a" + std::string(40, '.') + "=v";
    EXPECT_EQ(allocationsOf([] { ParentMessage message("a.b.c=d.e"); }), 1);
    EXPECT_EQ(allocationsOf([&] { ParentMessage message(many.c_str()); }), 1);
    // Empty and null texts leave nothing to copy, hence no allocation.
    EXPECT_EQ(allocationsOf([] { ParentMessage message(""); }), 0);
    EXPECT_EQ(allocationsOf([] { ParentMessage message(nullptr); }), 0);
}

TEST(SplitterAllocations, DecoderCopiesItsTextOnce) {
    std::string many;
    // 40 quoted tokens of 6 characters with their blank, 240 characters in all, still have to fit
    // in one copy.
    for (int i = 0; i < 40; ++i) many += " 'w w'";
    EXPECT_EQ(allocationsOf([] { decodeVELKString decoded("x 'a b' ''", '\''); }), 1);
    EXPECT_EQ(allocationsOf([&] { decodeVELKString decoded(many.c_str(), '\''); }), 1);
    EXPECT_EQ(allocationsOf([] { decodeVELKString decoded("", '\''); }), 0);
    EXPECT_EQ(allocationsOf([] { decodeVELKString decoded(nullptr, '\''); }), 0);
}

}  // namespace
