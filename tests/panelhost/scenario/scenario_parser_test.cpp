// The scenario language: what each line means, and the file:line message for
// each kind of malformed line.
#include "panelhost/scenario/scenario_parser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <variant>

namespace panelhost::scenario {
namespace {

// The one step of a one-line scenario.
Step only(const std::string& line) {
    const Scenario scenario = parseScenario(line + "\n", "t.scenario", "");
    EXPECT_EQ(scenario.runs.size(), 1u);
    EXPECT_EQ(scenario.runs[0].steps.size(), 1u);
    return scenario.runs[0].steps.at(0);
}

Action actionOf(const std::string& line) {
    const Step step = only(line);
    EXPECT_TRUE(std::holds_alternative<Action>(step.what)) << line;
    return std::get<Action>(step.what);
}

Expectation expectationOf(const std::string& line) {
    const Step step = only(line);
    EXPECT_TRUE(std::holds_alternative<Expectation>(step.what)) << line;
    return std::get<Expectation>(step.what);
}

TEST(ScenarioParser, TimesAreAbsoluteFromTheStartOfTheRun) {
    const Scenario scenario = parseScenario(
        "# a story\n"
        "load\n"
        "instance studio1_rot      # name the composite\n"
        "\n"
        "at 2s expect panel logger text ends Startup initialisation complete.\n"
        "wait 500ms\n"
        "after 1.5s studio 2\n"
        "at 4s\n"
        "expect slot rot_error_flag is 0\n",
        "story.scenario", "");
    ASSERT_EQ(scenario.runs.size(), 1u);
    const std::vector<Step>& steps = scenario.runs[0].steps;
    ASSERT_EQ(steps.size(), 7u);
    const int lines[] = {2, 3, 5, 6, 7, 8, 9};
    const int64_t times[] = {0, 0, 2000, 2500, 4000, 4000, 4000};
    for (size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(steps[i].line, lines[i]) << i;
        EXPECT_EQ(steps[i].atMs, times[i]) << i;
    }
    EXPECT_EQ(steps[1].source, "instance studio1_rot");  // the comment is not part of the step
    EXPECT_TRUE(std::holds_alternative<std::monostate>(steps[3].what));  // wait: time only
    EXPECT_TRUE(std::holds_alternative<std::monostate>(steps[5].what));  // at without a step
    EXPECT_EQ(std::get<Action>(steps[1].what).text, "instance=studio1_rot");
    EXPECT_EQ(std::get<Action>(steps[4].what).text, "2");
}

TEST(ScenarioParser, Actions) {
    Action a = actionOf("load panels");
    EXPECT_EQ(a.kind, Action::Kind::load);
    EXPECT_EQ(a.text, "panels");
    EXPECT_EQ(actionOf("load").text, "");

    a = actionOf("message _events=");
    EXPECT_EQ(a.kind, Action::Kind::message);
    EXPECT_EQ(a.text, "_events=");
    EXPECT_EQ(actionOf("message \"\"").text, "");  // an empty parent message

    a = actionOf("press ActionAll alarm.a=1");
    EXPECT_EQ(a.kind, Action::Kind::press);
    EXPECT_EQ(a.word, "ActionAll");
    EXPECT_EQ(a.text, "alarm.a=1");

    EXPECT_EQ(actionOf("studio 4").text, "4");  // out of range on purpose: the automatic ignores it
    EXPECT_EQ(actionOf("destroy").kind, Action::Kind::destroy);
    EXPECT_EQ(actionOf("mark").kind, Action::Kind::mark);
    EXPECT_EQ(actionOf("say The studio goes to air.").text, "The studio goes to air.");

    a = actionOf("publish 101 4096 ping");
    EXPECT_EQ(a.kind, Action::Kind::publish);
    EXPECT_EQ(a.slot.device, 101);
    EXPECT_EQ(a.slot.slot, 4096);
    EXPECT_EQ(a.text, "ping");
    a = actionOf("publish hyperdeck_1+3 \"\"");
    EXPECT_EQ(a.slot.instance, "hyperdeck_1");
    EXPECT_EQ(a.slot.plus, 3);
    EXPECT_EQ(a.text, "");

    a = actionOf("show log 5");
    EXPECT_EQ(a.kind, Action::Kind::show);
    EXPECT_EQ(a.word, "log");
    EXPECT_EQ(a.number, 5);
    EXPECT_EQ(actionOf("show log").number, 10);
    EXPECT_EQ(actionOf("show slot rot_error_msg").slot.instance, "rot_error_msg");
}

TEST(ScenarioParser, Faults) {
    struct Case {
        const char* line;
        FaultKind kind;
        int32_t number;
        int64_t seconds;
        bool on;
        const char* text;
    };
    const Case cases[] = {
        {"fault disconnect", FaultKind::disconnect, 0, 0, true, ""},
        {"fault reconnect", FaultKind::reconnect, 0, 0, true, ""},
        {"fault disk 2 mounting", FaultKind::disk, 2, 0, true, "mounting"},
        {"fault remaining 1 400", FaultKind::remaining, 1, 400, true, ""},
        {"fault remaining 2 11m", FaultKind::remaining, 2, 660, true, ""},
        {"fault stuck-in-preview", FaultKind::stuckInPreview, 0, 0, true, ""},
        {"fault stuck-in-preview off", FaultKind::stuckInPreview, 0, 0, false, ""},
        {"fault no-answer on", FaultKind::noAnswer, 0, 0, true, ""},
        {"fault lose-control", FaultKind::loseControl, 0, 0, true, ""},
        {"fault regain-control", FaultKind::regainControl, 0, 0, true, ""},
        {"fault operate play", FaultKind::operate, 0, 0, true, "play"},
        {"fault operate record", FaultKind::operate, 0, 0, true, "record"},
        {"fault connection Connected", FaultKind::connection, 0, 0, true, "Connected"},
        {"fault transport \"Record \"", FaultKind::transport, 0, 0, true, "Record "},
        {"fault active-disk 2", FaultKind::activeDisk, 2, 0, true, ""},
        {"fault late-tick 6", FaultKind::lateTick, 6, 0, true, ""},
    };
    for (const Case& c : cases) {
        const Action a = actionOf(c.line);
        ASSERT_EQ(a.kind, Action::Kind::fault) << c.line;
        EXPECT_EQ(a.fault.kind, c.kind) << c.line;
        EXPECT_EQ(a.fault.number, c.number) << c.line;
        EXPECT_EQ(a.fault.seconds, c.seconds) << c.line;
        EXPECT_EQ(a.fault.on, c.on) << c.line;
        EXPECT_EQ(a.fault.text, c.text) << c.line;
    }
    EXPECT_EQ(actionOf("fault record-delay 1.5s").fault.ms, 1500);
}

TEST(ScenarioParser, Expectations) {
    Expectation e = expectationOf("expect slot 301 2 ends \"Recording requested but no record media available\\n\"");
    EXPECT_EQ(e.subject, Expectation::Subject::slot);
    EXPECT_EQ(e.slot.device, 301);
    EXPECT_EQ(e.slot.slot, 2);
    ASSERT_TRUE(e.matcher);
    EXPECT_EQ(e.matcher->kind, TextMatcher::Kind::ends);
    EXPECT_EQ(e.matcher->text, "Recording requested but no record media available\n");

    e = expectationOf("expect not panel HD_Comms statesheet is alarm_alarm");
    EXPECT_EQ(e.subject, Expectation::Subject::panel);
    EXPECT_TRUE(e.negated);
    EXPECT_EQ(e.control, "HD_Comms");
    EXPECT_EQ(e.property, "statesheet");
    EXPECT_EQ(e.matcher->text, "alarm_alarm");

    e = expectationOf("expect slot rot_error_msg empty");
    EXPECT_EQ(e.matcher->kind, TextMatcher::Kind::is);
    EXPECT_EQ(e.matcher->text, "");

    e = expectationOf("expect sent count 22 starts IW 101 'ZiD_Rot_");
    EXPECT_EQ(e.subject, Expectation::Subject::sent);
    EXPECT_EQ(e.quantity, Expectation::Quantity::count);
    EXPECT_EQ(e.count, 22);
    EXPECT_EQ(e.matcher->text, "IW 101 'ZiD_Rot_");

    e = expectationOf("expect last log ends Recording stopped");
    EXPECT_EQ(e.subject, Expectation::Subject::log);
    EXPECT_EQ(e.quantity, Expectation::Quantity::last);

    e = expectationOf("expect not state");  // no state at all since the mark
    EXPECT_EQ(e.subject, Expectation::Subject::state);
    EXPECT_TRUE(e.negated);
    EXPECT_FALSE(e.matcher);

    EXPECT_EQ(expectationOf("expect host-error contains HD_Unknown").subject, Expectation::Subject::hostError);
    EXPECT_EQ(expectationOf("expect no host errors").subject, Expectation::Subject::noHostErrors);
    EXPECT_EQ(expectationOf("expect reply is notify=*").subject, Expectation::Subject::reply);

    e = expectationOf("expect timer 2 stopped");
    EXPECT_EQ(e.subject, Expectation::Subject::timer);
    EXPECT_EQ(e.timer, 2);
    EXPECT_FALSE(e.running);
}

TEST(ScenarioParser, LastMayStandBeforeOrAfterTheList) {
    for (const char* line : {"expect last sent is AS", "expect sent last is AS"}) {
        const Expectation e = expectationOf(line);
        EXPECT_EQ(e.subject, Expectation::Subject::sent) << line;
        EXPECT_EQ(e.quantity, Expectation::Quantity::last) << line;
        EXPECT_EQ(e.matcher->text, "AS") << line;
    }
}

TEST(ScenarioParser, RunsTakeTheDefaultsAndStartAtZero) {
    const Scenario scenario = parseScenario(
        "facility ../example_facility\n"
        "clock 2024-12-31 23:59:59.500\n"
        "run unknown name\n"
        "facility-file config/instances.xml broken/instances.xml\n"
        "load\n"
        "at 3s instance nowhere\n"
        "run not composite\n"
        "facility /elsewhere\n"
        "at 1s load\n",
        "dir/misconfigured.scenario", "dir");
    ASSERT_EQ(scenario.runs.size(), 2u);
    const panelhost::scenario::Run& first = scenario.runs[0];
    EXPECT_EQ(first.line, 3);
    EXPECT_EQ(first.title, "unknown name");
    EXPECT_EQ(first.facility, "dir/../example_facility");
    ASSERT_EQ(first.files.size(), 1u);
    EXPECT_EQ(first.files[0].destination, "config/instances.xml");
    EXPECT_EQ(first.files[0].source, "dir/broken/instances.xml");
    ASSERT_TRUE(first.calendar);
    EXPECT_EQ(first.calendar->year, 2024);
    EXPECT_EQ(first.calendar->second, 59);
    EXPECT_EQ(first.calendar->millisecond, 500);
    const panelhost::scenario::Run& second = scenario.runs[1];
    EXPECT_EQ(second.facility, "/elsewhere");  // absolute stays as it is
    EXPECT_TRUE(second.files.empty());         // files belong to their run
    ASSERT_TRUE(second.calendar);              // the default calendar carries over
    EXPECT_EQ(second.steps[0].atMs, 1000);     // each run has its own clock
}

TEST(ScenarioParser, StepsBeforeTheFirstRunAreARunOfTheirOwn) {
    const Scenario scenario = parseScenario("load\nrun second\nload\n", "s.scenario", "");
    ASSERT_EQ(scenario.runs.size(), 2u);
    EXPECT_EQ(scenario.runs[0].title, "");
    EXPECT_EQ(scenario.runs[1].title, "second");
}

// Each malformed line gives FILE:LINE and a message that says what is wrong.
TEST(ScenarioParser, MalformedLinesNameFileLineAndTheFault) {
    struct Case {
        const char* text;
        int line;
        const char* message;
        const char* why;
    };
    const Case cases[] = {
        {"load\nbogus 1\n", 2, "unknown step \"bogus\"", "an unknown keyword"},
        {"load\nat 2 studio 1\n", 2, "\"2\" is no time", "a time without a unit"},
        {"at 5s load\nat 2s studio 1\n", 2, "at 2s is earlier than 5s", "time never goes back"},
        {"load\nwait 1s studio 2\n", 2, "unexpected \"studio 2\"", "wait takes a duration only"},
        {"load\nexpect\n", 2, "missing what to expect", "an expectation needs a subject"},
        {"load\nexpect panel logger\n", 2, "missing the control's property", "a panel expectation needs a property"},
        {"load\nexpect panel logger text\n", 2, "missing the comparison", "and a comparison"},
        {"load\nexpect panel logger text equals 1\n", 2, "expected is, contains", "an unknown comparison"},
        {"load\nexpect slot 301 is 0\n", 2, "the slot number must be a whole number", "device without slot"},
        {"load\nexpect slot inst+x is 0\n", 2, "number after +", "a bad instance offset"},
        {"load\nexpect panel a b is\n", 2, "missing the text to compare", "is with nothing after it"},
        {"load\nexpect not sent count 2\n", 2, "\"not\" and \"count\"", "not and count contradict"},
        {"load\nexpect last log\n", 2, "\"last\" needs a comparison", "last without a comparison"},
        {"load\nexpect last slot 1 1 is 0\n", 2, "\"last\" goes with log", "a slot has no last"},
        {"load\nexpect timer 2 asleep\n", 2, "running or stopped", "an unknown timer state"},
        {"load\nexpect no errors\n", 2, "expect no host errors", "the only \"no\" form"},
        {"load\nexpect weather is fine\n", 2, "unknown expectation \"weather\"", "an unknown subject"},
        {"load\nfault melt\n", 2, "unknown fault \"melt\"", "an unknown fault"},
        {"load\nfault disk 3 empty\n", 2, "disks 1 and 2", "there are two disks"},
        {"load\nfault disk 1 full\n", 2, "empty, mounting or mounted", "an unknown media state"},
        {"load\nfault remaining 1 -5\n", 2, "is no remaining time", "negative time"},
        {"load\nfault operate jog\n", 2, "fault transport TEXT", "an operator sets the known states only"},
        {"load\nfault stuck-in-preview maybe\n", 2, "on or off", "on or off only"},
        {"load\nfault late-tick\n", 2, "missing the timer id", "a late tick names its timer"},
        {"load\nfault late-tick two\n", 2, "timer id must be a whole number", "a timer id is a number"},
        {"load\nstudio\n", 2, "missing the studio status", "studio needs a value"},
        {"load\nsay \"unclosed\n", 2, "not closed", "a quote that never closes"},
        {"load\nshow everything\n", 2, "show panel, show log", "an unknown show"},
        {"load\nshow log 0\n", 2, "1 or more", "no lines to show"},
        {"load\nfacility elsewhere\n", 2, "before the first step", "set-up after a step"},
        {"clock 2024-02-30 09:00:00\nload\n", 1, "no valid calendar time", "no 30 February"},
        {"clock 2024-03-05 9:00\nload\n", 1, "is no time", "a time without seconds"},
        {"facility-file ../outside x\nload\n", 1, "without \"..\"", "files stay inside the facility"},
        {"run empty\nrun full\nload\n", 1, "the run \"empty\" has no steps", "a run without steps"},
        {"# nothing but comments\n\n", 0, "the scenario has no steps", "an empty scenario"},
        {"load\nwait 50d\n", 2, "is no duration", "days are no unit"},
        {"load\nwait 1440h\nwait 1440h\n", 3, "longer than 100 days", "a run has a length limit"},
    };
    for (const Case& c : cases) {
        try {
            parseScenario(c.text, "bad.scenario", "");
            ADD_FAILURE() << "accepted: " << c.why;
        } catch (const ScenarioFileError& error) {
            EXPECT_EQ(error.line(), c.line) << c.why << ": " << error.what();
            EXPECT_NE(error.message().find(c.message), std::string::npos) << c.why << ": " << error.what();
            const std::string where = c.line > 0 ? "bad.scenario:" + std::to_string(c.line) + ": " : "bad.scenario: ";
            EXPECT_EQ(std::string(error.what()).rfind(where, 0), 0u) << error.what();
        }
    }
}

TEST(ScenarioParser, WindowsLineEndsReadLikeAnyOther) {
    const Scenario scenario = parseScenario("load\r\nstudio 2   # on air\r\nexpect slot 301 1 is 0\r\n", "crlf", "");
    ASSERT_EQ(scenario.runs[0].steps.size(), 3u);
    EXPECT_EQ(std::get<Action>(scenario.runs[0].steps[1].what).text, "2");
    EXPECT_EQ(std::get<Expectation>(scenario.runs[0].steps[2].what).matcher->text, "0");
}

// Whatever the text, the parser gives a scenario or a ScenarioFileError:
// lines made of the language's own words in random order reach every branch
// of the grammar without a crash, a hang or another exception.
TEST(ScenarioParser, AnyTextGivesAScenarioOrAClearError) {
    const char* const words[] = {"load", "at", "after", "wait", "expect", "not", "no", "last", "count", "slot",
                                 "panel", "log", "sent", "state", "host-error", "timer", "is", "contains", "ends",
                                 "starts", "empty", "fault", "disk", "remaining", "operate", "run", "facility",
                                 "facility-file", "clock", "show", "publish", "studio", "2s", "1.5s", "-1", "0",
                                 "4096", "x+1", "+", "\"", "\"a\\", "#", "\\n", "", "2024-02-29", "23:59:59.999",
                                 "on", "off", "mark", "say", "instance", "message", "press", "destroy", "host", "errors"};
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int text = 0; text < 500; ++text) {
        std::string scenario;
        for (int line = 0, lines = static_cast<int>(next() % 6) + 1; line < lines; ++line) {
            for (int word = 0, count = static_cast<int>(next() % 7); word < count; ++word) {
                scenario += words[next() % (sizeof words / sizeof words[0])];
                scenario += next() % 5 == 0 ? "" : " ";
            }
            scenario += "\n";
        }
        try {
            parseScenario(scenario, "random", "");
        } catch (const ScenarioFileError& error) {
            EXPECT_EQ(std::string(error.what()).rfind("random:", 0), 0u) << scenario;
        } catch (const std::exception& error) {
            ADD_FAILURE() << "unexpected " << error.what() << " for:\n" << scenario;
        }
    }
}

TEST(ScenarioParser, APathThatIsNoReadableFileSaysWhy) {
    const std::string folder = std::filesystem::temp_directory_path().string();
    const struct {
        std::string path;
        std::string message;
        const char* reason;
    } cases[] = {
        {"/nonexistent/folder/x.scenario", "/nonexistent/folder/x.scenario: cannot read the scenario file",
         "a file that does not exist"},
        {folder, folder + ": is a folder, not a scenario file",
         "a folder opens as an empty stream on some systems and would read as a scenario without steps"},
    };
    for (const auto& row : cases) {
        try {
            readScenarioFile(row.path);
            ADD_FAILURE() << "read " << row.path << " (" << row.reason << ")";
        } catch (const ScenarioFileError& error) {
            EXPECT_EQ(error.what(), row.message) << row.reason;
        }
    }
}

TEST(ParseCommand, TakesStepsButNoTimeOrSetUp) {
    const Step step = parseCommand("studio 2   # transmit");
    ASSERT_TRUE(std::holds_alternative<Action>(step.what));
    EXPECT_EQ(std::get<Action>(step.what).text, "2");
    EXPECT_TRUE(std::holds_alternative<Expectation>(parseCommand("expect slot 301 1 is 0").what));
    EXPECT_THROW(parseCommand("wait 2s"), ScenarioSyntaxError);
    EXPECT_THROW(parseCommand("at 2s studio 1"), ScenarioSyntaxError);
    EXPECT_THROW(parseCommand("facility x"), ScenarioSyntaxError);
    EXPECT_THROW(parseCommand("frobnicate"), ScenarioSyntaxError);
}

}  // namespace
}  // namespace panelhost::scenario
