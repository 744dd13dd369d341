// What the facility tests share: a scratch facility folder, a host on a
// virtual clock over it, and a record of every slot the host saw set.
#ifndef PANELHOST_TESTS_FACILITY_TEST_SUPPORT_H
#define PANELHOST_TESTS_FACILITY_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "panelhost/core/clock.h"
#include "panelhost/core/host.h"
#include "tests/testkit/scratch.h"

namespace panelhost_test {

struct SlotChange {
    int32_t device;
    int32_t slot;
    std::string value;
    bool operator==(const SlotChange& other) const {
        return device == other.device && slot == other.slot && value == other.value;
    }
};

inline std::ostream& operator<<(std::ostream& out, const SlotChange& change) {
    return out << change.device << ":" << change.slot << "=\"" << change.value << "\"";
}

class SlotChanges final : public panelhost::HostObserver {
public:
    void onSlotChanged(int32_t device, int32_t slot, const std::string& value) override {
        all.push_back({device, slot, value});
    }
    // The changes of one slot, oldest first.
    std::vector<std::string> of(int32_t device, int32_t slot) const {
        std::vector<std::string> values;
        for (const SlotChange& change : all) {
            if (change.device == device && change.slot == slot) values.push_back(change.value);
        }
        return values;
    }
    std::vector<SlotChange> all;
};

// A facility folder in a scratch folder and a host over it. The folder gets
// an instances document only when a test writes one.
class FacilityHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(root.path().empty());
        ASSERT_TRUE(root.makeFolder("facility"));
        ASSERT_TRUE(root.makeFolder("facility/config"));
        ASSERT_TRUE(root.makeFolder("facility/panels"));
    }
    void TearDown() override {
        if (host) host->removeObserver(changes);
    }

    std::string facilityDir() const { return root / "facility"; }

    void writeInstances(const std::string& elements) {
        ASSERT_TRUE(root.write("facility/config/instances.xml", "<instances>\n" + elements + "</instances>\n"));
    }

    // Makes the host (once); every slot it sets from then on is in `changes`.
    panelhost::Host& makeHost(bool localTimeInStep = false) {
        if (!host) {
            panelhost::HostSettings settings;
            settings.facilityDir = facilityDir();
            settings.keepLocalTimeInStep = localTimeInStep;
            host = std::make_unique<panelhost::Host>(clock, settings);
            host->addObserver(changes);
        }
        return *host;
    }

    scratch::Folder root;
    panelhost::VirtualClock clock;
    SlotChanges changes;
    std::unique_ptr<panelhost::Host> host;
};

}  // namespace panelhost_test

#endif
