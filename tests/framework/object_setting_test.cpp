// Object settings read through the configuration library, from documents in
// a temporary folder.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/framework/test_script.h"
#include "tests/testkit/recording_host.h"
#include "tests/testkit/scratch.h"

namespace {

// Each test writes its own document into a temporary folder and reads it back through the script.
// The recording host is there to prove that no command is sent for it.
class ObjectSettingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so nothing is written to a
        // path without a folder.
        ASSERT_FALSE(folder_.path().empty());
        // The library takes VELK_CONFIG_DIR over every other source of its folder.
        env_.set("VELK_CONFIG_DIR", folder_.path());
    }

    std::string documentPath() const { return folder_ / "object_settings.xml"; }
    void writeSettings(const std::string& objects) {
        // Truncating replaces the earlier document completely, which the test for fresh reading
        // relies on.
        std::ofstream out(documentPath(), std::ios::trunc);
        out << "<object_settings>\n" << objects << "</object_settings>\n";
        // ASSERT leaves only this helper. The calling test is marked as failed but goes on.
        ASSERT_TRUE(out.good());
    }

    std::string setting(const char* object, const char* id) { return script.objectSetting(object, id).toStdString(); }

    scratch::Folder folder_;
    scratch::Environment env_;
    RecordingHost host;
    TestScript script{&host};
};

// Holds the awkward cases together: a setting without an id in front of the wanted one, a
// duplicate id, ids that differ only in case, a setting without a value and an object without
// children.
const char* const standardSettings =
    "  <object id=\"deckcue_stem\">\n"
    "    <setting id=\"other\" value=\"x\"/>\n"
    "    <setting value=\"no id\"/>\n"
    "    <setting id=\"stemName\" value=\"First\"/>\n"
    "    <setting id=\"stemName\" value=\"Second\"/>\n"
    "    <setting id=\"StemName\" value=\"case\"/>\n"
    "    <setting id=\"novalue\"/>\n"
    "  </object>\n"
    "  <object id=\"bare\"/>\n";

TEST_F(ObjectSettingTest, ReadsTheValueOfTheFirstChildWithTheId) {
    writeSettings(standardSettings);
    struct Case {
        const char* reason;
        const char* object;
        const char* id;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"first of two with the same id", "deckcue_stem", "stemName", "First"},
        {"the first child", "deckcue_stem", "other", "x"},
        {"ids compare exactly", "deckcue_stem", "stemname", ""},
        {"upper case is another id", "deckcue_stem", "StemName", "case"},
        {"no such id", "deckcue_stem", "missing", ""},
        {"child without value", "deckcue_stem", "novalue", ""},
        {"object without children", "bare", "stemName", ""},
        {"no such object", "nothing", "stemName", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // A missing object, id or value reads as an empty text, so a caller cannot tell these
        // cases apart.
        EXPECT_EQ(setting(c.object, c.id), c.expected);
    }
    // Read through the library, not the host.
    EXPECT_EQ(host.calls().size(), 0u);
}

TEST_F(ObjectSettingTest, MissingOrUnreadableDocumentGivesEmpty) {
    // The folder exists but no document has been written yet.
    EXPECT_EQ(setting("deckcue_stem", "stemName"), "");
    // The closing tags are missing, so this is not well-formed XML. The temporary stream closes at
    // the end of the statement, which puts the text on disk before the next read.
    std::ofstream(documentPath()) << "<object_settings><object id=\"deckcue_stem\">";
    EXPECT_EQ(setting("deckcue_stem", "stemName"), "");
}

TEST_F(ObjectSettingTest, IsReadAfreshEachTime) {
    writeSettings(standardSettings);
    EXPECT_EQ(setting("deckcue_stem", "stemName"), "First");
    writeSettings("<object id=\"deckcue_stem\"><setting id=\"stemName\" value=\"Changed\"/></object>\n");
    // The same script object reads both times, so a value kept from the first read would show up
    // as "First".
    EXPECT_EQ(setting("deckcue_stem", "stemName"), "Changed");
}

}  // namespace
