// The program's command line and where it finds the plug-in.
#include "panelhost/app/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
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

    line = parseCommandLine({"scenario", "--", "--odd-name.scenario"});
    EXPECT_EQ(line.files, std::vector<std::string>{"--odd-name.scenario"});

    line = parseCommandLine({"scenario", "--detail", "everything", "x"});
    EXPECT_EQ(line.detail, scenario::Timeline::Detail::everything);
    EXPECT_TRUE(line.verbose);  // asking for detail asks for the timeline

    line = parseCommandLine({"run", "--hyperdeck", "hyperdeck_1=10.0.0.5", "--hyperdeck=hyperdeck_2=[::1]:9000"});
    EXPECT_EQ(line.hyperdecks, (std::map<std::string, std::string>{{"hyperdeck_1", "10.0.0.5"},
                                                                    {"hyperdeck_2", "[::1]:9000"}}));

    EXPECT_EQ(parseCommandLine({"demo", "--keep"}).keep, true);
    EXPECT_EQ(parseCommandLine({"run", "--copy"}).copy, true);
    EXPECT_EQ(parseCommandLine({"help"}).mode, Mode::help);
    EXPECT_EQ(parseCommandLine({"--help"}).mode, Mode::help);
    EXPECT_EQ(parseCommandLine({"demo", "-h"}).mode, Mode::help);
}

TEST(CommandLine, RefusesWhatItCannotUse) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
        const char* why;
    };
    const Case cases[] = {
        {{}, "say which mode", "no mode at all"},
        {{"play"}, "unknown mode play", "a mode that does not exist"},
        {{"scenario"}, "at least one scenario file", "scenario mode without a file"},
        {{"demo", "file.scenario"}, "takes no file", "files belong to scenario mode"},
        {{"demo", "--plugin"}, "--plugin needs a value", "an option without its value"},
        {{"demo", "--plugin="}, "--plugin needs a value", "an empty value"},
        {{"demo", "--detail", "all"}, "story, panel or everything", "an unknown detail"},
        {{"demo", "--copy"}, "unknown option --copy", "--copy is for run only"},
        {{"run", "--frobnicate"}, "unknown option --frobnicate", "an unknown option"},
        {{"run", "--hyperdeck", "hyperdeck_1"}, "--hyperdeck takes INSTANCE=HOST[:PORT]", "no address at all"},
        {{"run", "--hyperdeck", "=10.0.0.5"}, "--hyperdeck takes INSTANCE=HOST[:PORT]", "no instance"},
        {{"run", "--hyperdeck", "hyperdeck_1="}, "--hyperdeck takes INSTANCE=HOST[:PORT]", "an empty address"},
        {{"run", "--hyperdeck", "hyperdeck_1=10.0.0.5:0"}, "1 to 65535", "port 0 reaches no deck"},
        {{"run", "--hyperdeck", "hyperdeck_1=10.0.0.5:99999"}, "1 to 65535", "a port past the last"},
        {{"run", "--hyperdeck", "hyperdeck_1=deck one"}, "deck address", "a blank in the host"},
        {{"run", "--hyperdeck", "a=10.0.0.5", "--hyperdeck", "a=10.0.0.6"}, "names the instance a twice",
         "two decks for one recorder"},
        {{"demo", "--hyperdeck", "a=10.0.0.5"}, "unknown option --hyperdeck", "a real deck is for run only"},
    };
    for (const Case& c : cases) {
        try {
            parseCommandLine(c.args);
            ADD_FAILURE() << "accepted: " << c.why;
        } catch (const UsageError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << c.why << ": " << error.what();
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
