// The configuration library finds its documents in the folder the plug-in's
// configuration root names (support/config_root.h), the folder the log goes
// beside, unless VELK_CONFIG_DIR overrides it. The library repeats the rule
// instead of linking it, so this holds the two side by side. POSIX only: the
// initialisation file is read under the mapped drive (VELK_DRIVE_C).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/config_root.h"
#include "support/log_file.h"
#include "tests/testkit/scratch.h"
#include "velk_config.h"
#include "winapi.h"

namespace {

const std::string configPathIni = "[Config]\nConfigPath=E:\\site\\config\\\n";
// Past the 259 characters that either reader keeps: "E:\" and 200 "p", "\",
// and 100 "q" of which 55 are kept.
const std::string longConfigPath = "E:\\" + std::string(200, 'p') + "\\" + std::string(100, 'q');

enum class Override { unset, empty, set };

struct SourceCase {
    const char* ccRoot;    // null: not defined
    const char* ccSystem;  // null: not defined
    std::string ini;       // empty: no file
    const char* windir;    // null: not defined
    Override override;
    const char* root;       // the folder configRoot() names, by its label
    const char* documents;  // the folder the documents come from, by its label
    const char* reason;
};

// Each candidate folder holds a document naming it, so the library's choice
// shows in what it reads.
class ConfigRootAgreement : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(folder_.path().empty());
        env_.set("VELK_DRIVE_C", folder_ / "drive");
        for (const char* variable : {"CC_ROOT", "CC_SYSTEM", "WINDIR", "VELK_CONFIG_DIR"}) env_.clear(variable);
        candidate("pair", "drive/facility/studio1/config");
        candidate("ini", "drive/site/config");
        candidate("windir", "drive/Windows");
        candidate("cut", "drive/" + std::string(200, 'p') + "/" + std::string(55, 'q'));
        candidate("override", "override");
    }

    void candidate(const std::string& label, const std::string& relative) {
        std::string::size_type at = 0;
        while (at != std::string::npos) {
            at = relative.find('/', at + 1);
            folder_.makeFolder(relative.substr(0, at));
        }
        ASSERT_TRUE(folder_.write(relative + "/where.xml", "<w place=\"" + label + "\"/>")) << relative;
        labels_[folder_ / relative] = label;
    }

    void defineOrClear(const char* name, const char* value) {
        if (value != nullptr) {
            env_.set(name, value);
        } else {
            env_.clear(name);
        }
    }

    void apply(const SourceCase& c) {
        defineOrClear("CC_ROOT", c.ccRoot);
        defineOrClear("CC_SYSTEM", c.ccSystem);
        defineOrClear("WINDIR", c.windir);
        scratch::removeTree(folder_ / "drive/velk_config.ini");
        if (!c.ini.empty()) {
            ASSERT_TRUE(folder_.write("drive/velk_config.ini", c.ini));
        }
        if (c.override == Override::unset) env_.clear("VELK_CONFIG_DIR");
        if (c.override == Override::empty) env_.set("VELK_CONFIG_DIR", "");
        if (c.override == Override::set) env_.set("VELK_CONFIG_DIR", folder_ / "override");
    }

    // The label of the folder configRoot() names, where the Windows calls
    // (and so the log) read it.
    std::string rootLabel() const {
        const std::string root = configRoot();
        if (root.empty()) return "none";
        std::string native = winapiNativePath(root.c_str());
        while (native.size() > 1 && native.back() == '/') native.pop_back();
        const auto found = labels_.find(native);
        return found != labels_.end() ? found->second : "elsewhere: " + native;
    }

    static std::string documentsLabel() {
        velk_config document("where");
        return document.isValid() ? document.attr("place").toStdString() : "none";
    }

    scratch::Folder folder_;
    scratch::Environment env_;
    std::map<std::string, std::string> labels_;
};

TEST_F(ConfigRootAgreement, DocumentsComeFromTheConfigurationRootUnlessOverridden) {
    const Override unset = Override::unset, empty = Override::empty, set = Override::set;
    const std::vector<SourceCase> cases = {
        {"D:\\facility", "studio1", "", nullptr, unset, "pair", "pair", "the facility pair alone"},
        {"D:\\facility", "studio1", configPathIni, "C:\\Windows", unset, "pair", "pair",
         "the pair wins over the file and WINDIR"},
        {nullptr, nullptr, configPathIni, nullptr, unset, "ini", "ini", "ConfigPath alone"},
        {nullptr, nullptr, configPathIni, "C:\\Windows", unset, "ini", "ini", "ConfigPath wins over WINDIR"},
        {nullptr, nullptr, "[Config]\nConfigPath=" + longConfigPath + "\n", nullptr, unset, "cut", "cut",
         "a long ConfigPath is cut at the same length by both"},
        {nullptr, nullptr, "", "C:\\Windows", unset, "windir", "windir", "WINDIR alone"},
        {nullptr, nullptr, "", nullptr, unset, "none", "none", "no source at all"},
        {"D:\\facility", "", configPathIni, "C:\\Windows", unset, "ini", "ini", "CC_SYSTEM empty: the pair is ignored"},
        {"", "studio1", "", "C:\\Windows", unset, "windir", "windir", "CC_ROOT empty: likewise"},
        {"D:\\facility", nullptr, "", "C:\\Windows", unset, "windir", "windir", "CC_SYSTEM undefined: likewise"},
        {nullptr, "studio1", "", "C:\\Windows", unset, "windir", "windir", "CC_ROOT undefined: likewise"},
        {nullptr, nullptr, "[Config]\nConfigPath=\n", "C:\\Windows", unset, "windir", "windir",
         "an empty ConfigPath is no ConfigPath"},
        {nullptr, nullptr, "", "", unset, "none", "none", "WINDIR empty is no WINDIR"},
        {nullptr, nullptr, "", nullptr, set, "none", "override", "VELK_CONFIG_DIR alone"},
        {"D:\\facility", "studio1", configPathIni, "C:\\Windows", set, "pair", "override",
         "VELK_CONFIG_DIR wins over the pair; the root stays the pair's"},
        {nullptr, nullptr, configPathIni, "C:\\Windows", set, "ini", "override", "VELK_CONFIG_DIR wins over ConfigPath"},
        {nullptr, nullptr, "", "C:\\Windows", set, "windir", "override", "VELK_CONFIG_DIR wins over WINDIR"},
        {"D:\\facility", "studio1", "", nullptr, empty, "pair", "pair", "VELK_CONFIG_DIR empty overrides nothing"},
        {nullptr, nullptr, configPathIni, nullptr, empty, "ini", "ini", "likewise before ConfigPath"},
        {"", "", "", "", empty, "none", "none", "every variable empty: no folder"},
    };
    for (const SourceCase& c : cases) {
        SCOPED_TRACE(c.reason);
        apply(c);
        EXPECT_EQ(rootLabel(), c.root);
        EXPECT_EQ(documentsLabel(), c.documents);
    }
}

// The override moves the documents only: the log stays beside the
// configuration root's "config" folder.
TEST_F(ConfigRootAgreement, TheLogStaysBesideTheConfigurationRootWhenOverridden) {
    ASSERT_TRUE(folder_.makeFolder("drive/facility/studio1/logs"));
    ASSERT_TRUE(folder_.makeFolder("logs"));
    env_.set("CC_ROOT", "D:\\facility");
    env_.set("CC_SYSTEM", "studio1");
    env_.set("VELK_CONFIG_DIR", folder_ / "override");
    ASSERT_EQ(documentsLabel(), "override");
    {
        LogFile log;
        log.openLog("Deckcue");
    }
    EXPECT_TRUE(folder_.exists("drive/facility/studio1/logs/Deckcue/Deckcue.log"));
    EXPECT_FALSE(folder_.exists("logs/Deckcue")) << "nothing beside the override's folder";
}

}  // namespace
