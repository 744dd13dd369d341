// The faults the page offers each kind of recorder: those the fault table
// gives its kind and no other, and never the host's own.
#include "panelhost/web/fault_offers.h"

#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <string>
#include <vector>

#include "panelhost/core/clock.h"
#include "panelhost/core/host.h"
#include "panelhost/facility/network_deck.h"
#include "panelhost/facility/facility_folder.h"
#include "panelhost/facility/simulated_deck.h"
#include "panelhost/session/scratch_facility.h"

namespace panelhost::web {
namespace {

// Only the folder is set; the other settings keep their defaults.
HostSettings inFolder(const std::string& dir) {
    HostSettings settings;
    settings.facilityDir = dir;
    return settings;
}

// Declaration order matters: the host is built from the clock and the scratch folder, so both
// stand above it and are torn down after it.
class RecorderKinds : public ::testing::Test {
protected:
    VirtualClock clock;
    session::ScratchFacility scratch{exampleFacilityDir()};
    Host host{clock, inFolder(scratch.dir())};
    asio::io_context io;
};

TEST_F(RecorderKinds, EachKindIsOfferedTheFaultsTheTableGivesIt) {
    SimulatedDeck simulated(host, 101, 0);
    // Nobody runs io in this test, so no handler of the deck is ever called; it is only asked for
    // its kind and its faults.
    NetworkDeck deck(host, io, 102, 0, DeckAddress{"127.0.0.1", 9});
    for (const Recorder* recorder : std::vector<const Recorder*>{&simulated, &deck}) {
        // The expected names are gathered in the table's order, and comparing vectors makes that
        // order part of what is checked, not just the set of names.
        std::vector<std::string> expected;
        for (const FaultSpec& spec : faultTable()) {
            if (spec.takenByKind(recorder->kind())) expected.push_back(spec.name);
        }
        EXPECT_EQ(faultsTakenBy(*recorder), expected) << recorder->kind();
    }
    EXPECT_EQ(faultsTakenBy(simulated).size(), faultOffers().size()) << "the simulated deck makes every recorder fault";
    EXPECT_EQ(findFaultOffer("late-tick"), nullptr) << "the host's own fault is no recorder's";
    // Arguments are compared by position: the disk comes first, its state second, with the choices
    // in exactly this order.
    EXPECT_EQ(findFaultOffer("disk")->arguments.at(0).field, "disk");
    EXPECT_EQ(findFaultOffer("disk")->arguments.at(1).choices, (std::vector<std::string>{"empty", "mounting", "mounted"}));
}

}  // namespace
}  // namespace panelhost::web
