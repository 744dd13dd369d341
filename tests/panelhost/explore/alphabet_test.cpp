// The alphabet: its letters in their fixed order, each non-waiting letter a
// step of the scenario language that the scenario reader takes back as the
// same step (a replay says exactly what the explorer did), and the
// explorer's facility, whose twin composite lies on the first one's members.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "panelhost/explore/alphabet.h"
#include "panelhost/explore/explore_facility.h"
#include "panelhost/facility/composite_instances.h"
#include "panelhost/scenario/scenario_parser.h"
#include "panelhost/soak/scenario_line.h"
#include "tests/testkit/scratch.h"

namespace panelhost::explore {
namespace {

using scenario::Action;

TEST(Alphabet, HasItsEighteenLettersInOrderEachNamedOnce) {
    std::vector<std::string> names;
    for (const Letter letter : alphabet()) {
        names.push_back(letterName(letter));
        EXPECT_EQ(letterNamed(letterName(letter)), letter) << letterName(letter);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"studio 0", "studio 1", "studio 2", "studio 3", "deck record",
                                               "deck stopped", "deck preview", "deck play", "link lost", "link back",
                                               "watchdog fail", "watchdog clear", "wait 50ms", "wait 300ms",
                                               "wait 2.1s", "wait 3.2s", "wait 11s", "new instance"}));
    EXPECT_EQ(alphabet().size(), alphabetSize);
    EXPECT_FALSE(letterNamed("studio 4"));
    EXPECT_EQ(sequenceText({Letter::studio2, Letter::wait2100ms, Letter::linkLost}), "studio 2, wait 2.1s, link lost");
    EXPECT_EQ(sequenceText({}), "(nothing)");
}

TEST(Alphabet, WaitsLetTheirTimePassAndAreNoSteps) {
    const struct {
        Letter letter;
        int64_t ms;
    } waits[] = {{Letter::wait50ms, 50}, {Letter::wait300ms, 300}, {Letter::wait2100ms, 2100},
                 {Letter::wait3200ms, 3200}, {Letter::wait11s, 11000}};
    for (const auto& wait : waits) {
        EXPECT_EQ(waitMs(wait.letter), wait.ms) << letterName(wait.letter);
        EXPECT_THROW(actionOf(wait.letter, twinComposite()), std::invalid_argument);
    }
    EXPECT_FALSE(waitMs(Letter::studio1));
}

TEST(Alphabet, EveryStepIsAScenarioLineTheReaderTakesBackAsTheSameStep) {
    const struct {
        Letter letter;
        const char* line;
        const char* why;
    } steps[] = {
        {Letter::studio0, "studio 0", "the studio's status source"},
        {Letter::studio3, "studio 3", ""},
        {Letter::deckRecord, "fault transport record", "a transport text: never refused, unlike an operator's record"},
        {Letter::deckStopped, "fault transport stopped", ""},
        {Letter::deckPreview, "fault transport preview", ""},
        {Letter::deckPlay, "fault transport play", ""},
        {Letter::linkLost, "fault disconnect", ""},
        {Letter::linkBack, "fault reconnect", "reconnecting, then connected a second later"},
        {Letter::watchdogFail, "fault lose-control", "the watchdog's words come back"},
        {Letter::watchdogClear, "fault regain-control", ""},
        {Letter::newInstance, "instance studio1_twin_rot", "the other composite of the explorer's facility"},
    };
    for (const auto& step : steps) {
        const Action action = actionOf(step.letter, twinComposite());
        const std::string line = soak::scenarioLine(action);
        EXPECT_EQ(line, step.line) << step.why;
        const scenario::Scenario read = scenario::parseScenario(line + "\n", "t.scenario", "");
        const Action back = std::get<Action>(read.runs.at(0).steps.at(0).what);
        EXPECT_EQ(soak::scenarioLine(back), line) << "read back the same: " << line;
    }
}

TEST(ExploreFacility, HasATwinCompositeOnTheSameRecorderStudioAndOutputs) {
    scratch::Folder folder;
    ASSERT_TRUE(folder.makeFolder("config"));
    ASSERT_TRUE(folder.write("config/instances.xml", exploreInstancesDocument()));
    const CompositeInstances read = readCompositeInstances(folder.path());
    ASSERT_EQ(read.composites.size(), 2u) << (read.notes.empty() ? "" : read.notes.front());
    const CompositeInstance& first = read.composites[0];
    const CompositeInstance& twin = read.composites[1];
    EXPECT_EQ(first.name, exploredComposite().name);
    EXPECT_EQ(twin.name, twinComposite());
    EXPECT_EQ(twin.hyperdeck, first.hyperdeck);
    EXPECT_EQ(twin.studio, first.studio);
    EXPECT_EQ(twin.errorFlag, first.errorFlag);
    EXPECT_EQ(twin.errorMessage, first.errorMessage);
    EXPECT_EQ(otherComposite(first.name), twin.name);
    EXPECT_EQ(otherComposite(twin.name), first.name) << "a new instance goes back to the first one";
}

}  // namespace
}  // namespace panelhost::explore
