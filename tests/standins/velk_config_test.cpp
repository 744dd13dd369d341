/*
 * Checks how velk_config turns a name such as "instances.hyperdeck_1" into a file, an element of
 * it, and that element's attributes and children. The tests write small XML documents into a
 * scratch folder, point environment variables at it, and then open documents by name. SetUp puts
 * VELK_CONFIG_DIR in force before each test, so a test of the other folder rules has to clear or
 * empty that variable before opening anything. An open document also holds a current child that
 * only moves forward, so a test that needs the children again opens the document again.
 */
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/testkit/scratch.h"
#include "velk_config.h"

namespace {

// Its oddities each serve a lookup. The element without an id (device 4) stands before the one
// with an empty id (device 5), so a lookup that confuses the two returns 4.
// ANameWithoutADotIsTheRootElement lists the ids of all nine elements directly under the root, so
// adding or moving one changes that expectation too.
const char* const instancesXml =
    "<?xml version=\"1.0\"?>\n"
    "<instances version=\"2\">\n"
    "  <!-- the composite first -->\n"
    "  <instance id=\"studio1_rot\" composite=\"yes\">\n"
    "    <group id=\"Hyperdeck\" instance=\"hyperdeck_1\"/>\n"
    "    <group id=\"RehTxStat\" instance=\"studio1_txstat\"/>\n"
    "    <group id=\"ErrorStat\" instance=\"rot_error_flag\"/>\n"
    "    <group id=\"ErrorMsg\" instance=\"rot_error_msg\"/>\n"
    "  </instance>\n"
    "  <instance id=\"hyperdeck_1\" device=\"12\" offset=\"0\"/>\n"
    "  <instance id=\"hyperdeck_1\" device=\"99\" offset=\"5\"/>\n"
    "  <other id=\"any_tag\" device=\"3\"/>\n"
    "  <instance device=\"4\"/>\n"
    "  <instance id=\"\" device=\"5\"/>\n"
    "  <instance id=\"a.b\" device=\"6\"/>\n"
    "  <instance id=\" padded \" device=\"7\"/>\n"
    "  <wrapper><instance id=\"nested\" device=\"8\"/></wrapper>\n"
    "</instances>\n";

// A temporary folder for the documents, and the document-store variables put
// back as they were after each test. The facility pair and WINDIR unset, so
// only VELK_CONFIG_DIR or c:\velk_config.ini name a folder.
class ConfigStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without
        // its scratch folder.
        ASSERT_FALSE(folder_.path().empty());
        env_.clear("CC_ROOT");
        env_.clear("CC_SYSTEM");
        env_.clear("WINDIR");
        makeFolder("config");
        env_.set("VELK_CONFIG_DIR", path("config"));
    }

    // Only forms the name and creates nothing. NamesThatCouldLeaveTheFolderAreInvalid relies on
    // the result being an absolute path.
    std::string path(const std::string& relative) const { return folder_ / relative; }

    void makeFolder(const std::string& relative) const { ASSERT_TRUE(folder_.makeFolder(relative)) << relative; }

    // A fatal assertion leaves only the function it stands in. When the write fails, the calling
    // test is marked as failed but carries on with its next statement.
    void write(const std::string& relative, const std::string& content) const {
        ASSERT_TRUE(folder_.write(relative, content)) << relative;
    }

    // The named attribute of every child, in order.
    static std::vector<std::string> childAttrs(velk_config& document, const char* name) {
        // Starts at the document's current child, which is the first one after opening, and moves
        // the caller's own document to its end. Afterwards childAttr has no child left to read.
        std::vector<std::string> seen;
        // The guard stops the walk after 100 children, so a nextChild that never reached the end
        // would show as a wrong list and not as a test that hangs.
        for (int guard = 0; document.isChildValid() && guard < 100; ++guard) {
            seen.push_back(document.childAttr(name).toStdString());
            document.nextChild();
        }
        return seen;
    }

    // Members are destroyed in reverse order, so folder_ goes first and the variables are put back
    // last.
    scratch::Environment env_;
    scratch::Folder folder_;
};

// The device attribute tells which element was found, since each valid row expects a different
// number. Invalid rows expect empty text, because attr is read on them as well.
struct LookupCase {
    const char* name;
    bool valid;
    const char* device;
    const char* why;
};

// The part before the first dot names the file and all the rest is the id: "instances.a.b" looks
// in instances.xml for "a.b" and reads device 6. A trailing dot still means a key, an empty one,
// so "instances." is an element lookup and not the root.
TEST_F(ConfigStoreTest, FindsTheFirstElementUnderTheRootWithThatId) {
    write("config/instances.xml", instancesXml);
    const LookupCase cases[] = {
        {"instances.hyperdeck_1", true, "12", "first of two elements with the same id"},
        {"instances.any_tag", true, "3", "any tag name"},
        {"instances.a.b", true, "6", "the name splits at the first dot only"},
        {"instances.", true, "5", "empty key matches an empty id, not a missing one"},
        {"instances. padded ", true, "7", "blanks belong to the key"},
        {"instances.padded", false, "", "no trimming of the id"},
        {"instances.Hyperdeck_1", false, "", "case counts"},
        {"instances.hyperdeck", false, "", "no prefix match"},
        {"instances.nested", false, "", "only elements directly under the root"},
        {"instances.Hyperdeck", false, "", "grandchildren are not documents"},
        {"instances.unknown", false, "", "no such id"},
        {"other.hyperdeck_1", false, "", "no such file"},
    };
    for (const LookupCase& c : cases) {
        velk_config document(c.name);
        EXPECT_EQ(document.isValid(), c.valid) << c.name << ": " << c.why;
        EXPECT_EQ(document.attr("device"), c.device) << c.name << ": " << c.why;
    }
}

TEST_F(ConfigStoreTest, ReadsAttributesAndVisitsChildElementsInOrder) {
    write("config/instances.xml", instancesXml);
    velk_config composite("instances.studio1_rot");
    ASSERT_TRUE(composite.isValid());
    EXPECT_EQ(composite.attr("composite"), "yes");
    EXPECT_EQ(composite.attr("id"), "studio1_rot");
    EXPECT_EQ(composite.attr("missing"), "") << "an absent attribute reads as empty";
    // Read while the first child is current, so the empty result comes from the missing attribute
    // and not from a missing child.
    EXPECT_EQ(composite.childAttr("missing"), "");
    // This walk also leaves the document past its last child, the state the checks below need.
    EXPECT_EQ(childAttrs(composite, "instance"),
              (std::vector<std::string>{"hyperdeck_1", "studio1_txstat", "rot_error_flag", "rot_error_msg"}));

    // Past the end, everything stays empty and false.
    EXPECT_FALSE(composite.isChildValid());
    EXPECT_FALSE(composite.nextChild());
    // The second call shows that the end is lasting: nextChild must not wrap round to the first
    // child.
    EXPECT_FALSE(composite.nextChild());
    EXPECT_FALSE(composite.isChildValid());
    EXPECT_EQ(composite.childAttr("id"), "");
    EXPECT_EQ(composite.attr("composite"), "yes") << "the document itself is still readable";

    velk_config member("instances.hyperdeck_1");
    EXPECT_FALSE(member.isChildValid()) << "an element without children";
    EXPECT_FALSE(member.nextChild());
}

TEST_F(ConfigStoreTest, ChildrenAreElementsOfAnyTagWithTextAndCommentsSkipped) {
    write("config/object_settings.xml",
          "<object_settings>\n"
          "  <object id=\"deckcue_stem\">loose text\n"
          "    <!-- <setting id=\"commented\" value=\"no\"/> -->\n"
          "    <setting id=\"stemName\" value=\"Studio2_\"/>\n"
          "    <![CDATA[<setting id=\"cdata\"/>]]>\n"
          "    <?note id=\"pi\"?>\n"
          "    <entry id=\"other\" value=\"x\"><setting id=\"grandchild\"/></entry>\n"
          "    <setting id=\"stemName\" value=\"second\"/>\n"
          "    tail text\n"
          "  </object>\n"
          "</object_settings>\n");
    // Three children count here: setting, entry, setting. The ids "commented", "cdata", "pi" and
    // "grandchild" would turn up in the list below if anything else were taken for a child.
    velk_config document("object_settings.deckcue_stem");
    ASSERT_TRUE(document.isValid());
    EXPECT_TRUE(document.isChildValid());
    EXPECT_EQ(document.childAttr("value"), "Studio2_") << "the first child is current at once";
    EXPECT_EQ(childAttrs(document, "id"), (std::vector<std::string>{"stemName", "other", "stemName"}));

    // The nextChild result tells whether a child became current.
    velk_config again("object_settings.deckcue_stem");
    // The first child is already current on opening, so with three children two calls succeed,
    // reaching "other" and then the second "stemName", and the third call fails.
    EXPECT_TRUE(again.nextChild());
    EXPECT_TRUE(again.nextChild());
    EXPECT_EQ(again.childAttr("value"), "second");
    EXPECT_FALSE(again.nextChild());
}

TEST_F(ConfigStoreTest, ANameWithoutADotIsTheRootElement) {
    write("config/instances.xml", instancesXml);
    velk_config root("instances");
    ASSERT_TRUE(root.isValid());
    EXPECT_EQ(root.attr("version"), "2");
    // Three kinds of empty text appear: the instance without an id, the one with an empty id, and
    // the wrapper at the end. childAttr does not tell a missing attribute from an empty one.
    EXPECT_EQ(childAttrs(root, "id"), (std::vector<std::string>{"studio1_rot", "hyperdeck_1", "hyperdeck_1", "any_tag",
                                                                "", "", "a.b", " padded ", ""}));

    write("config/empty_root.xml", "<settings/>");
    // Validity means that the element was found. Having no children does not affect it.
    velk_config bare("empty_root");
    EXPECT_TRUE(bare.isValid());
    EXPECT_FALSE(bare.isChildValid());
}

struct BrokenFileCase {
    const char* content;
    const char* why;
};

// Several contents hold a complete element "k" before the error. The whole document must still be
// refused, so nothing parsed ahead of the error may be handed out.
TEST_F(ConfigStoreTest, AFileThatDoesNotParseGivesAnInvalidDocument) {
    const BrokenFileCase cases[] = {
        {"", "empty file"},
        {"   \n", "only blanks"},
        {"<!-- only a comment -->", "no element at all"},
        {"<instances><instance id=\"k\" device=\"1\">", "unclosed elements"},
        {"<instances><instance id=\"k\"></other></instances>", "mismatched end tag"},
        {"<instances><instance id=\"k\" device=\"1\"/>", "root never closed"},
        {"<instances><instance id=k/></instances>", "unquoted attribute"},
        {"not xml at all", "plain text"},
        {"\x01\x02\xff\xfe", "binary bytes"},
    };
    for (const BrokenFileCase& c : cases) {
        write("config/broken.xml", c.content);
        // Both forms of name are opened, so neither the root nor a lookup by id can get past a
        // failed parse.
        for (const char* name : {"broken", "broken.k"}) {
            velk_config document(name);
            EXPECT_FALSE(document.isValid()) << name << ": " << c.why;
            EXPECT_FALSE(document.isChildValid()) << name << ": " << c.why;
            // Each reading method is called on the invalid document too, since callers may use
            // them without asking isValid first.
            EXPECT_EQ(document.attr("device"), "") << name << ": " << c.why;
            EXPECT_EQ(document.childAttr("id"), "") << name << ": " << c.why;
            EXPECT_FALSE(document.nextChild()) << name << ": " << c.why;
        }
    }
}

TEST_F(ConfigStoreTest, AFolderInPlaceOfTheFileGivesAnInvalidDocument) {
    // On POSIX a folder can often be opened for reading and only the read itself fails, so a
    // successful open does not yet prove that there is a document.
    makeFolder("config/instances.xml");
    EXPECT_FALSE(velk_config("instances").isValid());
    EXPECT_FALSE(velk_config("instances.studio1_rot").isValid());
}

TEST_F(ConfigStoreTest, EachOpeningReadsTheFileAfresh) {
    write("config/object_settings.xml",
          "<s><object id=\"o\"><setting id=\"stemName\" value=\"first\"/></object></s>");
    // Stays open while the file is replaced and then removed. Its value is read after each change
    // to show that it does not go back to the file.
    velk_config before("object_settings.o");
    EXPECT_EQ(before.childAttr("value"), "first");

    write("config/object_settings.xml",
          "<s><object id=\"o\"><setting id=\"stemName\" value=\"second\"/></object></s>");
    EXPECT_EQ(velk_config("object_settings.o").childAttr("value"), "second");
    EXPECT_EQ(before.childAttr("value"), "first") << "an open document keeps what it read";

    ASSERT_EQ(::unlink(path("config/object_settings.xml").c_str()), 0);
    EXPECT_FALSE(velk_config("object_settings.o").isValid());
    EXPECT_EQ(before.childAttr("value"), "first");
}

// where.xml exists in both folders and its place attribute names the folder it came from. The two
// "only" files exist in one folder each, so opening one while the other folder is chosen reveals
// any search of a second folder.
TEST_F(ConfigStoreTest, VelkConfigDirOverridesTheFacilityFolder) {
    makeFolder("facility");
    makeFolder("facility/studio1");
    makeFolder("facility/studio1/config");
    write("facility/studio1/config/where.xml", "<w place=\"facility\"/>");
    write("facility/studio1/config/facility_only.xml", "<w place=\"facility\"/>");
    write("config/where.xml", "<w place=\"override\"/>");
    write("config/override_only.xml", "<w place=\"override\"/>");

    // The pair gives the folder CC_ROOT/CC_SYSTEM/config, here facility/studio1/config.
    env_.set("CC_ROOT", path("facility"));
    env_.set("CC_SYSTEM", "studio1");
    EXPECT_EQ(velk_config("where").attr("place"), "override");
    EXPECT_FALSE(velk_config("facility_only").isValid()) << "no falling back once the override is chosen";

    // The override with a trailing slash.
    env_.set("VELK_CONFIG_DIR", path("config") + "/");
    EXPECT_EQ(velk_config("where").attr("place"), "override");

    // Unset or empty, it overrides nothing.
    env_.clear("VELK_CONFIG_DIR");
    EXPECT_EQ(velk_config("where").attr("place"), "facility");
    EXPECT_FALSE(velk_config("override_only").isValid()) << "no falling back to the override's folder";
    // Set but empty is a different state from unset for getenv, so both are tried.
    env_.set("VELK_CONFIG_DIR", "");
    EXPECT_EQ(velk_config("where").attr("place"), "facility");
}

TEST_F(ConfigStoreTest, BackslashesInTheFacilityVariablesReadAsSlashes) {
    makeFolder("facility");
    makeFolder("facility/area");
    makeFolder("facility/area/studio1");
    makeFolder("facility/area/studio1/config");
    write("facility/area/studio1/config/where.xml", "<w place=\"facility\"/>");

    std::string root = path("facility");
    // On POSIX a backslash is an ordinary character in a file name. Left unconverted, this root
    // would name nothing that exists.
    for (char& c : root) {
        if (c == '/') c = '\\';
    }
    // SetUp's override would otherwise win and the facility variables would never be looked at.
    env_.clear("VELK_CONFIG_DIR");
    // The separator at the end of CC_ROOT and the one inside CC_SYSTEM must both be coped with to
    // reach facility/area/studio1/config.
    env_.set("CC_ROOT", root + "\\");
    env_.set("CC_SYSTEM", "area\\studio1");
    EXPECT_EQ(velk_config("where").attr("place"), "facility");
}

TEST_F(ConfigStoreTest, AWindowsStyleFacilityRootLandsUnderTheDriveFolder) {
    // The same place the Windows calls (and so the log) put such a path.
    makeFolder("drive");
    makeFolder("drive/facility");
    makeFolder("drive/facility/studio1");
    makeFolder("drive/facility/studio1/config");
    write("drive/facility/studio1/config/where.xml", "<w place=\"drive\"/>");
    // The mapping takes D: as well as c:, since the drive letter is dropped: D:\facility with
    // studio1 becomes drive/facility/studio1/config.
    env_.set("VELK_DRIVE_C", path("drive"));
    env_.clear("VELK_CONFIG_DIR");
    env_.set("CC_ROOT", "D:\\facility");
    env_.set("CC_SYSTEM", "studio1");
    EXPECT_EQ(velk_config("where").attr("place"), "drive");
}

TEST_F(ConfigStoreTest, WithoutAFolderEveryDocumentIsInvalid) {
    // The document does exist in the config folder, so the failures below come from having no
    // folder to look in.
    write("config/instances.xml", instancesXml);
    // No override and no configuration root: on POSIX, c:\velk_config.ini is
    // looked for in the scratch folder, where there is none.
    env_.set("VELK_DRIVE_C", folder_.path());
    env_.clear("VELK_CONFIG_DIR");
    EXPECT_FALSE(velk_config("instances").isValid());
    EXPECT_FALSE(velk_config("instances.studio1_rot").isValid());
    env_.set("VELK_CONFIG_DIR", "");
    EXPECT_FALSE(velk_config("instances").isValid());
    // The documents must not be looked for in the working folder instead.
    char* previous = ::getcwd(nullptr, 0);
    // Given a null buffer, getcwd allocates the text itself on the common POSIX systems, hence the
    // free at the end.
    ASSERT_NE(previous, nullptr);
    // Moves to where instances.xml lies. A path built from an empty folder name and taken as
    // relative would find it here.
    ASSERT_EQ(::chdir(path("config").c_str()), 0);
    EXPECT_FALSE(velk_config("instances").isValid());
    // The working folder belongs to the whole process, so it must be put back before later tests
    // run and before the scratch folder is removed.
    EXPECT_EQ(::chdir(previous), 0);
    std::free(previous);
}

// The name is a std::string because two rows hold a zero byte, at which a plain character pointer
// would end, and one is put together at run time.
struct EscapeCase {
    std::string name;
    const char* why;
};

TEST_F(ConfigStoreTest, NamesThatCouldLeaveTheFolderAreInvalid) {
    // Every one of these files exists, so only the name check keeps them out.
    const std::string valid = "<r><e id=\"k\" v=\"1\"/></r>";
    write("outside.xml", valid);
    ASSERT_EQ(::symlink("..", path("config/up").c_str()), 0);
    makeFolder("config/sub");
    write("config/sub/inner.xml", valid);
    // An empty file part plus the extension would name exactly this file.
    write("config/.xml", valid);
    // Has no extension: a path cut off at the zero byte in "plain\0" would open this file instead
    // of plain.xml.
    write("config/plain", valid);
    // One file whose name contains a backslash, which POSIX allows. It would be found if
    // backslashes were passed through unchecked.
    write("config/up\\outside.xml", valid);

    const EscapeCase cases[] = {
        {"up/outside", "a slash reaches outside through a link"},
        {"up/outside.k", "a slash with a key"},
        {"sub/inner.k", "a slash, even to a file inside"},
        {"up\\outside.k", "a backslash"},
        {path("outside"), "an absolute path"},
        {".k", "empty file part"},
        {".", "only a dot"},
        {"", "empty name"},
        {"../outside", "climbing up gives an empty file part"},
        {std::string("plain\0", 6), "a zero byte would cut off the extension"},
        {std::string("plain\0.k", 8), "a zero byte before the key"},
    };
    for (const EscapeCase& c : cases) {
        velk_config document{velk_string(c.name)};
        EXPECT_FALSE(document.isValid()) << c.why;
        EXPECT_EQ(document.attr("v"), "") << c.why;
        EXPECT_FALSE(document.isChildValid()) << c.why;
    }
    EXPECT_FALSE(velk_config("outside").isValid()) << "outside.xml is not in the folder";
    write("config/inside.xml", valid);
    // The counterpart with an acceptable name: the same content opens once it lies in the folder,
    // so the refusals above are not due to the document.
    EXPECT_EQ(velk_config("inside.k").attr("v"), "1");
}

TEST_F(ConfigStoreTest, AZeroByteInTheKeyNeverMatches) {
    write("config/instances.xml", instancesXml);
    // The explicit lengths keep the zero bytes in the names. Compared as C strings, the first key
    // would end at the zero and match hyperdeck_1, and the second would read as empty and match
    // the element with the empty id.
    EXPECT_FALSE(velk_config(velk_string(std::string("instances.hyperdeck_1\0x", 23))).isValid());
    EXPECT_FALSE(velk_config(velk_string(std::string("instances.\0", 11))).isValid());
}

}  // namespace
