// The log's path rules, and its file written through real folders.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/strings.h"
#include "support/log_file.h"
#include "tests/support/support_fixture.h"

namespace {

// Comparing as std::string lets a failed check print both texts in full.
std::string text(const velk_string& s) { return s.toStdString(); }

// --- Path -------------------------------------------------------------------

struct PathCase {
    const char* root;  // as "ConfigPath" gives it
    const char* name;
    const char* expected;
    const char* reason;
};

// The expected paths follow from three steps: backslashes become slashes, the root is cut where
// "config" first appears, and logs/name/name.log is added straight to what remains.
// "D:\config_tree\studio1\config" is thus cut to "D:/", losing studio1 as well. Where nothing is
// cut, the missing separator shows, as in "C:/Windowslogs".
const PathCase pathCases[] = {
    {"D:\\facility\\studio1\\config", "Deckcue", "D:/facility/studio1/logs/Deckcue/Deckcue.log",
     "logs/ sits beside the config folder"},
    {"D:\\config_tree\\studio1\\config", "Deckcue", "D:/logs/Deckcue/Deckcue.log",
     "the root is cut at the first \"config\""},
    {"E:\\site\\config\\", "Deckcue", "E:/site/logs/Deckcue/Deckcue.log", "a trailing separator after config goes too"},
    {"D:\\facility\\Config", "Deckcue", "D:/facility/Configlogs/Deckcue/Deckcue.log",
     "\"config\" is found with case, so \"Config\" is no match"},
    {"C:\\Windows", "Deckcue", "C:/Windowslogs/Deckcue/Deckcue.log",
     "no \"config\": the root stays whole and no separator is added"},
    {"D:\\facility\\studio1\\config", "", "D:/facility/studio1/logs/badlog/badlog.log", "an empty name is badlog"},
    {"D:\\facility\\studio1\\config", "Other", "D:/facility/studio1/logs/Other/Other.log", "any other name"},
    {"/srv/facility/config", "Deckcue", "/srv/facility/logs/Deckcue/Deckcue.log", "a POSIX root works the same"},
};

class LogPath : public SupportTest {};

TEST_F(LogPath, PathRules) {
    for (const PathCase& c : pathCases) {
        // The root has to be in place before buildLogPath, which takes the configuration folder at
        // the time of the call. A new LogFile for each row keeps an earlier path out of the
        // result.
        useRoot(c.root);
        LogFile log;
        log.buildLogPath(c.name);
        EXPECT_EQ(text(log.path()), c.expected) << c.reason;
        EXPECT_FALSE(log.opened()) << c.reason << ": building the path opens nothing";
    }
}

TEST_F(LogPath, EnvironmentPairGivesTheAutomaticsLog) {
    // The pair yields "D:\facility\studio1\config", and the cut at "config" removes that last part
    // again, so the logs land beside it.
    env.set("CC_ROOT", "D:\\facility");
    env.set("CC_SYSTEM", "studio1");
    LogFile log;
    log.buildLogPath("Deckcue");
    EXPECT_EQ(text(log.path()), "D:/facility/studio1/logs/Deckcue/Deckcue.log");
}

TEST_F(LogPath, OnlyTheLastFolderLevelIsMade) {
    useRoot("D:\\facility\\studio1\\config");
    {
        // Nothing exists below the drive yet, so the path is built but its folder cannot be made.
        // That is no error for the caller.
        LogFile log;
        log.buildLogPath("Deckcue");
    }
    EXPECT_FALSE(drive.exists("facility")) << "a missing logs folder is not made, nor anything above it";

    // With logs in place only the log's own folder is missing, and that single level is what
    // buildLogPath adds.
    makeFolders("facility/studio1/logs");
    LogFile log;
    log.buildLogPath("Deckcue");
    EXPECT_TRUE(drive.isFolder("facility/studio1/logs/Deckcue"));
    log.buildLogPath("Deckcue");  // it exists now: nothing to do
    EXPECT_TRUE(drive.isFolder("facility/studio1/logs/Deckcue"));
    EXPECT_FALSE(drive.exists("facility/studio1/logs/Deckcue/Deckcue.log")) << "the file is made by the open";
}

// --- File -------------------------------------------------------------------

class LogFileTest : public SupportTest {
protected:
    // The override replaces the fixture's own SetUp, so that one is called by hand. The Deckcue
    // folder is left out because the log makes it; without logs above it, openLog would leave the
    // log closed.
    void SetUp() override {
        SupportTest::SetUp();
        useRoot("D:\\facility\\studio1\\config");
        makeFolders("facility/studio1/logs");
    }
    std::string onDisk() const { return drive.read("facility/studio1/logs/Deckcue/Deckcue.log"); }
    // The stamp already ends in a space, so nothing is put between it and the message.
    static std::string line(const std::string& stamp, const std::string& message) { return stamp + message + "\n"; }
};

TEST_F(LogFileTest, OpenWriteCloseGiveByteExactLines) {
    {
        LogFile log;
        EXPECT_EQ(text(log.lastLine()), "") << "nothing written yet";
        log.openLog("Deckcue");
        ASSERT_TRUE(log.opened());
        EXPECT_EQ(text(log.lastLine()), line(fixedStamp, "Log opened"));

        // The pinned clock moves only when told to. One millisecond is enough to show that the
        // stamp is taken for each line and not kept from the open.
        winapi_advance_local_time(1);
        log.logWrite("Recording stopped");
        EXPECT_EQ(text(log.lastLine()), line("05/03/2024 14:07:09.046 ", "Recording stopped"));
        EXPECT_EQ(onDisk(), line(fixedStamp, "Log opened") + line("05/03/2024 14:07:09.046 ", "Recording stopped"))
            << "every line reaches the file at once";
        // 86400000 milliseconds are 24 hours, so the closing line must carry 06/03 with the same
        // time of day. It is written by the destructor, which is why the file is read again only
        // after the block.
        winapi_advance_local_time(86400000u);
    }  // destruction closes the log
    EXPECT_EQ(onDisk(), line(fixedStamp, "Log opened") + line("05/03/2024 14:07:09.046 ", "Recording stopped") +
                            line("06/03/2024 14:07:09.046 ", "Log closed"));
}

TEST_F(LogFileTest, MessagesAreWrittenUnchanged) {
    struct {
        const char* message;
        const char* lines;
        const char* reason;
    } cases[] = {
        {"", "05/03/2024 14:07:09.045 \n", "an empty message: the timestamp with its space, then the line end"},
        {"first\nsecond", "05/03/2024 14:07:09.045 first\nsecond\n", "an inner newline: the second part has no stamp"},
        {"\nUnknown composite instance name", "05/03/2024 14:07:09.045 \nUnknown composite instance name\n",
         "a leading newline leaves the stamp alone on its line"},
        {"quotes ' \" and % signs %1", "05/03/2024 14:07:09.045 quotes ' \" and % signs %1\n", "no escaping"},
        {"caf\xC3\xA9 \xFF", "05/03/2024 14:07:09.045 caf\xC3\xA9 \xFF\n", "bytes pass as they are"},
    };
    LogFile log;
    log.openLog("Deckcue");
    ASSERT_TRUE(log.opened());
    // Grows with each message, so every pass checks the whole file and would notice a change to
    // earlier lines, while lastLine() is compared with the newest entry alone.
    std::string expected = line(fixedStamp, "Log opened");
    for (const auto& c : cases) {
        log.logWrite(c.message);
        expected += c.lines;
        EXPECT_EQ(text(log.lastLine()), c.lines) << c.reason;
        EXPECT_EQ(onDisk(), expected) << c.reason;
    }
    const std::string longMessage(10000, 'x');
    log.logWrite(longMessage.c_str());
    EXPECT_EQ(text(log.lastLine()), line(fixedStamp, longMessage)) << "no length limit";
}

// The line is built in the buffer of the line before: nothing of a longer
// earlier line may show through, and a message that is the last line itself
// is read before the new line replaces it.
TEST_F(LogFileTest, EachLineReplacesTheOneBeforeWhole) {
    LogFile log;
    log.openLog("Deckcue");
    ASSERT_TRUE(log.opened());
    // 300 characters make the line's buffer much longer than the next message needs, so any rest
    // that is not dropped would show behind "short".
    const std::string longMessage(300, 'x');
    log.logWrite(longMessage.c_str());
    log.logWrite("short");
    EXPECT_EQ(text(log.lastLine()), line(fixedStamp, "short")) << "a short line after a long one";
    log.logWrite("");
    EXPECT_EQ(text(log.lastLine()), line(fixedStamp, "")) << "an empty message after a longer one";

    // The argument is the log's own stored line, the very string being replaced. Clearing it
    // before reading the message would log an empty text.
    log.logWrite(log.lastLineRef());
    // The stored line is a stamp and a newline. Logged as a message it gets a second stamp in
    // front and a second newline behind.
    const std::string echoed = line(fixedStamp, line(fixedStamp, ""));
    EXPECT_EQ(text(log.lastLine()), echoed) << "the last line, as the log keeps it, logged as a message";
    EXPECT_EQ(log.lastLineRef(), log.lastLine());

    // The same through a plain text that points into the last line.
    log.logWrite("tail of the line");
    // The stamp is 24 characters long, from the date to the space after the milliseconds, so this
    // pointer lands on the first letter of the message. It runs to the stored newline, which is
    // why the expected line ends in two.
    log.logWrite(log.lastLineRef().c_str() + 24);
    const std::string tail = line(fixedStamp, line("", "tail of the line"));
    EXPECT_EQ(text(log.lastLine()), tail) << "the text inside the last line, read before it is replaced";
    // The file is compared before the null message below, so that line is not part of the expected
    // text.
    EXPECT_EQ(onDisk(), line(fixedStamp, "Log opened") + line(fixedStamp, longMessage) + line(fixedStamp, "short") +
                            line(fixedStamp, "") + echoed + line(fixedStamp, "tail of the line") + tail);
    log.logWrite(static_cast<const char*>(nullptr));
    EXPECT_EQ(text(log.lastLine()), line(fixedStamp, "")) << "a null text is an empty message";
}

TEST_F(LogFileTest, ReopeningAppendsBelowTheEarlierRun) {
    ASSERT_TRUE(drive.makeFolder("facility/studio1/logs/Deckcue"));
    // Content from before any log was opened: an open that truncated the file would lose it. The
    // two blocks then each write their opening and closing line below it.
    ASSERT_TRUE(drive.write("facility/studio1/logs/Deckcue/Deckcue.log", "older content\n"));
    {
        LogFile log;
        log.openLog("Deckcue");
    }
    {
        LogFile log;
        log.openLog("Deckcue");
    }
    EXPECT_EQ(onDisk(), "older content\n" + line(fixedStamp, "Log opened") + line(fixedStamp, "Log closed") +
                            line(fixedStamp, "Log opened") + line(fixedStamp, "Log closed"));
}

TEST_F(LogFileTest, TwoLogsOfOneNameShareTheFile) {
    LogFile first;
    LogFile second;
    first.openLog("Deckcue");
    second.openLog("Deckcue");
    // The writes alternate while both logs are open. If each kept its own position in the file,
    // the second log's lines would overwrite those of the first. Neither is closed before the
    // check, so no "Log closed" line is expected.
    first.logWrite("from the first");
    second.logWrite("from the second");
    first.logWrite("first again");
    EXPECT_EQ(onDisk(), line(fixedStamp, "Log opened") + line(fixedStamp, "Log opened") +
                            line(fixedStamp, "from the first") + line(fixedStamp, "from the second") +
                            line(fixedStamp, "first again"))
        << "each write goes to the current end of the file";
}

TEST_F(LogFileTest, ClosedLogStillRemembersItsLastLine) {
    LogFile log;
    log.openLog("Deckcue");
    log.closeLog();
    EXPECT_FALSE(log.opened());
    EXPECT_EQ(text(log.lastLine()), line(fixedStamp, "Log closed"));
    // The file as the close left it, the reference for everything that follows.
    const std::string before = onDisk();

    winapi_advance_local_time(2000);
    // A closed log still builds the line with a current stamp, 2000 milliseconds later, and keeps
    // it for lastLine(). Only the write to the file is left out.
    log.logWrite("after the close");
    EXPECT_EQ(text(log.lastLine()), line("05/03/2024 14:07:11.045 ", "after the close"));
    EXPECT_EQ(onDisk(), before) << "nothing reaches the disk";

    // The remembered line must stay "after the close". A second "Log closed" would show there even
    // though it could not reach the file.
    log.closeLog();  // closing again writes nothing
    EXPECT_EQ(onDisk(), before);
    EXPECT_EQ(text(log.lastLine()), line("05/03/2024 14:07:11.045 ", "after the close"));
}

TEST_F(LogFileTest, SecondOpenWhileOpenChangesNothing) {
    LogFile log;
    log.openLog("Deckcue");
    log.openLog("Deckcue");
    EXPECT_TRUE(log.opened());
    EXPECT_EQ(onDisk(), line(fixedStamp, "Log opened")) << "one \"Log opened\" only";
}

// A root for which the log's folder cannot be made, because the logs folder meant to hold it does
// not exist.
struct UnopenableCase {
    const char* root;
    const char* reason;
};

TEST_F(LogFileTest, LogThatCannotOpenRunsClosed) {
    const UnopenableCase cases[] = {
        {"D:\\elsewhere\\config", "the logs folder above it is missing"},
        {"C:\\Windows", "no \"config\" in the root: C:/Windowslogs does not exist"},
    };
    for (const UnopenableCase& c : cases) {
        useRoot(c.root);
        LogFile log;
        // The failed open is reported only through opened(). The caller may go on using the log as
        // if it were open: lines are remembered and the close is silent.
        log.openLog("Deckcue");
        EXPECT_FALSE(log.opened()) << c.reason;
        EXPECT_EQ(text(log.lastLine()), "") << c.reason << ": no \"Log opened\" line";
        log.logWrite("Recording stopped");
        EXPECT_EQ(text(log.lastLine()), line(fixedStamp, "Recording stopped")) << c.reason;
        log.closeLog();
        EXPECT_EQ(text(log.lastLine()), line(fixedStamp, "Recording stopped")) << c.reason << ": no \"Log closed\"";
    }
    // Checked after both rows: a log that could not open must not leave part of its folder path
    // behind.
    EXPECT_FALSE(drive.exists("elsewhere"));
    EXPECT_FALSE(drive.exists("Windowslogs"));
}

TEST_F(LogFileTest, FolderInPlaceOfTheFileLeavesTheLogClosed) {
    // The last part of this path is the log file's own name, so the open meets a folder there.
    makeFolders("facility/studio1/logs/Deckcue/Deckcue.log");
    LogFile log;
    log.openLog("Deckcue");
    EXPECT_FALSE(log.opened());
    log.logWrite("still remembered");
    EXPECT_EQ(text(log.lastLine()), line(fixedStamp, "still remembered"));
}

// Only a regular file is a log. A FIFO opened as one would take the lines
// away from the file, or, with no reader, stop the automatic in the open.
TEST_F(LogFileTest, FifoInPlaceOfTheFileLeavesTheLogClosedWithoutWaiting) {
    makeFolders("facility/studio1/logs/Deckcue");
    const std::string fifo = drive / "facility/studio1/logs/Deckcue/Deckcue.log";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    {
        // O_NONBLOCK lets the reading end open before there is a writer; without it the test would
        // wait here. With a reader present a plain open for writing would succeed, so the refusal
        // has to come from looking at what kind of file it is.
        const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
        LogFile log;
        log.openLog("Deckcue");
        EXPECT_FALSE(log.opened()) << "with a reader at the other end";
        log.logWrite("still remembered");
        EXPECT_EQ(text(log.lastLine()), line(fixedStamp, "still remembered"));
        char ignored[64];
        // The read gives 0 when no writer holds the FIFO and -1 when one does but has sent
        // nothing. Only a positive count would mean that a line got through.
        EXPECT_LE(::read(reader, ignored, sizeof ignored), 0) << "nothing reached the FIFO";
        ::close(reader);
    }
    // The reader is closed by now. An ordinary open for writing would wait here for a new one, so
    // a mistake in the log shows as a hanging test, not as a failed check.
    LogFile log;
    log.openLog("Deckcue");
    EXPECT_FALSE(log.opened()) << "with no reader: refused, not waited for";
}

TEST_F(LogFileTest, RealClockStampHasTheLogShape) {
    // Back to the real clock, whose digits cannot be known beforehand; only their places and the
    // separators are compared. No open is needed, as a closed log stamps its lines as well.
    winapi_fix_local_time(nullptr);
    LogFile log;
    log.logWrite("shape");
    // '9' stands for any digit.
    const std::string shape = "99/99/9999 99:99:99.999 shape\n";
    const std::string got = text(log.lastLine());
    // Has to stop the test on a mismatch, because the loop indexes both texts by the length of the
    // shape.
    ASSERT_EQ(got.size(), shape.size()) << got;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        if (shape[i] == '9') {
            EXPECT_TRUE(got[i] >= '0' && got[i] <= '9') << got;
        } else {
            EXPECT_EQ(got[i], shape[i]) << got;
        }
    }
}

}  // namespace
