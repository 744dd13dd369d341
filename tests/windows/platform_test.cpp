// The support layer on the real Windows calls: the configuration root through
// GetPrivateProfileStringA and the C runtime's environment, the log through
// GetFileAttributesA, CreateDirectoryA and a text-mode stream, and the date
// through SystemTimeToFileTime, FileTimeToSystemTime and GetLocalTime.
// Times that come from the real clock are checked to lie between readings
// taken around the call.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/strings.h"
#include "platform/windows/winapi.h"
#include "support/config_root.h"
#include "support/log_file.h"
#include "support/log_stamp.h"
#include "tests/testkit/scratch.h"
#include "tests/windows/real_clock_text.h"

namespace {

// --- Configuration root ------------------------------------------------------

const char* const iniPath = "C:\\velk_config.ini";

// Sets up "C:\velk_config.ini" for a test and puts back whatever was there.
class IniFile {
public:
    IniFile() {
        // The file is read as binary, so it can be put back byte for byte. A separate flag tells a
        // file that was empty from one that was not there.
        std::ifstream in(iniPath, std::ios::binary);
        existed_ = static_cast<bool>(in);
        if (existed_) saved_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // This also runs when an ASSERT leaves the test early, so the machine's own file comes back
    // after a failure too.
    ~IniFile() {
        if (existed_) {
            writeBytes(saved_);
        } else {
            remove();
        }
    }
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    // Each version gets a write time of its own: a reader may keep a file it
    // has read for as long as that time stays the same, and two writes
    // within one tick of the file system's clock would share it.
    bool write(const std::string& content) const {
        // The content goes first, because writing it would replace a time stamp set earlier.
        if (!writeBytes(content)) return false;
        // The counter is shared by all objects of this class in the process, so no two writes get
        // the same stamp.
        static ULONGLONG version = 0;
        // File times count in units of 100 nanoseconds, so 10000000 is one second. The first
        // version gets 125911584010000000.
        const ULONGLONG stamp = 125911584000000000ull + 10000000ull * ++version;  // 2000-01-01 on, a second apart
        // The cast keeps the low 32 bits and the shift supplies the high 32, the two halves a
        // FILETIME is made of.
        const FILETIME written{static_cast<DWORD>(stamp), static_cast<DWORD>(stamp >> 32)};
        // The right to write attributes is all that SetFileTime needs. OPEN_EXISTING makes the
        // call fail rather than create an empty file.
        const HANDLE file = CreateFileA(iniPath, FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return false;
        // The null arguments leave the creation and access times as they are. The handle is closed
        // whether or not the stamp was set.
        const bool stamped = SetFileTime(file, nullptr, nullptr, &written) != 0;
        CloseHandle(file);
        return stamped;
    }
    // The result is ignored, since a file that is already absent is just what the caller wants.
    void remove() const { DeleteFileA(iniPath); }

private:
    static bool writeBytes(const std::string& content) {
        // Binary mode keeps the line ends as each case spells them, CR LF or plain LF, and
        // truncation leaves no tail of a longer earlier version.
        std::ofstream out(iniPath, std::ios::binary | std::ios::trunc);
        out << content;
        return out.good();
    }

    bool existed_ = false;
    std::string saved_;
};

struct RootCase {
    const char* ccRoot;  // null: not defined
    const char* ccSystem;
    std::string ini;  // empty: no file
    std::string expected;
    const char* reason;
};

// At 300 characters it is 41 longer than what the reader is expected to keep.
const std::string longValue(300, 'L');

// One test, since every case writes the one machine-wide file.
TEST(WindowsConfigRoot, SourcesInTheirOrderThroughTheRealCalls) {
    const RootCase cases[] = {
        {"D:\\facility", "studio1", "[Config]\r\nConfigPath=E:\\site\\config\\\r\n", "D:\\facility\\studio1\\config",
         "the pair wins whatever the file says"},
        {"D:\\facility", nullptr, "[Config]\r\nConfigPath=E:\\site\\config\\\r\n", "E:\\site\\config\\",
         "one variable alone is ignored; the value is used whole"},
        {nullptr, nullptr, "[config]\r\nconfigpath = F:\\cfg \r\n", "F:\\cfg",
         "section and key match without regard to case; blanks around the value go"},
        {nullptr, nullptr, "[Config]\nConfigPath=\"G:\\quoted\\config\"\n", "G:\\quoted\\config",
         "double quotes around the value go; plain LF line ends read as well"},
        {nullptr, nullptr, "[Config]\r\nConfigPath='H:\\single\\config'\r\n", "H:\\single\\config",
         "single quotes around the value go too"},
        {nullptr, nullptr, "[Config]\r\nConfigPath=" + longValue + "\r\n", longValue.substr(0, 259),
         "a longer value is cut to 259 characters"},
        {nullptr, nullptr, "[Config]\r\nConfigPath=\r\n", "C:\\TestWindows", "an empty value: the Windows folder"},
        {nullptr, nullptr, "[Other]\r\nConfigPath=J:\\x\r\n", "C:\\TestWindows", "no Config section"},
        {nullptr, nullptr, "", "C:\\TestWindows", "no file at all"},
    };
    // It stands outside the loop, so the original file is saved once before the first case and
    // restored once after the last.
    IniFile ini;
    for (const RootCase& c : cases) {
        SCOPED_TRACE(c.reason);
        // A fresh environment for each case undoes its variables before the next one sets its own.
        scratch::Environment env;
        for (const auto& variable : {std::make_pair("CC_ROOT", c.ccRoot), std::make_pair("CC_SYSTEM", c.ccSystem)}) {
            if (variable.second != nullptr) {
                env.set(variable.first, variable.second);
            } else {
                // Undefined is not the same as empty, so a null clears the variable instead of
                // setting it to "".
                env.clear(variable.first);
            }
        }
        // A made-up folder name makes the fallback easy to tell from the real Windows folder of
        // the machine.
        env.set("WINDIR", "C:\\TestWindows");
        if (!c.ini.empty()) {
            ASSERT_TRUE(ini.write(c.ini));
        } else {
            // Without this, a case with no file would read the one left by the case before it.
            ini.remove();
        }
        EXPECT_EQ(configRoot(), c.expected);
    }
}

// --- Log file ----------------------------------------------------------------

using real_clock_text::sortableNow;
using real_clock_text::sortableStamp;

// The logs folder is left out on purpose: one test makes it and the other checks what happens
// without it.
class WindowsLogFile : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(root.path().empty());
        env.set("CC_ROOT", root / "facility");
        env.set("CC_SYSTEM", "studio1");
        ASSERT_TRUE(root.makeFolder("facility"));
        ASSERT_TRUE(root.makeFolder("facility/studio1"));
    }

    scratch::Folder root;
    scratch::Environment env;
};

TEST_F(WindowsLogFile, LinesEndInCarriageReturnLineFeedOnDisk) {
    ASSERT_TRUE(root.makeFolder("facility/studio1/logs"));
    const std::string before = sortableNow();
    {
        // The block ends the log's life, which writes "Log closed". Both the second clock reading
        // and the read of the file must come after it.
        LogFile log;
        log.openLog("Deckcue");
        ASSERT_TRUE(log.opened());
        EXPECT_TRUE(root.isFolder("facility/studio1/logs/Deckcue")) << "the per-name folder is made";
        log.logWrite("two\nlines");
        // In memory the line still ends in a bare newline; the CR is added only on the way to disk
        // by the text-mode stream.
        EXPECT_EQ(log.lastLine().toStdString().substr(24), "two\nlines\n") << "the remembered line keeps its \\n";
    }
    const std::string after = sortableNow();

    // Split at CR LF; the stamps lie between the readings of the clock.
    const std::string bytes = root.read("facility/studio1/logs/Deckcue/Deckcue.log");
    std::vector<std::string> pieces;
    std::string::size_type start = 0;
    for (std::string::size_type end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
        pieces.push_back(bytes.substr(start, end - start));
    }
    EXPECT_EQ(start, bytes.size()) << "the file ends in CR LF";
    // Three messages give four lines, since "two\nlines" is broken in two.
    ASSERT_EQ(pieces.size(), 4u) << bytes;
    // Index 2 is passed over: "lines" is the rest of a message and carries no stamp, so its
    // sortable form would be "" and fail the lower bound.
    for (std::size_t i : {0u, 1u, 3u}) {
        const std::string stamp = sortableStamp(pieces[i]);
        EXPECT_LE(before, stamp) << pieces[i];
        EXPECT_GE(after, stamp) << pieces[i];
    }
    EXPECT_EQ(pieces[0].substr(24), "Log opened");
    EXPECT_EQ(pieces[1].substr(24), "two");
    EXPECT_EQ(pieces[2], "lines") << "a newline inside a message is a line end on disk too";
    EXPECT_EQ(pieces[3].substr(24), "Log closed");
}

TEST_F(WindowsLogFile, MissingLogsFolderLeavesTheLogClosed) {
    LogFile log;
    log.openLog("Deckcue");
    EXPECT_FALSE(log.opened());
    EXPECT_FALSE(root.exists("facility/studio1/logs")) << "only the last level is ever made";
    // Writing to a closed log is allowed. The line is still stamped and remembered, only not
    // stored on disk.
    log.logWrite("kept");
    EXPECT_EQ(log.lastLine().toStdString().substr(24), "kept\n");
}

// --- The log's stamp ----------------------------------------------------------

// Whether fields are a calendar time is the real SystemTimeToFileTime's call.
struct StampCase {
    SYSTEMTIME time;
    // An empty text also says that the date must be invalid.
    const char* expected;
    const char* reason;
};

const StampCase stampCases[] = {
    {{2024, 3, 0, 5, 14, 7, 9, 45}, "05/03/2024 14:07:09.045 ", "the log's stamp"},
    {{2024, 2, 0, 29, 23, 59, 59, 999}, "29/02/2024 23:59:59.999 ", "a leap day converts"},
    {{2024, 13, 0, 1, 0, 0, 0, 0}, "", "month 13 does not convert"},
    {{1600, 12, 0, 31, 0, 0, 0, 0}, "", "before 1601 does not convert"},
    {{1601, 1, 0, 1, 0, 0, 0, 0}, "", "the count 0 is no time"},
    {{1601, 1, 0, 1, 0, 0, 0, 1}, "01/01/1601 00:00:00.001 ", "one millisecond later is"},
};

TEST(WindowsLogStamp, CalendarConversionsThroughTheRealCalls) {
    for (const StampCase& c : stampCases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(std::string(LogStamp(c.time).c_str()), c.expected);
    }
}

TEST(WindowsLogStamp, NowIsTheLocalClock) {
    const std::string before = sortableNow();
    const LogStamp now = LogStamp::now();
    const std::string after = sortableNow();
    ASSERT_NE(now.length(), 0u);
    const std::string stamp = sortableStamp(now.c_str());
    EXPECT_LE(before, stamp);
    EXPECT_GE(after, stamp);
}

}  // namespace
