// The program's command line and where it finds the plug-in.
#include "panelhost/app/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "panelhost/app/plugin_location.h"
#include "tests/testkit/scratch.h"

namespace panelhost::app {
namespace {

using Mode = CommandLine::Mode;

TEST(CommandLine, ReadsModesAndOptions) {
    CommandLine line = parseCommandLine({"scenario", "--plugin", "/p.so", "--facility=/f", "-v", "a.scenario", "b"});
    EXPECT_EQ(line.mode, Mode::scenario);
    EXPECT_EQ(line.plugin, "/p.so");
    EXPECT_EQ(line.facility, "/f");
    EXPECT_TRUE(line.verbose);
    EXPECT_EQ(line.files, (std::vector<std::string>{"a.scenario", "b"}));

    line = parseCommandLine({"scenario", "--", "--odd-name.scenario", "-"});
    EXPECT_EQ(line.files, (std::vector<std::string>{"--odd-name.scenario", "-"}));

    line = parseCommandLine({"scenario", "--detail", "everything", "x"});
    EXPECT_EQ(line.detail, scenario::Timeline::Detail::everything);
    EXPECT_TRUE(line.verbose);  // asking for detail asks for the timeline

    line = parseCommandLine({"run", "--hyperdeck", "hyperdeck_1=10.0.0.5", "--hyperdeck=hyperdeck_2=[::1]:9000"});
    EXPECT_EQ(line.hyperdecks, (std::map<std::string, std::string>{{"hyperdeck_1", "10.0.0.5"},
                                                                    {"hyperdeck_2", "[::1]:9000"}}));
    EXPECT_TRUE(line.decksEnablingRemote.empty()) << "remote control is left to the deck unless asked";
    line = parseCommandLine({"run", "--hyperdeck", "hyperdeck_1=10.0.0.5:9993,enable-remote", "--hyperdeck",
                             "hyperdeck_2=[::1],enable-remote"});
    EXPECT_EQ(line.hyperdecks, (std::map<std::string, std::string>{{"hyperdeck_1", "10.0.0.5:9993"},
                                                                    {"hyperdeck_2", "[::1]"}}));
    EXPECT_EQ(line.decksEnablingRemote, (std::set<std::string>{"hyperdeck_1", "hyperdeck_2"}));

    EXPECT_EQ(parseCommandLine({"demo", "--keep"}).keep, true);
    EXPECT_EQ(parseCommandLine({"run", "--copy"}).copy, true);
    EXPECT_EQ(parseCommandLine({"run", "--stay"}).stay, true);
    line = parseCommandLine({"run", "--detail", "story", "--verbose"});
    EXPECT_TRUE(line.detailGiven && line.verbose);
    EXPECT_EQ(line.detail, scenario::Timeline::Detail::story);
}

// The options every mode takes may stand before the mode as well as after it.
TEST(CommandLine, SharedOptionsStandBeforeOrAfterTheMode) {
    struct Case {
        std::vector<std::string> args;
        const char* why;
    };
    const Case cases[] = {
        {{"--plugin", "/p.so", "--facility", "/f", "--keep", "--detail", "panel", "demo"}, "all before the mode"},
        {{"demo", "--plugin", "/p.so", "--facility", "/f", "--keep", "--detail", "panel"}, "all after the mode"},
        {{"--plugin=/p.so", "--keep", "demo", "--facility=/f", "--detail=panel"}, "some on each side, with ="},
    };
    for (const Case& c : cases) {
        const CommandLine line = parseCommandLine(c.args);
        EXPECT_EQ(line.mode, Mode::demo) << c.why;
        EXPECT_EQ(line.plugin, "/p.so") << c.why;
        EXPECT_EQ(line.facility, "/f") << c.why;
        EXPECT_TRUE(line.keep) << c.why;
        EXPECT_EQ(line.detail, scenario::Timeline::Detail::panel) << c.why;
    }
    const CommandLine line = parseCommandLine({"--keep", "scenario", "x.scenario", "--plugin", "/p.so"});
    EXPECT_EQ(line.files, std::vector<std::string>{"x.scenario"});  // an option after a file is still an option
    EXPECT_EQ(line.plugin, "/p.so");
}

// A mode's own options may stand before the mode too, read as the mode's:
// the order the shared options allow is not refused for the others.
TEST(CommandLine, AModesOwnOptionsMayStandBeforeTheMode) {
    CommandLine line = parseCommandLine({"--timeline", "x.svg", "demo"});
    EXPECT_EQ(line.mode, Mode::demo);
    EXPECT_EQ(line.timeline, "x.svg");
    line = parseCommandLine({"--plugin", "/p.so", "-v", "--timeline=t.svg", "scenario", "a.scenario", "--keep"});
    EXPECT_EQ(line.mode, Mode::scenario);
    EXPECT_EQ(line.plugin, "/p.so");
    EXPECT_TRUE(line.verbose);
    EXPECT_TRUE(line.keep);
    EXPECT_EQ(line.timeline, "t.svg");
    EXPECT_EQ(line.files, std::vector<std::string>{"a.scenario"});
    line = parseCommandLine({"--seed", "7", "--hours", "2", "soak", "--automatics", "3"});
    EXPECT_EQ(line.seed, 7u);
    EXPECT_DOUBLE_EQ(line.soakHours, 2);
    EXPECT_EQ(line.automatics, 3);
    line = parseCommandLine({"--hyperdeck", "hyperdeck_1=10.0.0.5", "--web", "0", "run"});
    EXPECT_EQ(line.hyperdecks.at("hyperdeck_1"), "10.0.0.5");
    EXPECT_TRUE(line.webGiven);
    // Still one of each, wherever they stand.
    EXPECT_THROW(parseCommandLine({"--timeline", "a.svg", "demo", "--timeline", "b.svg"}), UsageError);
}

TEST(CommandLine, HelpAndVersionPrintTheirText) {
    struct Case {
        std::vector<std::string> args;
        Mode mode;
        std::vector<const char*> shows;
        const char* why;
    };
    const Case cases[] = {
        {{"--help"}, Mode::help, {"Usage: panelhost", "demo", "scenario", "run", "--plugin PATH", "Exit status: 0"},
         "the program's help: its modes, shared options and exit statuses"},
        {{"-h"}, Mode::help, {"Usage: panelhost", "Modes:"}, "the short form"},
        {{"help"}, Mode::help, {"Usage: panelhost", "Modes:"}, "help as a mode, as before"},
        {{"demo", "--help"}, Mode::help, {"panelhost demo", "--detail D", "--keep"}, "demo's own help"},
        {{"scenario", "-h"}, Mode::help, {"panelhost scenario", "FILE", "--verbose", "130 after Ctrl-C"},
         "scenario's own help, which needs no file"},
        {{"run", "--help"}, Mode::help,
         {"panelhost run", "--hyperdeck INSTANCE=HOST[:PORT][,enable-remote]", "--copy", "--stay"},
         "run's own help"},
        {{"help", "run"}, Mode::help, {"panelhost run", "--hyperdeck"}, "help MODE is that mode's help"},
        {{"run", "--frobnicate", "--help"}, Mode::help, {"panelhost run"}, "asking for help beats a wrong option"},
        {{"--version"}, Mode::version, {"panelhost ", PANELHOST_TEST_VERSION}, "the project's version"},
    };
    for (const Case& c : cases) {
        CommandLine line;
        try {
            line = parseCommandLine(c.args);
        } catch (const UsageError& error) {
            ADD_FAILURE() << c.why << ": " << error.what();
            continue;
        }
        EXPECT_EQ(line.mode, c.mode) << c.why;
        for (const char* text : c.shows) EXPECT_NE(line.text.find(text), std::string::npos) << c.why << ": " << text;
    }
    // A mode's help names only its own options.
    EXPECT_EQ(parseCommandLine({"demo", "--help"}).text.find("--hyperdeck"), std::string::npos);
    EXPECT_EQ(programVersion(), PANELHOST_TEST_VERSION);
}

TEST(CommandLine, TakesTheWebPageTheTimelineAndTheSoak) {
    CommandLine line = parseCommandLine({"run", "--web", "8080"});
    EXPECT_TRUE(line.webGiven);
    EXPECT_EQ(line.web.host, "127.0.0.1") << "loopback unless told otherwise";
    EXPECT_EQ(line.web.port, 8080);
    line = parseCommandLine({"run", "--web=[::1]:0"});
    EXPECT_EQ(line.web.host, "::1");
    EXPECT_EQ(line.web.port, 0) << "0 takes a free port";
    EXPECT_EQ(parseCommandLine({"run", "--web", "0.0.0.0:9000"}).web.host, "0.0.0.0");
    EXPECT_FALSE(parseCommandLine({"run"}).webGiven);

    EXPECT_EQ(parseCommandLine({"demo", "--timeline", "cycle.svg"}).timeline, "cycle.svg");
    EXPECT_EQ(parseCommandLine({"scenario", "--timeline", "t.svg", "a.scenario"}).timeline, "t.svg");

    line = parseCommandLine({"soak", "--hours", "0.5", "--seed", "42", "--automatics", "10"});
    EXPECT_EQ(line.mode, Mode::soak);
    EXPECT_DOUBLE_EQ(line.soakHours, 0.5);
    EXPECT_EQ(line.seed, 42u);
    EXPECT_EQ(line.automatics, 10);
    EXPECT_FALSE(line.verbose) << "no progress lines unless asked";
    line = parseCommandLine({"soak"});
    EXPECT_DOUBLE_EQ(line.soakHours, 24) << "a day unless told";
    EXPECT_EQ(line.automatics, 1);
    EXPECT_EQ(line.replayDir, "") << "a folder of its own in the temporary folder";
    EXPECT_NE(parseCommandLine({"soak", "--help"}).text.find("1 a promise broke"), std::string::npos)
        << "the soak's own exit statuses";
    line = parseCommandLine({"soak", "--replay", "out", "--verbose"});
    EXPECT_EQ(line.replayDir, "out");
    EXPECT_TRUE(line.verbose);
}

TEST(CommandLine, TakesTheExplorersLengthItsRandomBudgetAndItsWorkers) {
    CommandLine line = parseCommandLine(
        {"explore", "--length", "4", "--seconds", "60", "--random-length", "20", "--seed", "7", "--workers", "3"});
    EXPECT_EQ(line.mode, Mode::explore);
    EXPECT_EQ(line.exploreLength, 4);
    EXPECT_DOUBLE_EQ(line.exploreSeconds, 60);
    EXPECT_EQ(line.randomLength, 20);
    EXPECT_EQ(line.seed, 7u);
    EXPECT_EQ(line.workers, 3);
    line = parseCommandLine({"explore"});
    EXPECT_EQ(line.exploreLength, 5) << "every sequence of up to 5 letters unless told";
    EXPECT_DOUBLE_EQ(line.exploreSeconds, 0) << "no random sequences unless given a budget";
    EXPECT_EQ(line.randomLength, 50);
    EXPECT_EQ(line.workers, 2) << "the two cores CI has";
    EXPECT_EQ(parseCommandLine({"explore", "--length", "0"}).exploreLength, 0) << "the empty sequence alone";
    line = parseCommandLine({"--plugin", "p.so", "explore", "--replay", "out", "--verbose"});
    EXPECT_EQ(line.plugin, "p.so");
    EXPECT_EQ(line.replayDir, "out");
    EXPECT_TRUE(line.verbose);
    EXPECT_NE(parseCommandLine({"explore", "--help"}).text.find("1 a sequence broke one"), std::string::npos)
        << "the explorer's own exit statuses";
    EXPECT_NE(parseCommandLine({"help", "explore"}).text.find("--workers"), std::string::npos);
    EXPECT_NE(parseCommandLine({"--help"}).text.find("explore"), std::string::npos) << "listed among the modes";
}

TEST(CommandLine, RefusesWhatItCannotUseInOneLine) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
        const char* why;
    };
    const Case cases[] = {
        {{}, "say which mode", "no mode at all"},
        {{"--keep"}, "say which mode", "options but no mode"},
        {{"play"}, "unknown mode play", "a mode that does not exist"},
        {{"demo", "run"}, "one mode at a time", "two modes"},
        {{"scenario"}, "at least one scenario file", "scenario mode without a file"},
        {{"demo", "file.scenario"}, "demo takes no file file.scenario", "files belong to scenario mode"},
        {{"demo", "--plugin"}, "--plugin needs a value", "an option without its value"},
        {{"demo", "--plugin="}, "--plugin needs a value", "an empty value"},
        {{"--plugin", "/a", "demo", "--plugin", "/b"}, "--plugin is given twice", "one plug-in, named on each side"},
        {{"demo", "--plugin", "/a", "--plugin", "/b"}, "--plugin is given twice", "one plug-in, named twice after the mode"},
        {{"soak", "--hours", "1", "--hours=2"}, "--hours is given twice", "a mode's option given twice"},
        {{"demo", "--detail", "all"}, "story, panel or everything, not all", "an unknown detail"},
        {{"demo", "--copy"}, "unknown option --copy", "--copy is for run only"},
        {{"demo", "--verbose"}, "unknown option --verbose", "demo always shows its timeline"},
        {{"--frobnicate"}, "unknown option --frobnicate (try panelhost --help)", "an unknown option before the mode"},
        {{"run", "--frobnicate"}, "unknown option --frobnicate (try panelhost run --help)",
         "an unknown option after the mode points at the mode's help"},
        {{"run", "--hyperdeck", "hyperdeck_1"}, "--hyperdeck takes INSTANCE=HOST[:PORT]", "no address at all"},
        {{"run", "--hyperdeck", "=10.0.0.5"}, "--hyperdeck takes INSTANCE=HOST[:PORT]", "no instance"},
        {{"run", "--hyperdeck", "hyperdeck_1="}, "--hyperdeck takes INSTANCE=HOST[:PORT]", "an empty address"},
        {{"run", "--hyperdeck"}, "--hyperdeck needs a value", "the option ends the line"},
        {{"run", "--hyperdeck", "hyperdeck_1=10.0.0.5:0"}, "1 to 65535", "port 0 reaches no deck"},
        {{"run", "--hyperdeck", "hyperdeck_1=10.0.0.5:99999"}, "1 to 65535", "a port past the last"},
        {{"run", "--hyperdeck", "hyperdeck_1=deck one"}, "deck address", "a blank in the host"},
        {{"run", "--hyperdeck", "hyperdeck_1=10.0.0.5,remote"}, "INSTANCE=HOST[:PORT][,enable-remote]",
         "enable-remote is the one word after the comma"},
        {{"run", "--hyperdeck", "hyperdeck_1=,enable-remote"}, "deck address", "the word, but no address"},
        {{"run", "--hyperdeck", "a=10.0.0.5", "b=10.0.0.6"}, "run takes no file b=10.0.0.6",
         "one value per --hyperdeck: a second deck needs its own"},
        {{"run", "--hyperdeck", "a=10.0.0.5", "--hyperdeck", "a=10.0.0.6"}, "names the instance a twice",
         "two decks for one recorder"},
        {{"demo", "--hyperdeck", "a=10.0.0.5"}, "unknown option --hyperdeck", "a real deck is for run only"},
        {{"demo", "--version"}, "unknown option --version", "the version is the program's, before any mode"},
        {{"run", "--web", "x"}, "--web takes [ADDR:]PORT", "a port that is no number"},
        {{"run", "--web", "70000"}, "0 to 65535", "a port past the last"},
        {{"run", "--web", "::1:8080"}, "in brackets", "an IPv6 address must be bracketed"},
        {{"run", "--web", ":8080"}, "--web takes [ADDR:]PORT", "a colon with no address"},
        {{"demo", "--web", "8080"}, "unknown option --web", "the page is served by run only"},
        {{"run", "--timeline", "a.svg"}, "unknown option --timeline", "run has the live page, not a file"},
        {{"demo", "--timeline", "a.svg", "--timeline", "b.svg"}, "--timeline is given twice", "one picture"},
        {{"soak", "--hours", "0"}, "--hours is above 0", "no facility time"},
        {{"soak", "--hours", "x"}, "--hours", "hours that are no number"},
        {{"soak", "--automatics", "0"}, "--automatics is 1 to 1000", "nothing to soak"},
        {{"soak", "--seed", "-1"}, "--seed", "a seed is a number of zero or more"},
        {{"soak", "--replay"}, "--replay needs a value", "a replay folder without its name"},
        {{"demo", "--replay", "out"}, "unknown option --replay", "only a soak and the explorer write replays"},
        {{"explore", "--length", "9"}, "--length is 0 to 8", "past what any machine runs"},
        {{"explore", "--length", "-1"}, "--length is 0 to 8", "a negative length"},
        {{"explore", "--seconds", "-5"}, "--seconds is 0 to a week", "a budget below nothing"},
        {{"explore", "--random-length", "0"}, "--random-length is 1 to 10000", "random sequences of nothing"},
        {{"explore", "--workers", "0"}, "--workers is 1 to 64", "no worker to run anything"},
        {{"explore", "--seed", "x"}, "--seed is a number", "a seed that is no number"},
        {{"explore", "--hours", "2"}, "unknown option --hours for explore: soak takes it", "hours are the soak's"},
        {{"soak", "--workers", "2"}, "unknown option --workers for soak: explore takes it", "workers are the explorer's"},
        {{"--hours", "2", "demo"}, "unknown option --hours for demo: soak takes it",
         "a mode's option before another mode is still not that mode's"},
        {{"--verbose"}, "--verbose is an option of a mode: say which", "a mode's option, but no mode"},
        {{"dmeo"}, "unknown mode dmeo, did you mean demo?", "a mistyped mode"},
        {{"--plugin", "p.so", "sceanrio", "a.scenario"}, "unknown mode sceanrio, did you mean scenario?",
         "a mistyped mode after an option"},
        {{"help", "expolre"}, "no mode expolre to help with, did you mean explore?", "a mistyped help topic"},
        {{"demo", "--timline", "x.svg"}, "unknown option --timline, did you mean --timeline? (try panelhost demo",
         "a mistyped option of the mode"},
        {{"--timline=x.svg", "demo"}, "unknown option --timline=x.svg, did you mean --timeline?",
         "a mistyped option before the mode, with its value"},
        {{"--facilty", "f"}, "unknown option --facilty, did you mean --facility?", "no mode: any option is near"},
        {{"demo", "--detail", "stroy"}, "not stroy, did you mean story?", "a mistyped detail"},
    };
    for (const Case& c : cases) {
        try {
            parseCommandLine(c.args);
            ADD_FAILURE() << "accepted: " << c.why;
        } catch (const UsageError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find(c.message), std::string::npos) << c.why << ": " << message;
            EXPECT_EQ(message.find('\n'), std::string::npos) << c.why << ": more than one line: " << message;
            EXPECT_NE(message.find("(try panelhost"), std::string::npos) << c.why << ": no hint: " << message;
        }
    }
}

TEST(PluginLocation, PrefersTheGivenPathThenBesideTheProgramThenTheBuiltOne) {
    scratch::Folder folder;
    ASSERT_TRUE(folder.makeFolder("bin"));
    ASSERT_TRUE(folder.makeFolder("lib"));
    const std::string program = folder / "bin/panelhost";
    const std::string built = folder / "built.so";
    ASSERT_TRUE(folder.write("built.so", "x"));

    EXPECT_EQ(locatePlugin("", program, built), built);  // nothing beside the program yet
    ASSERT_TRUE(folder.write(std::string("lib/") + pluginFileName(), "x"));
    EXPECT_EQ(locatePlugin("", program, built), folder / "lib/" + pluginFileName());
    ASSERT_TRUE(folder.write(std::string("bin/") + pluginFileName(), "x"));
    EXPECT_EQ(locatePlugin("", program, built), folder / "bin/" + pluginFileName());
    EXPECT_EQ(locatePlugin(built, program, ""), built);
}

TEST(PluginLocation, SaysWhereItLookedWhenThereIsNone) {
    scratch::Folder folder;
    try {
        locatePlugin("", folder / "bin/panelhost", folder / "built.so");
        FAIL() << "found a plug-in in an empty folder";
    } catch (const PluginNotFound& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find(folder / "lib/" + pluginFileName()), std::string::npos) << message;
        EXPECT_NE(message.find(folder / "built.so"), std::string::npos) << message;
        EXPECT_NE(message.find("--plugin PATH"), std::string::npos) << message;
    }
    EXPECT_THROW(locatePlugin(folder / "missing.so", "", ""), PluginNotFound);
    EXPECT_THROW(locatePlugin(folder.path(), "", ""), PluginNotFound);  // a folder is no plug-in
}

}  // namespace
}  // namespace panelhost::app
