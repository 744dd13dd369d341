// The files the scenario library reads, as the host reads them: scenario
// files and their includes, the facility folder's instances document and
// the files a scenario puts into the facility. Each refuses a FIFO, a
// device or a file over its limit at once with the reason, never as missing.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>

#include "panelhost/core/bounded_file.h"
#include "panelhost/facility/facility_folder.h"
#include "panelhost/scenario/scenario_parser.h"
#include "panelhost/session/scratch_facility.h"
#include "tests/testkit/scratch.h"

namespace panelhost::scenario {

using namespace session;
namespace {

std::string scenarioError(const std::string& path) {
    try {
        readScenarioFile(path);
    } catch (const ScenarioFileError& error) {
        return error.what();
    }
    return "(read)";
}

TEST(ScenarioFiles, AScenarioFileOrIncludeThatIsNoRegularFileWithinTheLimitIsRefusedWithTheReason) {
    scratch::Folder dir;
    ASSERT_EQ(::mkfifo((dir / "fifo.scenario").c_str(), 0600), 0);
    ASSERT_TRUE(dir.write("huge.scenario", std::string(kScenarioFileLimit + 1, '#')));
    ASSERT_TRUE(dir.write("includes_fifo.scenario", "load\ninclude fifo.scenario\n"));
    ASSERT_TRUE(dir.write("includes_zero.scenario", "load\ninclude /dev/zero\n"));
    const struct {
        std::string path;
        std::string message;
        const char* reason;
    } cases[] = {
        {"/dev/zero", "/dev/zero: is not a regular file (a character device)", "a device that never ends"},
        {dir / "fifo.scenario", dir / "fifo.scenario" + ": is not a regular file (a FIFO)",
         "a FIFO would wait for a writer"},
        {dir / "huge.scenario", dir / "huge.scenario" + ": is larger than 16 MB", "never read whole"},
        {dir / "includes_fifo.scenario",
         dir / "includes_fifo.scenario" + ":2: cannot include " + dir / "fifo.scenario" +
             ": is not a regular file (a FIFO)",
         "an include is read the same way"},
        {dir / "includes_zero.scenario",
         dir / "includes_zero.scenario" + ":2: cannot include /dev/zero: is not a regular file (a character device)",
         "an absolute include too"},
        {dir / "missing.scenario", dir / "missing.scenario" + ": cannot read the scenario file: no such file",
         "a missing file is said so"},
    };
    for (const auto& row : cases) EXPECT_EQ(scenarioError(row.path), row.message) << row.reason;
}

// A copy of the example facility in which the test puts what it needs.
class FacilityFiles : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(folder_.path().empty());
        dir_ = folder_ / "studio";
        copyFacilityFolder(exampleFacilityDir(), dir_);
    }
    std::string setupError(const std::string& dir) const {
        try {
            checkFacilityFolder(dir);
        } catch (const FacilitySetupError& error) {
            return error.what();
        }
        return "(usable)";
    }

    scratch::Folder folder_;
    std::string dir_;
};

TEST_F(FacilityFiles, AnInstancesDocumentThatIsNoRegularFileIsSaidSoAndNotMissing) {
    const std::string instances = dir_ + "/config/instances.xml";
    EXPECT_EQ(setupError(dir_), "(usable)");
    ASSERT_TRUE(scratch::removeTree(instances));
    EXPECT_EQ(setupError(dir_), "the facility folder " + dir_ + " has no config/instances.xml") << "missing, as before";
    ASSERT_EQ(::mkfifo(instances.c_str(), 0600), 0);
    EXPECT_EQ(setupError(dir_), "the facility folder " + dir_ + " cannot be used: the instances file " + instances +
                                    " is not a regular file (a FIFO)");
    ASSERT_TRUE(scratch::removeTree(instances));
    ASSERT_TRUE(folder_.makeFolder("studio/config/instances.xml"));
    EXPECT_EQ(setupError(dir_), "the facility folder " + dir_ + " cannot be used: the instances file " + instances +
                                    " is not a regular file (a folder)");
}

TEST_F(FacilityFiles, AFilePutIntoTheFacilityIsReadAsTheHostReadsItsFiles) {
    ScratchFacility copy(dir_);
    ASSERT_TRUE(folder_.write("other.xml", "<instances/>\n"));
    ASSERT_EQ(::mkfifo((folder_ / "fifo.xml").c_str(), 0600), 0);
    copy.replaceFile("config/instances.xml", folder_ / "other.xml");
    std::ifstream in(copy.dir() + "/config/instances.xml", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "<instances/>\n");
    const struct {
        std::string from;
        std::string message;
        const char* reason;
    } cases[] = {
        {folder_ / "fifo.xml",
         "cannot put " + folder_ / "fifo.xml" + " into the facility as config/instances.xml: it is not a regular file (a FIFO)",
         "a FIFO is refused, not waited on"},
        {"/dev/zero", "cannot put /dev/zero into the facility as config/instances.xml: it is not a regular file (a character device)",
         "a device is never copied"},
        {folder_ / "nothing.xml",
         "cannot put " + folder_ / "nothing.xml" + " into the facility as config/instances.xml: no such file",
         "missing, as before"},
    };
    for (const auto& row : cases) {
        try {
            copy.replaceFile("config/instances.xml", row.from);
            ADD_FAILURE() << "put " << row.from << " (" << row.reason << ")";
        } catch (const FacilitySetupError& error) {
            EXPECT_EQ(error.what(), row.message) << row.reason;
        }
    }
}

}  // namespace
}  // namespace panelhost::scenario
