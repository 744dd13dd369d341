// Large panel files: every property of a file of 200 000 is there after
// show, repeated ones as before; and panel files that cannot be read are
// said so, not taken for missing.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "panelhost/core/bounded_file.h"
#include "panelhost/core/panel_file.h"
#include "panelhost/core/panel_model.h"
#include "tests/testkit/scratch.h"

namespace panelhost {
namespace {

// Writes panel files into a scratch folder, shows them through a PanelModel and compares the
// warnings its sink collects word for word. One test builds a single huge file with repeats in it
// and checks the stored controls, properties and reported line numbers. The other walks a table of
// paths that must fail to show, each with a fresh model. The sink is set before show, because the
// warnings checked here are raised while show runs.
constexpr int kProperties = 200000;

std::string propertyName(int i) { return "p" + std::to_string(i); }

TEST(LargePanelFile, EveryPropertyOfTwoHundredThousandIsShownAndARepeatedOneTakesItsLastValue) {
    scratch::Folder dir;
    ASSERT_TRUE(dir.makeFolder("panels"));
    std::string text = "control first\n  text = a\n";
    text += "control big\n";
    for (int i = 0; i < kProperties; ++i) text += "  " + propertyName(i) + " = v" + std::to_string(i) + "\n";
    // Listed again, far apart: the last value counts, in the place of the first.
    text += "  p0 = again\n";
    text += "control first\n  colour = red\n";  // a control listed again is merged into its first block
    // Control big already has p199999, so a duplicate check that looked at the property name
    // without its control would drop this one or warn about it.
    text += "  " + propertyName(kProperties - 1) + " = elsewhere\n";
    ASSERT_TRUE(dir.write("panels/big.velk_ui", text));

    PanelModel model(dir / "panels");
    std::vector<std::string> warnings;
    model.setWarningSink([&](const std::string& message) { warnings.push_back(message); });
    ASSERT_TRUE(model.show("1", "big.velk_ui"));

    EXPECT_EQ(model.controls("1"), (std::vector<std::string>{"first", "big"}));
    const std::vector<PanelModel::Property> big = model.properties("1", "big");
    ASSERT_EQ(big.size(), static_cast<size_t>(kProperties));
    EXPECT_EQ(big[0], (PanelModel::Property{"p0", "again"}));
    for (int i = 1; i < kProperties; ++i) {
        // An assertion rather than an expectation, so that one shifted entry ends the test instead
        // of printing a failure for each property after it.
        ASSERT_EQ(big[static_cast<size_t>(i)], (PanelModel::Property{propertyName(i), "v" + std::to_string(i)}));
    }
    EXPECT_EQ(model.properties("1", "first"),
              (std::vector<PanelModel::Property>{{"text", "a"}, {"colour", "red"}, {propertyName(kProperties - 1), "elsewhere"}}))
        << "a property of the same name on another control is its own";

    const std::string repeatLine = std::to_string(kProperties + 4);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0], "panel file \"big.velk_ui\", line " + repeatLine +
                               ": property p0 of control big listed again (the last value counts)");
    EXPECT_EQ(warnings[1], "panel file \"big.velk_ui\", line " + std::to_string(kProperties + 5) +
                               ": control first listed again (merged)");
}

TEST(LargePanelFile, AFileThatCannotBeReadIsSaidSoAndNotShown) {
    scratch::Folder dir;
    ASSERT_TRUE(dir.makeFolder("panels"));
    // One byte over the limit, the smallest size that must be refused.
    ASSERT_TRUE(dir.write("panels/huge.velk_ui", std::string(kPanelFileLimit + 1, '#')));
    ASSERT_EQ(::mkfifo((dir / "panels/fifo.velk_ui").c_str(), 0600), 0);
    ASSERT_TRUE(dir.makeFolder("panels/folder.velk_ui"));
    const struct {
        const char* file;
        std::string warning;
        const char* reason;
    } cases[] = {
        {"huge.velk_ui", "the panel file " + dir / "panels/huge.velk_ui" + " is larger than 16 MB",
         "a file over the limit is never read whole"},
        {"fifo.velk_ui", "the panel file " + dir / "panels/fifo.velk_ui" + " is not a regular file (a FIFO)",
         "a FIFO would hold the host, which waits for a writer"},
        {"panels/folder.velk_ui", "the panel file " + dir / "panels/folder.velk_ui" + " is not a regular file (a folder)",
         "found after the script's folder is dropped, and said once"},
        {"missing.velk_ui", "", "a file that is not there is only not found, as before"},
    };
    for (const auto& row : cases) {
        // A new model for each row, so that isShown cannot answer from an earlier row.
        PanelModel model(dir / "panels");
        std::vector<std::string> warnings;
        model.setWarningSink([&](const std::string& message) { warnings.push_back(message); });
        EXPECT_FALSE(model.show("1", row.file)) << row.reason;
        EXPECT_FALSE(model.isShown("1")) << row.reason;
        // The whole list is compared, so a warning given twice, once for each place tried, fails
        // as surely as a missing one.
        EXPECT_EQ(warnings, row.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{row.warning})
            << row.reason;
    }
}

}  // namespace
}  // namespace panelhost
