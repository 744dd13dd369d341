// Reading the host's files with a limit: what is read, and the refusal of
// everything that is not a regular file within the limit.
#include "panelhost/core/bounded_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "tests/testkit/scratch.h"

namespace panelhost {
namespace {

TEST(BoundedFile, ReadsARegularFileWholeAsBytes) {
    scratch::Folder dir;
    const std::string content("line one\r\n\0binary\xff\n", 20);
    ASSERT_TRUE(dir.write("plain.txt", content));
    ASSERT_EQ(::symlink((dir / "plain.txt").c_str(), (dir / "link.txt").c_str()), 0);
    ASSERT_TRUE(dir.write("empty.txt", ""));

    const FileText plain = readBoundedFile(dir / "plain.txt", content.size(), "test file");
    ASSERT_TRUE(plain) << plain.message;
    EXPECT_EQ(plain.text, content) << "exactly at the limit is still read";
    const FileText linked = readBoundedFile(dir / "link.txt", 1000, "test file");
    ASSERT_TRUE(linked) << "a link is followed: " << linked.message;
    EXPECT_EQ(linked.text, content);
    const FileText empty = readBoundedFile(dir / "empty.txt", 0, "test file");
    ASSERT_TRUE(empty) << empty.message;
    EXPECT_EQ(empty.text, "");
}

TEST(BoundedFile, RefusesWhatIsNoRegularFileWithinTheLimitAndSaysWhy) {
    scratch::Folder dir;
    ASSERT_TRUE(dir.write("eleven.txt", "01234567890"));
    ASSERT_TRUE(dir.write("megabyte.txt", std::string(kMegabyte + 1, 'x')));
    ASSERT_TRUE(dir.makeFolder("folder"));
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    ASSERT_EQ(::symlink((dir / "gone").c_str(), (dir / "dangling").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "fifo").c_str(), (dir / "to_fifo").c_str()), 0);

    const struct {
        std::string path;
        std::uintmax_t limit;
        FileProblem problem;
        std::string message;
        const char* reason;
    } cases[] = {
        {dir / "missing.txt", 100, FileProblem::missing, "the test file " + dir / "missing.txt" + " does not exist",
         "nothing there"},
        {dir / "dangling", 100, FileProblem::missing, "the test file " + dir / "dangling" + " does not exist",
         "a link to nothing is as missing as its target"},
        {dir / "eleven.txt/x", 100, FileProblem::missing, "the test file " + dir / "eleven.txt/x" + " does not exist",
         "a path through a plain file"},
        {dir / "folder", 100, FileProblem::notRegular,
         "the test file " + dir / "folder" + " is not a regular file (a folder)",
         "a folder reads as nothing on some systems"},
        {dir / "fifo", 100, FileProblem::notRegular, "the test file " + dir / "fifo" + " is not a regular file (a FIFO)",
         "opening a FIFO would wait for a writer"},
        {dir / "to_fifo", 100, FileProblem::notRegular,
         "the test file " + dir / "to_fifo" + " is not a regular file (a FIFO)", "the link's target counts"},
        {"/dev/zero", 100, FileProblem::notRegular, "the test file /dev/zero is not a regular file (a character device)",
         "a device that never ends"},
        {dir / "eleven.txt", 10, FileProblem::tooLarge, "the test file " + dir / "eleven.txt" + " is larger than 10 bytes",
         "one byte over the limit"},
        {dir / "megabyte.txt", kMegabyte, FileProblem::tooLarge,
         "the test file " + dir / "megabyte.txt" + " is larger than 1 MB", "limits of whole megabytes are said so"},
        // A file of the proc file system reports a size of 0 and has more:
        // only the limit while reading catches it, as for a file that grows.
        {"/proc/self/status", 16, FileProblem::tooLarge,
         "the test file /proc/self/status is larger than 16 bytes (it grew while read)",
         "a file larger than its reported size"},
    };
    for (const auto& row : cases) {
        const FileText read = readBoundedFile(row.path, row.limit, "test file");
        EXPECT_FALSE(read) << row.reason;
        EXPECT_EQ(read.problem, row.problem) << row.reason;
        EXPECT_EQ(read.message, row.message) << row.reason;
        EXPECT_EQ(read.message, "the test file " + row.path + " " + read.reason) << "the reason alone, for messages of their own";
        EXPECT_EQ(read.text, "") << row.reason;
    }
}

TEST(BoundedFile, NamesSizesInWholeMegabytesOrBytes) {
    EXPECT_EQ(sizeText(16 * kMegabyte), "16 MB");
    EXPECT_EQ(sizeText(kMegabyte + 1), "1048577 bytes");
    EXPECT_EQ(sizeText(1), "1 byte");
    EXPECT_EQ(sizeText(0), "0 bytes");
}

}  // namespace
}  // namespace panelhost
