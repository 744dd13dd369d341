// The faults the page offers each kind of recorder: the simulated one every
// one; a real deck none that its kind always refuses, and each it is not
// offered is one it does refuse.
#include "panelhost/web/fault_offers.h"

#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <algorithm>
#include <functional>
#include <map>

#include "panelhost/core/clock.h"
#include "panelhost/core/host.h"
#include "panelhost/facility/deck_recorder.h"
#include "panelhost/facility/facility_folder.h"
#include "panelhost/facility/hyperdeck_driver.h"
#include "panelhost/session/scratch_facility.h"

namespace panelhost::web {
namespace {

HostSettings inFolder(const std::string& dir) {
    HostSettings settings;
    settings.facilityDir = dir;
    return settings;
}

class RecorderKinds : public ::testing::Test {
protected:
    VirtualClock clock;
    session::ScratchFacility scratch{exampleFacilityDir()};
    Host host{clock, inFolder(scratch.dir())};
    asio::io_context io;
};

TEST_F(RecorderKinds, TheSimulatedRecorderIsOfferedEveryFault) {
    HyperdeckDriver simulated(host, 101, 0);
    EXPECT_EQ(faultsTakenBy(simulated).size(), faultOffers().size());
}

TEST_F(RecorderKinds, ADeckIsOfferedNoFaultItsKindRefuses) {
    DeckRecorder deck(host, io, 101, 0, DeckAddress{"127.0.0.1", 9});
    // The call behind each fault a deck could refuse for its kind alone.
    const std::map<RecorderFault, std::function<FaultAnswer()>> calls = {
        {RecorderFault::connectionText, [&] { return deck.setConnectionText("offline"); }},
        {RecorderFault::media, [&] { return deck.setMedia(1, hyperdeck::Media::empty); }},
        {RecorderFault::remaining, [&] { return deck.setRemaining(1, 60); }},
        {RecorderFault::inputVideo, [&] { return deck.setInputVideo(false); }},
        {RecorderFault::transportText, [&] { return deck.setTransportText("jog"); }},
        {RecorderFault::recordDelay, [&] { return deck.setRecordDelay(500); }},
    };
    const std::vector<std::string> offered = faultsTakenBy(deck);
    for (const FaultOffer& offer : faultOffers()) {
        const bool isOffered = std::find(offered.begin(), offered.end(), offer.name) != offered.end();
        const auto call = calls.find(offer.call);
        if (call == calls.end()) {
            EXPECT_TRUE(isOffered) << offer.name << ": a deck carries it out (sent to the deck once linked)";
        } else {
            EXPECT_FALSE(isOffered) << offer.name;
            EXPECT_FALSE(call->second().isDone()) << offer.name << " is not offered, so the deck must refuse it";
        }
    }
}

}  // namespace
}  // namespace panelhost::web
