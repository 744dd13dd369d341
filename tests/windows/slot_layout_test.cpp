// The script interface's Windows slots, on a small script of the test's own:
// slot 0 destroys and frees only when bit 0 of the flags is set, slot 1 is
// notify, and `delete` through the interface still destroys and frees once.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <new>

#include "deckcue/velk_client.h"
#include "tests/windows/maker_abi.h"

namespace {

int destructions = 0;
int frees = 0;

class ProbeScript : public velk_client_callback {
public:
    ~ProbeScript() override { ++destructions; }
    const char* notify(void* data, int32_t kind) override {
        lastData = data;
        lastKind = kind;
        return "probe";
    }
    // Counts what the memory goes back through; `delete this` in the
    // interface picks the class's own deallocation.
    static void operator delete(void* memory) {
        ++frees;
        ::operator delete(memory);
    }

    void* lastData = nullptr;
    int32_t lastKind = 0;
};

class SlotLayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        destructions = 0;
        frees = 0;
    }
};

TEST_F(SlotLayoutTest, SlotOneIsNotifyWithItsArgumentsInOrder) {
    ProbeScript* script = new ProbeScript;
    int marker = 0;
    EXPECT_STREQ(maker::notify(script, &marker, VELK_NOTIFY_TIMER), "probe");
    EXPECT_EQ(script->lastData, &marker);
    EXPECT_EQ(script->lastKind, VELK_NOTIFY_TIMER);
    delete script;
}

TEST_F(SlotLayoutTest, SlotZeroWithBitZeroDestroysAndFrees) {
    struct Case {
        unsigned flags;
        const char* reason;
    } cases[] = {
        {1u, "the flags a host passes to delete a script"},
        {3u, "only bit 0 decides; the other bits are no array for a script"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        SetUp();
        ProbeScript* script = new ProbeScript;
        void* const address = script;
        EXPECT_EQ(maker::destroy(script, c.flags), address) << "the entry returns the object's address";
        EXPECT_EQ(destructions, 1);
        EXPECT_EQ(frees, 1);
    }
}

TEST_F(SlotLayoutTest, SlotZeroWithoutBitZeroDestroysInPlace) {
    alignas(ProbeScript) unsigned char storage[sizeof(ProbeScript)];
    ProbeScript* script = new (storage) ProbeScript;
    EXPECT_EQ(maker::destroy(script, 0u), static_cast<void*>(storage));
    EXPECT_EQ(destructions, 1);
    EXPECT_EQ(frees, 0) << "the memory stays the caller's";
}

TEST_F(SlotLayoutTest, DeleteThroughTheInterfaceDestroysAndFreesOnce) {
    velk_client_callback* script = new ProbeScript;
    delete script;
    EXPECT_EQ(destructions, 1);
    EXPECT_EQ(frees, 1);
}

}  // namespace
