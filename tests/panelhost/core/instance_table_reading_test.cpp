// The host's instance table reads config/instances.xml as the host reads
// its files: a FIFO, a folder or a device in its place is said so (the
// lookup answers nothing), never waited on, and not taken for missing.
#include "panelhost/core/instance_table.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "tests/testkit/scratch.h"

namespace panelhost {
namespace {

TEST(InstanceTableReading, ATableThatIsNoRegularFileAnswersNothingAndSaysWhy) {
    scratch::Folder dir;
    ASSERT_TRUE(dir.write("good.xml", "<instances><instance id=\"a\" device=\"7\" offset=\"2\"/></instances>"));
    ASSERT_EQ(::mkfifo((dir / "fifo.xml").c_str(), 0600), 0);
    ASSERT_TRUE(dir.makeFolder("folder.xml"));
    ASSERT_EQ(::symlink("/dev/zero", (dir / "zero.xml").c_str()), 0);
    EXPECT_EQ(InstanceTable(dir / "good.xml").lookup("a").reply, std::optional<std::string>("7 2"));
    const struct {
        std::string file;
        std::string problem;
        const char* reason;
    } cases[] = {
        {"fifo.xml", "it is not a regular file (a FIFO)", "a FIFO would hold the host"},
        {"folder.xml", "it is not a regular file (a folder)", "a folder"},
        {"zero.xml", "it is not a regular file (a character device)", "a link to a device that never ends"},
        {"missing.xml", "it does not exist", "missing, with the words used before"},
    };
    for (const auto& row : cases) {
        const InstanceAnswer answer = InstanceTable(dir / row.file).lookup("a");
        EXPECT_EQ(answer.reply, std::nullopt) << row.reason;
        EXPECT_EQ(answer.problem, "cannot read the instance table " + dir / row.file + ": " + row.problem) << row.reason;
    }
}

// Each edit here comes within a tick of the one before, most of the same
// length: the file's bytes tell them apart where its times may not.
TEST(InstanceTableReading, AnEditBetweenLookupsIsFollowedAndTheFirstOfAnIdCounts) {
    scratch::Folder dir;
    ASSERT_TRUE(dir.write("instances.xml", "<instances><instance id=\"a\" device=\"7\" offset=\"2\"/>"
                                           "<instance id=\"a\" device=\"8\"/><instance id=\"c\"/></instances>"));
    const InstanceTable table(dir / "instances.xml");
    EXPECT_EQ(table.lookup("a").reply, std::optional<std::string>("7 2"));
    EXPECT_EQ(table.lookup("c").reply, std::nullopt) << "a composite answers nothing";
    EXPECT_EQ(table.lookup("c").problem, "");
    ASSERT_TRUE(dir.write("instances.xml", "<instances><instance id=\"a\" device=\"9\"/></instances>"));
    EXPECT_EQ(table.lookup("a").reply, std::optional<std::string>("9 0")) << "the same length, another text";
    ASSERT_TRUE(dir.write("instances.xml", "<instances><instance id=\"a\" device=\"x\"/></instances>"));
    EXPECT_EQ(table.lookup("a").problem,
              "instance \"a\" in " + dir / "instances.xml" + " has a device or offset that is no whole number");
    ASSERT_TRUE(dir.write("instances.xml", "<instances>"));
    EXPECT_NE(table.lookup("a").problem.find("is not well-formed XML"), std::string::npos);
    ASSERT_TRUE(dir.write("instances.xml", "<instances><instance id=\"a\" device=\"7\" offset=\"2\"/></instances>"));
    EXPECT_EQ(table.lookup("a").reply, std::optional<std::string>("7 2")) << "well-formed again";
}

// Read long after its last change, the table is trusted on its stamp: a
// change of the file still shows in it (here each one changes the size,
// which no clock can blur).
TEST(InstanceTableReading, ATableTrustedOnItsStampFollowsEveryChange) {
    scratch::Folder dir;
    const InstanceTable table(dir / "instances.xml", [] { return int64_t{4102444800} * 1000000000; });
    ASSERT_TRUE(dir.write("instances.xml", "<instances><instance id=\"a\" device=\"7\"/></instances>"));
    EXPECT_EQ(table.lookup("a").reply, std::optional<std::string>("7 0"));
    EXPECT_EQ(table.lookup("a").reply, std::optional<std::string>("7 0"));
    ASSERT_TRUE(dir.write("instances.xml", "<instances><instance id=\"a\" device=\"12\"/></instances>"));
    EXPECT_EQ(table.lookup("a").reply, std::optional<std::string>("12 0"));
    ASSERT_EQ(::unlink((dir / "instances.xml").c_str()), 0);
    EXPECT_EQ(table.lookup("a").problem, "cannot read the instance table " + dir / "instances.xml" + ": it does not exist");
    ASSERT_TRUE(dir.write("instances.xml", "<instances><instance id=\"a\" device=\"12\"/></instances>"));
    EXPECT_EQ(table.lookup("a").reply, std::optional<std::string>("12 0")) << "back, as it was";
}

}  // namespace
}  // namespace panelhost
