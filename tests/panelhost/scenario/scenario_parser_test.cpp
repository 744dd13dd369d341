// The scenario language: what each line means, and the file:line message for
// each kind of malformed line.
#include "panelhost/scenario/scenario_parser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "tests/testkit/scratch.h"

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

    // A member named by its role in the composite the steps act on.
    EXPECT_EQ(actionOf("start").kind, Action::Kind::start);
    a = actionOf("publish @recorder+3 stopped");
    EXPECT_EQ(a.slot.role, MemberRole::recorder);
    EXPECT_EQ(a.slot.instance, "");
    EXPECT_EQ(a.slot.plus, 3);
    EXPECT_EQ(actionOf("show slot @error-message").slot.role, MemberRole::errorMessage);
    EXPECT_EQ(actionOf("show slot @studio").slot.role, MemberRole::studio);
    EXPECT_EQ(actionOf("show slot @error-flag").slot.role, MemberRole::errorFlag);
}

TEST(ScenarioParser, Faults) {
    // Each argument's value: a number (disk, on/off, seconds, ms, id) or a text.
    struct Case {
        const char* line;
        const char* name;
        std::vector<std::pair<int64_t, std::string>> values;
    };
    const Case cases[] = {
        {"fault disconnect", "disconnect", {}},
        {"fault reconnect", "reconnect", {}},
        {"fault disk 2 mounting", "disk", {{2, ""}, {0, "mounting"}}},
        {"fault remaining 1 400", "remaining", {{1, ""}, {400, ""}}},
        {"fault remaining 2 11m", "remaining", {{2, ""}, {660, ""}}},
        {"fault stuck-in-preview", "stuck-in-preview", {{1, ""}}},
        {"fault stuck-in-preview off", "stuck-in-preview", {{0, ""}}},
        {"fault no-answer on", "no-answer", {{1, ""}}},
        {"fault lose-control", "lose-control", {}},
        {"fault regain-control", "regain-control", {}},
        {"fault operate play", "operate", {{0, "play"}}},
        {"fault operate record", "operate", {{0, "record"}}},
        {"fault connection Connected", "connection", {{0, "Connected"}}},
        {"fault transport \"Record \"", "transport", {{0, "Record "}}},
        {"fault active-disk 2", "active-disk", {{2, ""}}},
        {"fault late-tick 6", "late-tick", {{6, ""}}},
        {"fault record-delay 1.5s", "record-delay", {{1500, ""}}},
    };
    for (const Case& c : cases) {
        const Action a = actionOf(c.line);
        ASSERT_EQ(a.kind, Action::Kind::fault) << c.line;
        EXPECT_EQ(a.fault.name(), c.name) << c.line;
        ASSERT_EQ(a.fault.values.size(), c.values.size()) << c.line;
        for (size_t i = 0; i < c.values.size(); ++i) {
            EXPECT_EQ(a.fault.number(i), c.values[i].first) << c.line;
            EXPECT_EQ(a.fault.text(i), c.values[i].second) << c.line;
        }
    }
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

TEST(ScenarioParser, WindowsLineEndsAndAByteOrderMarkReadLikeAnyOther) {
    for (const std::string start : {"", "\xEF\xBB\xBF"}) {
        const Scenario scenario =
            parseScenario(start + "load\r\nstudio 2   # on air\r\nexpect slot 301 1 is 0\r\n", "crlf", "");
        ASSERT_EQ(scenario.runs[0].steps.size(), 3u);
        EXPECT_EQ(std::get<Action>(scenario.runs[0].steps[0].what).kind, Action::Kind::load);
        EXPECT_EQ(std::get<Action>(scenario.runs[0].steps[1].what).text, "2");
        EXPECT_EQ(std::get<Expectation>(scenario.runs[0].steps[2].what).matcher->text, "0");
    }
    // Only at the very start: anywhere else the bytes are the text's own.
    try {
        parseScenario("load\n\xEF\xBB\xBFstudio 2\n", "t.scenario", "");
        ADD_FAILURE() << "a mark inside the file was taken away";
    } catch (const ScenarioFileError& error) {
        EXPECT_EQ(error.line(), 2);
    }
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
        {"/nonexistent/folder/x.scenario", "/nonexistent/folder/x.scenario: cannot read the scenario file: no such file",
         "a file that does not exist, said so"},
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

// "within DURATION" ends any expectation: it is the line's last two words,
// taken only when the second is a duration, so a compared text keeps every
// other ending, and a quoted text keeps even that one.
TEST(ScenarioParser, WithinIsTheLastTwoWordsOfAnyExpectation) {
    struct Case {
        const char* line;
        int64_t withinMs;  // -1: none
        const char* text;  // the compared text, nullptr for no text matcher
        const char* why;
    };
    const Case cases[] = {
        {"expect slot rot_error_flag is 0 within 5s", 5000, "0", "is takes the rest, less the window"},
        {"expect slot rot_error_flag is \"0 within 5s\"", -1, "0 within 5s", "quoted: the text really ends so"},
        {"expect slot rot_error_flag is \"0 within 5s\" within 1.5s", 1500, "0 within 5s", "both"},
        {"expect log contains finished within budget", -1, "finished within budget", "no duration: all text"},
        {"expect last log ends Recording stopped within 1m30s", 90000, "Recording stopped", "a list's last item"},
        {"expect sent count 2 starts IW 101 within 0s", 0, "IW 101", "a window of nothing checks at once"},
        {"expect not log within 3s", 3000, nullptr, "not LIST without a comparison"},
        {"expect timer 2 running within 500ms", 500, nullptr, "a timer"},
        {"expect no host errors within 1s", 1000, nullptr, "no host errors"},
        {"expect slot rot_error_msg empty within 2s", 2000, "", "empty"},
        {"expect recorder disk 1 remaining below 750 within 1h", 3600000, nullptr, "a number comparison"},
        {"expect panel logger text ends complete. within 2s", 2000, "complete.", "a panel"},
    };
    for (const Case& c : cases) {
        const Expectation e = expectationOf(c.line);
        EXPECT_EQ(e.withinMs.value_or(-1), c.withinMs) << c.why;
        if (c.text != nullptr) {
            ASSERT_TRUE(e.matcher) << c.why;
            EXPECT_EQ(e.matcher->text, c.text) << c.why;
        }
    }
}

TEST(ScenarioParser, NumberComparisons) {
    struct Case {
        const char* line;
        TextMatcher::Kind kind;
        int64_t number;
        const char* why;
    };
    const Case cases[] = {
        {"expect slot hyperdeck_1+14 below 750", TextMatcher::Kind::below, 750, "below"},
        {"expect panel Disk1_02 text above -1", TextMatcher::Kind::above, -1, "a negative limit, on a panel"},
        {"expect recorder clips at least 2", TextMatcher::Kind::atLeast, 2, "at least"},
        {"expect not reply at most 9000000000", TextMatcher::Kind::atMost, 9000000000, "past 32 bits, negated"},
    };
    for (const Case& c : cases) {
        const Expectation e = expectationOf(c.line);
        ASSERT_TRUE(e.matcher) << c.why;
        EXPECT_EQ(e.matcher->kind, c.kind) << c.why;
        EXPECT_EQ(e.matcher->number, c.number) << c.why;
    }
}

// Every field the recorder's slot map carries, in the words a scenario uses.
TEST(ScenarioParser, RecorderFieldsInTheirOwnWords) {
    const RecorderField fields[] = {RecorderField::connection,     RecorderField::transport,
                                    RecorderField::speed,          RecorderField::fileFormat,
                                    RecorderField::activeDisk,     RecorderField::disk1Media,
                                    RecorderField::disk2Media,     RecorderField::disk1Remaining,
                                    RecorderField::disk2Remaining, RecorderField::clips};
    for (const RecorderField field : fields) {
        const std::string line = std::string("expect recorder ") + recorderFieldWords(field) + " is x";
        const Expectation e = expectationOf(line);
        EXPECT_EQ(e.subject, Expectation::Subject::recorder) << line;
        EXPECT_EQ(e.recorderField, field) << line;
        EXPECT_EQ(e.matcher->text, "x") << line;
    }
}

// Three words before the comparison name a panel first; two, as always, a
// control of panel "1".
TEST(ScenarioParser, PanelsOtherThanTheFirstAreNamedBeforeTheControl) {
    struct Case {
        const char* line;
        const char* panel;
        const char* control;
        const char* property;
        const char* why;
    };
    const Case cases[] = {
        {"expect panel logger text is x", "1", "logger", "text", "today's form: panel 1"},
        {"expect panel 2 logger text is x", "2", "logger", "text", "a panel named first"},
        {"expect panel 1 logger text is x", "1", "logger", "text", "panel 1 may be named too"},
        {"expect not panel HD_Comms statesheet empty", "1", "HD_Comms", "statesheet", "empty is a comparison"},
        {"expect panel Disk1_02 text at most 10", "1", "Disk1_02", "text", "so is \"at\""},
        {"expect panel status HD_Comms statesheet below 3", "status", "HD_Comms", "statesheet", "any panel name"},
        {"expect panel 2 a:b text is 1 within 1s", "2", "a:b", "text", "a colon is part of a control name"},
    };
    for (const Case& c : cases) {
        const Expectation e = expectationOf(c.line);
        EXPECT_EQ(e.subject, Expectation::Subject::panel) << c.why;
        EXPECT_EQ(e.panel, c.panel) << c.why;
        EXPECT_EQ(e.control, c.control) << c.why;
        EXPECT_EQ(e.property, c.property) << c.why;
    }
}

TEST(ScenarioParser, MalformedNewFormsNameTheFault) {
    struct Case {
        const char* line;
        const char* message;
        const char* why;
    };
    const Case cases[] = {
        {"expect timer 2 running now", "unexpected \"now\"", "a word the expectation does not know"},
        {"expect timer 2 running within 5", "unexpected \"within 5\"", "a window without a unit is no window"},
        {"expect slot rot_error_flag is within 5s", "missing the text to compare", "the window leaves no text"},
        {"expect slot rot_error_flag below 5 apples", "unexpected \"apples\"", "a number comparison takes no more"},
        {"expect slot rot_error_flag below five", "must be a whole number", "the limit is a number"},
        {"expect slot rot_error_flag below 1.5", "must be a whole number", "integers only"},
        {"expect slot rot_error_flag at 5", "\"at least N\" or \"at most N\"", "at alone"},
        {"expect log below 5", "compares one value", "lists compare texts"},
        {"expect sent count 1 at least 3", "compares one value", "a count of numbers"},
        {"expect recorder", "missing the recorder's field", "a field is needed"},
        {"expect recorder weather is fine", "unknown field \"weather\"", "an unknown field lists the known ones"},
        {"expect recorder disk 3 media is empty", "disks 1 and 2", "two disks"},
        {"expect recorder disk 1 size is 5", "media or remaining", "a disk's fields"},
        {"expect recorder clips", "missing the comparison", "a comparison is needed"},
        {"expect panel 2 logger text", "missing the comparison", "a panel named, no comparison"},
        {"expect slot @deck is 0", "unknown role \"@deck\" (known: @recorder, @studio, @error-flag, @error-message)",
         "a role the language does not know"},
        {"expect slot @error-flag+x is 0", "the number after + must be", "a role's offset is a number"},
        {"start now", "unexpected \"now\"", "start takes nothing"},
    };
    for (const Case& c : cases) {
        try {
            parseScenario(std::string(c.line) + "\n", "bad.scenario", "");
            ADD_FAILURE() << "accepted: " << c.line << " (" << c.why << ")";
        } catch (const ScenarioFileError& error) {
            EXPECT_EQ(error.line(), 1) << c.why;
            EXPECT_NE(error.message().find(c.message), std::string::npos) << c.why << ": " << error.what();
        }
    }
}

// An expectation with a window may end anywhere in it: the steps after it
// keep their written times as the earliest, an "at" must come after the
// window's end, and "after" counts from where the run then stands.
TEST(ScenarioParser, AWindowPushesLaterAtLinesPastItsEnd) {
    const Scenario scenario = parseScenario(
        "load\n"
        "at 10s expect slot rot_error_flag is 0 within 2s\n"
        "after 1s expect slot rot_error_flag is 0 within 1s\n"
        "at 14s\n",
        "t.scenario", "");
    const std::vector<Step>& steps = scenario.runs.at(0).steps;
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[1].atMs, 10000);
    EXPECT_TRUE(steps[1].fromStart);
    EXPECT_EQ(steps[2].atMs, 11000);  // the runner adds how long the first one waited
    EXPECT_FALSE(steps[2].fromStart);
    EXPECT_EQ(steps[3].atMs, 14000);  // 10s + 2s + 1s + 1s: the latest the run can be at
    EXPECT_TRUE(steps[3].fromStart);

    try {
        parseScenario("load\nexpect slot rot_error_flag is 0 within 3s\nafter 1s\nat 3.5s\n", "t.scenario", "");
        ADD_FAILURE() << "an at inside a window before it was accepted";
    } catch (const ScenarioFileError& error) {
        EXPECT_EQ(error.line(), 4);
        EXPECT_NE(error.message().find("the expectation with \"within\" on line 2 may wait until 4s"),
                  std::string::npos)
            << error.what();
    }
}

// After a malformed line the parser reads on, so one pass names every line
// at fault, each with its own line, and nothing that only follows from them.
TEST(ScenarioParser, AMalformedFileNamesEveryProblem) {
    try {
        parseScenario(
            "load\n"
            "at 2 studio 1\n"                  // 2: no unit
            "expect timer 2 running now\n"     // 3: a trailing word
            "studio 1\n"
            "at 1x\n"                          // 5: no time; the run's time stays at 0
            "at 1s\n"                          // fine: nothing above moved the time
            "wait 1440h\n"
            "wait 1440h\n"                     // 8: too long, and the time stays where it was...
            "wait 1s\n"                        // ...so this one is fine
            "run\n"                            // 10: no title; the lines below still go to a run of their own
            "bogus\n"                          // 11, and that run has no steps: not said again
            "run empty\n",                     // 12: a run with no steps of its own
            "bad.scenario", "");
        ADD_FAILURE() << "accepted";
    } catch (const ScenarioFileError& error) {
        const std::vector<ScenarioProblem>& problems = error.problems();
        const int lines[] = {2, 3, 5, 8, 10, 11, 12};
        ASSERT_EQ(problems.size(), sizeof lines / sizeof lines[0]) << error.what();
        for (size_t i = 0; i < problems.size(); ++i) {
            EXPECT_EQ(problems[i].path, "bad.scenario");
            EXPECT_EQ(problems[i].line, lines[i]) << error.what();
        }
        EXPECT_NE(problems.back().message.find("the run \"empty\" has no steps"), std::string::npos);
        // One "FILE:LINE: message" line each, as the program prints them.
        EXPECT_EQ(std::string(error.what()).substr(0, 20), "bad.scenario:2: \"2\" ");
        EXPECT_NE(std::string(error.what()).find("\nbad.scenario:3: unexpected \"now\""), std::string::npos);
        EXPECT_EQ(error.line(), 2);
    }
}

TEST(ScenarioParser, AFileOfNothingButProblemsListsAHundredAndCountsTheRest) {
    std::string text;
    for (int i = 0; i < 250; ++i) text += "bogus\n";
    try {
        parseScenario(text, "bad.scenario", "");
        ADD_FAILURE() << "accepted";
    } catch (const ScenarioFileError& error) {
        ASSERT_EQ(error.problems().size(), mostListedProblems + 1);
        EXPECT_EQ(error.problems()[99].line, 100);
        EXPECT_EQ(error.problems().back().line, 0);
        EXPECT_EQ(error.problems().back().message, "150 more problems not listed");  // and no "no steps" besides
    }
}

// Files by name, for include: an in-memory folder.
IncludeReader folder(std::map<std::string, std::string> files) {
    return [files](const std::string& path, std::string& why) -> std::optional<std::string> {
        const auto found = files.find(path);
        if (found == files.end()) {
            why = "no such file";
            return std::nullopt;
        }
        return found->second;
    };
}

TEST(ScenarioParser, AnIncludedFilesLinesCountAsIfWrittenWhereItIsIncluded) {
    const Scenario scenario = parseScenario(
        "run first\n"
        "include common/prelude\n"
        "run second\n"
        "include common/prelude\n"
        "after 1s expect slot rot_error_flag is 0\n",
        "dir/t.scenario", "dir",
        folder({{"dir/common/prelude",
                 "# shared set-up\n"
                 "facility-file config/instances.xml instances.xml\n"
                 "load\n"
                 "at 2s\n"
                 "include more\n"},
                {"dir/common/more", "instance studio1_rot\n"}}));
    ASSERT_EQ(scenario.runs.size(), 2u);
    for (const panelhost::scenario::Run& run : scenario.runs) {
        // Set-up in the prelude counts for the run it is read into, with its
        // paths from the prelude's folder.
        ASSERT_EQ(run.files.size(), 1u);
        EXPECT_EQ(run.files[0].source, "dir/common/instances.xml");
    }
    const std::vector<Step>& steps = scenario.runs[1].steps;
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[0].file, "dir/common/prelude");
    EXPECT_EQ(steps[0].line, 3);
    EXPECT_EQ(steps[2].file, "dir/common/more");
    EXPECT_EQ(steps[2].line, 1);
    EXPECT_EQ(steps[2].atMs, 2000);  // the prelude's time goes on in the includer
    EXPECT_EQ(steps[3].file, "");    // the scenario's own line
    EXPECT_EQ(steps[3].line, 5);
    EXPECT_EQ(steps[3].atMs, 3000);
    EXPECT_EQ(scenario.runs[1].file, "");
}

TEST(ScenarioParser, IncludeProblemsNameTheFileAndLineTheyAreIn) {
    std::map<std::string, std::string> files = {
        {"bad", "load\nbogus\n"},
        {"self", "include self\n"},
        {"a", "include sub/b\n"},
        {"sub/b", "include ../a\n"},  // the same file as "a", named another way
        {"t.scenario", "load\n"},
    };
    // A chain deeper than the limit: deep0 includes deep1, and so on.
    for (int i = 0; i <= mostIncludeDepth; ++i) {
        files["deep" + std::to_string(i)] = "include deep" + std::to_string(i + 1) + "\n";
    }
    files["deep" + std::to_string(mostIncludeDepth + 1)] = "load\n";
    struct Case {
        const char* text;
        const char* where;  // the start of what()
        const char* message;
        const char* why;
    };
    const Case cases[] = {
        {"include bad\n", "bad:2: unknown step \"bogus\"", "(included from t.scenario:1)", "the included file's line"},
        {"load\ninclude nowhere\n", "t.scenario:2: cannot include nowhere: no such file", "", "a missing file"},
        {"include\n", "t.scenario:1: missing the file to include", "", "no file named"},
        {"include self\n", "self:1: an include cycle: self is being read already", "", "a file including itself"},
        {"include a\n", "sub/b:1: an include cycle: a is being read already",
         "(included from a:1, included from t.scenario:1)", "a longer cycle, through \"..\""},
        {"load\ninclude t.scenario\n", "t.scenario:2: an include cycle", "", "the scenario itself"},
        {"include deep0\n", "deep7:1: include deep8: includes nest more than 8 files deep", "", "the depth limit"},
        {"at 1s include bad\n", "t.scenario:1: include is a line of its own", "", "not a step"},
    };
    for (const Case& c : cases) {
        try {
            parseScenario(c.text, "t.scenario", "", folder(files));
            ADD_FAILURE() << "accepted: " << c.why;
        } catch (const ScenarioFileError& error) {
            const std::string what = error.what();
            EXPECT_EQ(what.rfind(c.where, 0), 0u) << c.why << ": " << what;
            EXPECT_NE(what.find(c.message), std::string::npos) << c.why << ": " << what;
        }
    }
    // Files that include each other many times over (not a cycle) stop at the limit.
    std::string many;
    for (int i = 0; i < 40; ++i) many += "include leaf\n";
    files["many"] = many;
    files["leaf"] = "say x\n";
    std::string whole = "load\n";
    for (int i = 0; i < 30; ++i) whole += "include many\n";
    try {
        parseScenario(whole, "t.scenario", "", folder(files));
        ADD_FAILURE() << "more includes than the limit were read";
    } catch (const ScenarioFileError& error) {
        // Each "include many" reads 41 files: 24 of them 984, the 25th is
        // the 985th, and its 16th leaf would be the 1001st.
        EXPECT_EQ(error.path(), "many") << error.what();
        EXPECT_EQ(error.line(), 16) << error.what();
        EXPECT_NE(error.message().find("more than 1000 includes in one scenario"), std::string::npos) << error.what();
    }
    // Text that was read from no file has nowhere to include from.
    EXPECT_THROW(parseScenario("include x\nload\n", "t.scenario", ""), ScenarioFileError);
}

TEST(ScenarioParser, ReadsIncludedFilesFromDiskBesideTheIncludingFile) {
    const scratch::Folder dir;
    ASSERT_TRUE(dir.makeFolder("shared"));
    ASSERT_TRUE(dir.write("t.scenario", "include shared/on.prelude\nexpect slot rot_error_flag is 0\n"));
    // An included file may begin with a byte-order mark as well.
    ASSERT_TRUE(dir.write("shared/on.prelude", "\xEF\xBB\xBFload\ninstance studio1_rot\n"));
    const Scenario scenario = readScenarioFile(dir.path() + "/t.scenario");
    ASSERT_EQ(scenario.runs.at(0).steps.size(), 3u);
    EXPECT_EQ(scenario.runs[0].steps[1].file, dir.path() + "/shared/on.prelude");
    EXPECT_EQ(scenario.runs[0].steps[2].file, "");
}

TEST(ParseCommand, KeepsWindowsAndIncludesToScenarioFiles) {
    EXPECT_THROW(parseCommand("expect slot 301 1 is 0 within 5s"), ScenarioSyntaxError);
    EXPECT_THROW(parseCommand("include prelude"), ScenarioSyntaxError);
    // Without a window, the same words are a text.
    EXPECT_EQ(std::get<Expectation>(parseCommand("expect slot 301 1 is 0 within soon").what).matcher->text,
              "0 within soon");
}

}  // namespace
}  // namespace panelhost::scenario
