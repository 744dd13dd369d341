// Panels: loading from the panels folder, properties, observers, warnings.
#include "panelhost/core/panel_model.h"

#include <gtest/gtest.h>

#include "tests/testkit/scratch.h"

namespace panelhost {
namespace {

// Drives a PanelModel over a small scratch folder and checks what it stores, what it tells an
// observer and what it warns about. The fixture writes the panel files, then attaches a warning
// sink and a Recorder before each test body runs, so every show and set made on its model is
// captured. Change holds one property notification and compares field by field. The tests then
// read the state back through the lookups, the pattern listing and the rendered text.
struct Change {
    std::string panel, control, property, value;
    bool operator==(const Change& o) const {
        return panel == o.panel && control == o.control && property == o.property && value == o.value;
    }
};

// Stores each notification in the order it arrives, so tests can check both how many came and what
// they carried.
class Recorder : public PanelObserver {
public:
    void onPropertyChanged(const std::string& panel, const std::string& control, const std::string& property,
                           const std::string& value) override {
        // Filled by position: the order must stay that of the fields of Change, as four strings in
        // the wrong order would still compile.
        changes.push_back({panel, control, property, value});
    }
    void onPanelShown(const std::string& panel, const std::string& file) override { shown.push_back(panel + ":" + file); }
    std::vector<Change> changes;
    std::vector<std::string> shown;
};

class PanelModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.makeFolder("panels"));
        ASSERT_TRUE(dir.makeFolder("panels/sub"));
        // "text =" lists a property with an empty value, which lookups must tell apart from one
        // that is not listed. The order of the four controls matters too, as several tests expect
        // it back.
        ASSERT_TRUE(dir.write("panels/status.velk_ui",
                              "control HD_Transport\n  text =\n  statesheet = hd_idle\ncontrol logger\n  text =\n"
                              "control alm_a\n  value = 1\ncontrol alm_b\n  value = 2\n"));
        ASSERT_TRUE(dir.write("panels/sub/other.velk_ui", "control only\n  text = x\n"));
        // A real file just outside the panels folder: the rows that climb out must fail although
        // their target exists, not because nothing is there.
        ASSERT_TRUE(dir.write("secret.velk_ui", "control stolen\n"));
        model.setWarningSink([this](const std::string& m) { warnings.push_back(m); });
        model.addObserver(recorder);
    }

    // Must stay above model, whose initialiser uses it. The panels folder itself is made only in
    // SetUp, after the model has been constructed with its path.
    scratch::Folder dir;
    PanelModel model{dir / "panels"};
    Recorder recorder;
    std::vector<std::string> warnings;
};

TEST_F(PanelModelTest, ShowsAFileFromThePanelsFolderWithItsInitialValues) {
    ASSERT_TRUE(model.show("1", "status.velk_ui"));
    EXPECT_TRUE(model.isShown("1"));
    EXPECT_EQ(model.shownFile("1"), "status.velk_ui");
    EXPECT_EQ(model.controls("1"), (std::vector<std::string>{"HD_Transport", "logger", "alm_a", "alm_b"}));
    // Three different answers: a listed value, then nothing for an unlisted property of a known
    // control, and nothing for an unknown control.
    EXPECT_EQ(model.property("1", "HD_Transport", "statesheet"), std::optional<std::string>("hd_idle"));
    EXPECT_EQ(model.property("1", "HD_Transport", "colour"), std::nullopt);
    EXPECT_EQ(model.property("1", "nothing", "text"), std::nullopt);
    EXPECT_EQ(recorder.shown, (std::vector<std::string>{"1:status.velk_ui"}));
    EXPECT_TRUE(warnings.empty());
}

TEST_F(PanelModelTest, ResolvesAPanelPathPrefixButNeverClimbsOut) {
    struct Row {
        const char* file;
        bool found;
        const char* reason;
    };
    // Two ways of finding a file are told apart here. "sub/other.velk_ui" is found only if its
    // folder is kept, since no other.velk_ui lies directly in panels. "panels/status.velk_ui" is
    // found only once its folder is dropped, since panels holds no folder named panels.
    const Row rows[] = {
        {"panels/status.velk_ui", true, "the script's panel path in front"},
        {"c:\\facility\\panels\\status.velk_ui", true, "a Windows path: its folders are dropped"},
        {"/somewhere/else/status.velk_ui", true, "an absolute path: its folders are dropped"},
        {"sub/other.velk_ui", true, "a file in a folder of the panels folder"},
        {"./status.velk_ui", true, "a dot folder is no folder"},
        {"missing.velk_ui", false, "no such file"},
        {"../secret.velk_ui", false, "climbing out of the panels folder"},
        {"sub/../../secret.velk_ui", false, "climbing out through a folder"},
        {"sub", false, "a folder is no panel file"},
        {"", false, "no name"},
    };
    for (const Row& row : rows) {
        // The result of isShown must come from this row alone; a shared model would stay shown
        // after the first row that succeeds.
        PanelModel fresh(dir / "panels");
        EXPECT_EQ(fresh.show("1", row.file), row.found) << row.file << ": " << row.reason;
        EXPECT_EQ(fresh.isShown("1"), row.found) << row.file;
    }
}

TEST_F(PanelModelTest, TellsObserversOfEverySetAndWarnsOnceForUnlistedNames) {
    ASSERT_TRUE(model.show("1", "status.velk_ui"));
    model.setProperty("1", "logger", "text", "Status 0 => ok");
    model.setProperty("1", "logger", "text", "Status 0 => ok");
    model.setProperty("1", "HD_Deck", "text", "new");
    model.setProperty("1", "HD_Deck", "text", "newer");
    model.setProperty("1", "logger", "colour", "red");
    model.setProperty("1", "logger", "colour", "green");
    // Six sets give six notifications: setting an equal value again still notifies, and so do sets
    // on names the file does not list.
    EXPECT_EQ(recorder.changes.size(), 6u);
    EXPECT_TRUE((recorder.changes[0] == Change{"1", "logger", "text", "Status 0 => ok"}));
    EXPECT_EQ(model.property("1", "HD_Deck", "text"), std::optional<std::string>("newer"));
    EXPECT_EQ(model.property("1", "logger", "colour"), std::optional<std::string>("green"));
    // Four sets use unlisted names but only two warnings come: one for control HD_Deck, one for
    // property colour of logger. The second set of each is silent, though its value is stored.
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find("control \"HD_Deck\" is not in panel file"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[1].find("property \"colour\" of control \"logger\""), std::string::npos) << warnings[1];
    // Unlisted controls come after the file's, in the order first set.
    EXPECT_EQ(model.controls("1").back(), "HD_Deck");
}

TEST_F(PanelModelTest, KeepsWhatIsSetBeforeThePanelIsShownAndShowingStartsAfresh) {
    model.setProperty("1", "logger", "text", "early");
    EXPECT_EQ(model.property("1", "logger", "text"), std::optional<std::string>("early"));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("not shown"), std::string::npos);
    ASSERT_TRUE(model.show("1", "status.velk_ui"));
    // The file's own empty value replaces "early", so the answer is an empty string and not
    // nullopt.
    EXPECT_EQ(model.property("1", "logger", "text"), std::optional<std::string>(""));
    model.setProperty("1", "logger", "text", "later");
    // Showing the same file again also resets it: "later" is lost just as "early" was.
    ASSERT_TRUE(model.show("1", "status.velk_ui"));
    EXPECT_EQ(model.property("1", "logger", "text"), std::optional<std::string>(""));
    EXPECT_FALSE(model.show("1", "missing.velk_ui"));
    EXPECT_EQ(model.shownFile("1"), "status.velk_ui") << "a failed show leaves the panel as it was";
}

TEST_F(PanelModelTest, ListsMatchingControlsInFileOrder) {
    ASSERT_TRUE(model.show("1", "status.velk_ui"));
    EXPECT_EQ(model.matching("1", "alm_"), (std::vector<std::string>{"alm_a", "alm_b"}));
    // Only HD_Transport and logger contain an "o"; the leading star is needed because a pattern is
    // otherwise anchored at the start of the name.
    EXPECT_EQ(model.matching("1", "*o*"), (std::vector<std::string>{"HD_Transport", "logger"}));
    EXPECT_TRUE(model.matching("2", "").empty()) << "a panel never shown has no controls";
}

TEST_F(PanelModelTest, RendersEveryControlReadably) {
    ASSERT_TRUE(model.show("1", "status.velk_ui"));
    // The line break must come out as a backslash and an n, so that a control keeps to one line of
    // the rendering.
    model.setProperty("1", "logger", "text", "two\nlines");
    const std::string text = model.render("1");
    EXPECT_NE(text.find("panel 1 (status.velk_ui)\n"), std::string::npos) << text;
    // Names are padded to the longest one plus two blanks: HD_Transport has 12 characters, so
    // logger with 6 is followed by 8 blanks.
    EXPECT_NE(text.find("  logger        text=\"two\\nlines\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  HD_Transport  text=\"\"  statesheet=\"hd_idle\"\n"), std::string::npos) << text;
    EXPECT_EQ(model.render("9"), "panel 9 (not shown)\n");
}

TEST_F(PanelModelTest, ReportsProblemsOfThePanelFileAndStillShowsIt) {
    ASSERT_TRUE(dir.write("panels/broken.velk_ui", "control a\n  oops\n  text = 1\n"));
    ASSERT_TRUE(model.show("1", "broken.velk_ui"));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("\"broken.velk_ui\", line 2"), std::string::npos) << warnings[0];
    EXPECT_EQ(model.property("1", "a", "text"), std::optional<std::string>("1"));
}

}  // namespace
}  // namespace panelhost
