// The fault table: the user's list of faults says what the table says; each
// kind's handlers are exactly the faults its rows give it; a call outside a
// fault's arguments is refused with a reason, and a fault a kind does not
// take is refused naming those it does.
#include "panelhost/facility/fault_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "panelhost/core/clock.h"
#include "panelhost/core/host.h"
#include "panelhost/facility/network_deck.h"
#include "panelhost/facility/facility_folder.h"
#include "panelhost/facility/fault_capability.h"
#include "panelhost/facility/simulated_deck.h"
#include "panelhost/session/scratch_facility.h"

namespace panelhost {
namespace {

using ::testing::HasSubstr;

// The documents a user reads the faults in; the one with a "## Faults"
// section holds the list.
const char* const kFaultDocuments[] = {"docs/scenario-language.md", "panelhost/README.md"};

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The first cell's backquoted text of every table row of the "## Faults"
// section, with the table's escaped bars as bars; the document read is
// named in `which`.
std::vector<std::string> documentedFaults(std::string& which) {
    for (const char* document : kFaultDocuments) {
        std::istringstream lines(readFile(std::string(DECKCUE_SOURCE_DIR) + "/" + document));
        std::vector<std::string> steps;
        bool inSection = false;
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.rfind("## ", 0) == 0) {
                if (inSection) break;
                inSection = line == "## Faults";
                continue;
            }
            if (!inSection || line.rfind("| `", 0) != 0) continue;
            const size_t close = line.find("` |", 3);
            if (close == std::string::npos) continue;
            std::string step = line.substr(3, close - 3);
            for (size_t bar = step.find("\\|"); bar != std::string::npos; bar = step.find("\\|", bar + 1)) {
                step.erase(bar, 1);
            }
            steps.push_back(step);
        }
        if (inSection) {
            which = document;
            return steps;
        }
    }
    return {};
}

TEST(FaultTable, TheUsersListHasEveryFaultOnceAsItsStepIsWritten) {
    std::string which;
    const std::vector<std::string> documented = documentedFaults(which);
    ASSERT_FALSE(which.empty()) << "no \"## Faults\" section in docs/scenario-language.md or panelhost/README.md";
    std::map<std::string, int> times;
    for (const std::string& step : documented) ++times[step];
    for (const FaultSpec& spec : faultTable()) {
        EXPECT_EQ(times[faultSyntax(spec)], 1) << which << " lists `" << faultSyntax(spec) << "` once";
        times.erase(faultSyntax(spec));
    }
    for (const auto& extra : times) {
        if (extra.second > 0) ADD_FAILURE() << which << " lists `" << extra.first << "`, which is no fault of the table";
    }
}

HostSettings inFolder(const std::string& dir) {
    HostSettings settings;
    settings.facilityDir = dir;
    return settings;
}

class FaultKinds : public ::testing::Test {
protected:
    VirtualClock clock;
    session::ScratchFacility scratch{exampleFacilityDir()};
    Host host{clock, inFolder(scratch.dir())};
    asio::io_context io;
    SimulatedDeck simulated{host, 101, 0};
    NetworkDeck deck{host, io, 102, 0, DeckAddress{"127.0.0.1", 9}};
};

TEST_F(FaultKinds, EachKindTakesExactlyTheFaultsItsRowsName) {
    for (Recorder* recorder : std::vector<Recorder*>{&simulated, &deck}) {
        ASSERT_NE(recorder->faults(), nullptr) << recorder->kind();
        for (const FaultSpec& spec : faultTable()) {
            EXPECT_EQ(recorder->faults()->takes(spec), spec.takenByKind(recorder->kind()))
                << recorder->kind() << ", fault " << spec.name;
        }
    }
    // What only a deck could do to itself is no fault of the real one.
    for (const char* name : {"connection", "disk", "remaining", "stuck-in-preview", "transport", "record-delay"}) {
        EXPECT_FALSE(deck.faults()->takes(*findFault(name))) << name;
    }
}

TEST_F(FaultKinds, HandlersOutOfStepWithTheTableAreCaughtWhenTheKindIsMade) {
    const FaultCapability::Handler done = [](const FaultCall&) { return FaultAnswer::done(); };
    EXPECT_THROW(FaultCapability("deck", {{"disk", done}}), std::logic_error) << "a handler its rows do not name";
    EXPECT_THROW(FaultCapability(kHostFaults, {}), std::logic_error) << "a row without its handler";
    EXPECT_THROW(FaultCapability(kHostFaults, {{"melt", done}, {"late-tick", done}}), std::logic_error);
    EXPECT_NO_THROW(FaultCapability(kHostFaults, {{"late-tick", done}}));
}

TEST_F(FaultKinds, AFaultTheKindDoesNotTakeIsRefusedNamingThoseItDoes) {
    const FaultAnswer answer = deck.faults()->apply(FaultCall::make("disk", {{1, {}}, {0, "empty"}}));
    EXPECT_FALSE(answer.isDone());
    EXPECT_THAT(answer.why(), HasSubstr("takes no fault disk"));
    EXPECT_THAT(answer.why(), HasSubstr("disconnect, reconnect, active-disk"));
}

TEST(FaultCall, ValuesOutsideTheArgumentsAreRefusedWithTheReason) {
    struct Case {
        const char* name;
        std::vector<FaultValue> values;
        const char* why;
    };
    const Case cases[] = {
        {"disk", {{3, {}}, {0, "empty"}}, "disks 1 and 2, not 3"},
        {"disk", {{1, {}}, {0, "full"}}, "empty|mounting|mounted, not \"full\""},
        {"disk", {{1, {}}}, "takes 2 values, not 1"},
        {"remaining", {{1, {}}, {-5, {}}}, "may not be negative"},
        {"record-delay", {{-1, {}}}, "may not be negative"},
        {"no-answer", {{2, {}}}, "on or off"},
        {"disconnect", {{1, {}}}, "takes 0 values, not 1"},
    };
    for (const Case& c : cases) {
        FaultCall call{findFault(c.name), c.values};
        try {
            checkFaultCall(call);
            ADD_FAILURE() << c.name << " taken: " << c.why;
        } catch (const std::invalid_argument& error) {
            EXPECT_THAT(error.what(), HasSubstr(c.why)) << c.name;
        }
    }
    EXPECT_THROW(checkFaultCall(FaultCall{}), std::invalid_argument) << "a call without its fault";
    EXPECT_THROW(FaultCall::make("melt"), std::logic_error);
    EXPECT_NO_THROW(FaultCall::make("remaining", {{2, {}}, {0, {}}}));
}

}  // namespace
}  // namespace panelhost
