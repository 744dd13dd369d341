// Where a panelhost finds its plug-in and its default facility in the
// installed layout, beside the build tree's places it still knows.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "panelhost/app/plugin_location.h"
#include "tests/testkit/scratch.h"

namespace {

namespace fs = std::filesystem;
using namespace panelhost::app;

// Makes the file `relative` (and its folders) inside `folder`.
void makeFile(const scratch::Folder& folder, const std::string& relative) {
    // The ASSERT below needs a function that returns void, and on failure it leaves only this
    // helper: the calling test goes on and fails at its own check.
    const fs::path path = folder / relative;
    fs::create_directories(path.parent_path());
    ASSERT_TRUE(folder.write(relative, "x")) << relative;
}

// Lets paths be compared as text when one of them takes a detour: "bin/../lib/x" becomes "lib/x".
// It works on the text alone, so the folders need not exist.
std::string normal(const std::string& path) { return fs::path(path).lexically_normal().string(); }

// Relative to the root of the tree, like the paths in the cases below, so one string serves both
// to create the file and to name the expected result.
std::string installedPlugin() { return std::string("bin/") + installedPluginFolder() + "/" + pluginFileName(); }
std::string installedFacility() { return std::string("bin/") + installedDataFolder() + "/example_facility"; }

TEST(InstallLayout, ThePluginOfTheInstalledTreeComesBeforeTheBuiltOne) {
    struct Case {
        std::vector<std::string> files;  // besides bin/panelhost
        std::string found;               // relative to the folder
        const char* why;
    };
    const std::string libPlugin = std::string("lib/") + pluginFileName();
    // Together the cases fix the order: ../lib beside the program's folder, then the installed
    // folder, then the plug-in as built. In the last case all three files exist and lib wins.
    const Case cases[] = {
        {{"built.so"}, "built.so", "nothing installed: the plug-in as built"},
        {{"built.so", installedPlugin()}, installedPlugin(), "an installed tree never reaches into the build tree"},
        {{installedPlugin()}, installedPlugin(), "a moved tree whose build tree is gone"},
        {{"built.so", installedPlugin(), libPlugin}, libPlugin, "the build tree's ../lib stays first"},
    };
    for (const Case& c : cases) {
        // A fresh folder for each case, so that files from an earlier one cannot decide the
        // result.
        scratch::Folder folder;
        for (const std::string& file : c.files) makeFile(folder, file);
        // The empty first argument means that no plug-in was named. The test does not create
        // bin/panelhost itself: its path only tells the locator where to start.
        EXPECT_EQ(normal(locatePlugin("", folder / "bin/panelhost", folder / "built.so")), normal(folder / c.found))
            << c.why;
    }
}

TEST(InstallLayout, TheInstalledExampleFacilityComesBeforeTheSourceTreesOne) {
    struct Case {
        std::vector<std::string> files;
        std::string found;  // relative to the folder
        const char* why;
    };
    // What is found is the facility's folder, but what makes it count is config/instances.xml
    // inside it. The last case has the installed folder with only a README, so the search moves on
    // to the source tree.
    const Case cases[] = {
        {{"source/config/instances.xml"}, "source", "nothing installed: the source tree's facility"},
        {{"source/config/instances.xml", installedFacility() + "/config/instances.xml"}, installedFacility(),
         "an installed tree uses its own facility"},
        {{installedFacility() + "/config/instances.xml"}, installedFacility(), "a moved tree without the source"},
        {{"source/config/instances.xml", installedFacility() + "/README.md"}, "source",
         "an installed folder without config/instances.xml is no facility"},
    };
    for (const Case& c : cases) {
        scratch::Folder folder;
        for (const std::string& file : c.files) makeFile(folder, file);
        // The source tree's facility is passed in even when the case has not created it, as in the
        // third case, so the installed one must be found without it.
        EXPECT_EQ(normal(locateDefaultFacility(folder / "bin/panelhost", folder / "source")), normal(folder / c.found))
            << c.why;
    }
}

TEST(InstallLayout, WithoutAnyFacilityTheErrorNamesThePlacesAndSaysToGiveOne) {
    scratch::Folder folder;
    // Only FacilityNotFound is caught. An exception of another type would escape and fail the
    // test.
    try {
        locateDefaultFacility(folder / "bin/panelhost", folder / "source");
        FAIL() << "found a facility in an empty folder";
    } catch (const FacilityNotFound& error) {
        const std::string message = error.what();
        // Looks for the tidied path, so the message must show the installed place without any ".."
        // detour.
        EXPECT_NE(message.find(normal(folder / installedFacility())), std::string::npos) << message;
        EXPECT_NE(message.find(folder / "source"), std::string::npos) << message;
        EXPECT_NE(message.find("--facility DIR"), std::string::npos) << message;
    }
    // Neither the program's path nor a built-in facility known.
    EXPECT_THROW(locateDefaultFacility("", ""), FacilityNotFound);
}

}  // namespace
