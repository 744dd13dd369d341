// The Windows-path mapping and the two folder calls.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/testkit/scratch.h"
#include "winapi.h"

namespace {

// Checks how winapi_native_path turns Windows paths into POSIX ones, then how GetFileAttributesA
// and CreateDirectoryA act on real folders through that mapping. VELK_DRIVE_C names the folder
// that stands for every drive, so each test sets or clears it before its first call. This helper
// asks for the length with no buffer, then copies; the length leaves out the terminator, hence the
// extra one in the second call.
std::string mapped(const char* path) {
    const DWORD length = winapi_native_path(path, nullptr, 0);
    std::string out(length, '\0');
    EXPECT_EQ(winapi_native_path(path, &out[0], length + 1), length);
    return out;
}

TEST(NativePath, MappingTable) {
    scratch::Environment env;
    env.set("VELK_DRIVE_C", "/srv/drive");
    // The kind of leading separator matters. A single backslash means the drive root and gets the
    // folder in front, while a leading slash marks a path that is already POSIX and gets none. Two
    // leading backslashes are not mapped to the folder either.
    struct {
        const char* windows;
        const char* posix;
        const char* reason;
    } cases[] = {
        {"c:\\velk_config.ini", "/srv/drive/velk_config.ini", "drive letter and colon dropped"},
        {"C:\\velk_config.ini", "/srv/drive/velk_config.ini", "upper-case drive letter"},
        {"D:/facility/studio1/logs/Deckcue", "/srv/drive/facility/studio1/logs/Deckcue", "every drive maps to the one folder"},
        {"D:\\facility\\studio1\\config", "/srv/drive/facility/studio1/config", "backslashes read as slashes"},
        {"c:velk_config.ini", "/srv/drive/velk_config.ini", "drive-relative reads from the drive root"},
        {"c:\\", "/srv/drive", "the drive root itself"},
        {"c:", "/srv/drive", "the bare drive"},
        {"\\facility\\config", "/srv/drive/facility/config", "a leading backslash is the current drive's root"},
        {"\\\\server\\share", "//server/share", "a network path is no drive path"},
        {"/tmp/x\\y", "/tmp/x/y", "no drive: used as it is, backslashes read as slashes"},
        {"relative\\name", "relative/name", "a relative path stays relative"},
        {"1:\\x", "1:/x", "a digit is no drive letter"},
        {"", "", "empty stays empty"},
    };
    for (const auto& c : cases) EXPECT_EQ(mapped(c.windows), c.posix) << c.reason;
    EXPECT_EQ(mapped(nullptr), "") << "null maps to empty";
}

TEST(NativePath, DriveFolderDefaultsToTheRootAndKeepsOneSeparator) {
    scratch::Environment env;
    env.clear("VELK_DRIVE_C");
    EXPECT_EQ(mapped("c:\\velk_config.ini"), "/velk_config.ini") << "unset means /";
    env.set("VELK_DRIVE_C", "");
    EXPECT_EQ(mapped("c:\\velk_config.ini"), "/velk_config.ini") << "empty counts as unset";
    // Two slashes at the end of the folder and two backslashes after the colon must collapse into
    // a single separator.
    env.set("VELK_DRIVE_C", "/srv/drive//");
    EXPECT_EQ(mapped("c:\\\\x"), "/srv/drive/x") << "separators are not doubled";
}

TEST(NativePath, CopyIsCutToTheBufferAndReportsTheWholeLength) {
    scratch::Environment env;
    env.set("VELK_DRIVE_C", "/d");
    char buffer[8];
    std::memset(buffer, 'X', sizeof buffer);
    // The full result is "/d/abcdef", 9 characters. A size of 4 leaves room for "/d/" and the
    // terminator, and the return value still gives the 9 a caller needs to allocate enough.
    // buffer[4] is the first byte past that size.
    EXPECT_EQ(winapi_native_path("c:\\abcdef", buffer, 4), 9u);
    EXPECT_STREQ(buffer, "/d/");
    EXPECT_EQ(buffer[4], 'X');
    EXPECT_EQ(winapi_native_path("c:\\abcdef", buffer, 0), 9u);
    EXPECT_EQ(winapi_native_path("c:\\abcdef", nullptr, 8), 9u);
}

// Gives each test a scratch folder that serves as the drive. Members are destroyed in reverse
// order, so `env` goes before the folder its variable points to.
class Folders : public testing::Test {
protected:
    void SetUp() override {
        // An empty path would count as unset and map the drive to "/", so the tests would work on
        // the real root. A fatal failure in SetUp keeps the test body from running.
        ASSERT_FALSE(drive.path().empty());
        env.set("VELK_DRIVE_C", drive.path());
    }
    scratch::Folder drive;
    scratch::Environment env;
};

TEST_F(Folders, AttributesTellFolderFileAndNothing) {
    ASSERT_TRUE(drive.makeFolder("logs"));
    ASSERT_TRUE(drive.write("logs/a.log", "x"));
    EXPECT_EQ(GetFileAttributesA("C:\\logs"), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributesA("C:/logs/"), FILE_ATTRIBUTE_DIRECTORY) << "a trailing separator";
    EXPECT_EQ(GetFileAttributesA("C:\\logs\\a.log"), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(GetFileAttributesA("C:\\logs\\absent"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesA("C:\\absent\\deeper"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesA(""), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesA(nullptr), INVALID_FILE_ATTRIBUTES);
}

// The steps build on each other: "logs" must exist before its child can be made, and making it a
// second time fails only because the first call succeeded.
TEST_F(Folders, CreateDirectoryMakesOneLevelOnly) {
    EXPECT_TRUE(CreateDirectoryA("D:\\logs", nullptr));
    EXPECT_TRUE(drive.isFolder("logs"));
    EXPECT_TRUE(CreateDirectoryA("D:/logs/Deckcue", nullptr));
    EXPECT_TRUE(drive.isFolder("logs/Deckcue"));

    EXPECT_FALSE(CreateDirectoryA("D:\\logs", nullptr)) << "it exists already";
    EXPECT_FALSE(CreateDirectoryA("D:\\missing\\child", nullptr)) << "the parent is missing";
    EXPECT_FALSE(drive.exists("missing"));
    // Asserted, because without the file in place the next call would simply create the folder.
    ASSERT_TRUE(drive.write("file", ""));
    EXPECT_FALSE(CreateDirectoryA("D:\\file", nullptr)) << "a file is in the way";
    EXPECT_FALSE(CreateDirectoryA("", nullptr));
    EXPECT_FALSE(CreateDirectoryA(nullptr, nullptr));
}

}  // namespace
