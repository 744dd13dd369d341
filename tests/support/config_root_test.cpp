// Where the configuration folder comes from: the environment pair, the
// initialisation file, the Windows folder, or nothing.
#include <string>

#include "support/config_root.h"
#include "tests/support/support_fixture.h"

namespace {

// One row of the precedence table: the state of the environment and the file before configRoot()
// runs, and the text it must give back. Null and "" are kept apart because an undefined variable
// and an empty one are set up differently, even though the rows expect the same result for both.
struct RootCase {
    const char* ccRoot;    // null: not defined
    const char* ccSystem;  // null: not defined
    const char* windir;    // null: not defined
    const char* ini;       // null: no file
    const char* expected;
    const char* reason;
};

// The value ends in a backslash on purpose: the rows that fall through to the file expect
// "E:\site\config\" with that backslash still there, so ConfigPath is returned without tidying.
const char* const iniWithPath = "[Config]\nConfigPath=E:\\site\\config\\\n";

const RootCase rootCases[] = {
    {"D:\\facility", "studio1", "C:\\Windows", iniWithPath, "D:\\facility\\studio1\\config",
     "the pair wins whatever the file says"},
    {"D:\\facility\\", "studio1", nullptr, nullptr, "D:\\facility\\\\studio1\\config",
     "a root ending in a backslash gives two in a row"},
    {" D:\\f ", " s ", nullptr, nullptr, " D:\\f \\ s \\config", "values are joined as they stand, blanks too"},
    {"/srv/facility", "studio1", nullptr, nullptr, "/srv/facility\\studio1\\config", "no separator is translated"},
    {"D:\\facility", "", "C:\\Windows", iniWithPath, "E:\\site\\config\\", "CC_SYSTEM empty: the pair is ignored"},
    {"D:\\facility", nullptr, "C:\\Windows", iniWithPath, "E:\\site\\config\\", "CC_SYSTEM undefined: likewise"},
    {nullptr, "studio1", "C:\\Windows", iniWithPath, "E:\\site\\config\\", "CC_ROOT alone missing: likewise"},
    {"", "studio1", "C:\\Windows", iniWithPath, "E:\\site\\config\\", "CC_ROOT empty: likewise"},
    {nullptr, nullptr, "C:\\Windows", "[config]\nconfigpath = F:\\cfg \n", "F:\\cfg",
     "the file is read without regard to case, blanks dropped"},
    {nullptr, nullptr, "C:\\Windows", "[Config]\nConfigPath=\n", "C:\\Windows",
     "an empty ConfigPath: the Windows folder, with no \\config added"},
    {nullptr, nullptr, "C:\\Windows", "[Config]\nOther=1\n", "C:\\Windows", "no ConfigPath key"},
    {nullptr, nullptr, "C:\\Windows", "[Other]\nConfigPath=G:\\x\n", "C:\\Windows", "no Config section"},
    {nullptr, nullptr, "C:\\Windows", nullptr, "C:\\Windows", "no file at all"},
    {nullptr, nullptr, nullptr, nullptr, "", "nothing anywhere: the empty text"},
    {nullptr, nullptr, "", nullptr, "", "WINDIR empty: the empty text"},
};

class ConfigRoot : public SupportTest {
protected:
    // Clearing matters as much as setting, because one fixture serves all the rows and a variable
    // left from the row before would decide the next result.
    void defineOrClear(const char* name, const char* value) {
        if (value != nullptr) {
            env.set(name, value);
        } else {
            env.clear(name);
        }
    }
};

TEST_F(ConfigRoot, SourcesInTheirOrder) {
    for (const RootCase& c : rootCases) {
        defineOrClear("CC_ROOT", c.ccRoot);
        defineOrClear("CC_SYSTEM", c.ccSystem);
        defineOrClear("WINDIR", c.windir);
        // Without this, the "no file at all" row would still find the [Other] file written for the
        // row before it.
        scratch::removeTree(drive / "velk_config.ini");
        if (c.ini != nullptr) writeIni(c.ini);
        EXPECT_EQ(configRoot(), c.expected) << c.reason;
    }
}

TEST_F(ConfigRoot, LongConfigPathIsCutTo259Characters) {
    // 3 + 297 makes 300 characters, so the last 41 are lost. The shortened path is still returned;
    // the lookup does not move on to the Windows folder.
    const std::string path = "E:\\" + std::string(297, 'p');
    useRoot(path);
    EXPECT_EQ(configRoot(), path.substr(0, 259));
}

// Sources are added from the weakest to the strongest, so each call must give a new answer. A
// result kept from an earlier call would fail at the second check.
TEST_F(ConfigRoot, EnvironmentAndFileAreReadAfreshOnEveryCall) {
    env.set("WINDIR", "C:\\Windows");
    EXPECT_EQ(configRoot(), "C:\\Windows");
    useRoot("E:\\site\\config");
    EXPECT_EQ(configRoot(), "E:\\site\\config");
    env.set("CC_ROOT", "D:\\facility");
    env.set("CC_SYSTEM", "studio2");
    EXPECT_EQ(configRoot(), "D:\\facility\\studio2\\config");
    // CC_ROOT stays defined here. Half a pair counts as none, so the file's value comes back.
    env.clear("CC_SYSTEM");
    EXPECT_EQ(configRoot(), "E:\\site\\config");
}

}  // namespace
