// Reading one key of an initialisation file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/testkit/scratch.h"
#include "winapi.h"
#include "winapi_testing.h"

namespace {

// Tests GetPrivateProfileStringA by writing small initialisation files into a scratch folder and
// reading one key back. VELK_DRIVE_C points at that folder, so "c:\velk_config.ini" in a call is
// the file written through `drive`. A table covers the syntax of the file; the other tests cover
// missing files, path mapping, cutting to the buffer, null arguments and things that are not
// regular files. The last of them also installs a debug sink to read the reason for a refusal, and
// must remove it again.
class ProfileStrings : public testing::Test {
protected:
    void SetUp() override {
        // With an empty path the variable would count as unset and "c:\" would mean the real root.
        // The fatal failure stops the test before it reads anything.
        ASSERT_FALSE(drive.path().empty());
        env.set("VELK_DRIVE_C", drive.path());
    }

    // Looks `key` of `section` up in "c:\velk_config.ini" holding `content`.
    std::string lookUp(const std::string& content, const char* section, const char* key,
                       const char* fallback = "<default>") {
        // EXPECT rather than ASSERT, since GoogleTest's fatal assertions return without a value
        // and cannot be used in a function that returns a string.
        EXPECT_TRUE(drive.write("velk_config.ini", content));
        // Room for 259 characters and the terminator; LongValueIsCutTo259Characters relies on this
        // size.
        char buffer[260];
        std::memset(buffer, 'X', sizeof buffer);
        const DWORD n = GetPrivateProfileStringA(section, key, fallback, buffer, sizeof buffer, "c:\\velk_config.ini");
        EXPECT_EQ(n, std::strlen(buffer)) << "the result counts the characters copied";
        return buffer;
    }

    scratch::Folder drive;
    scratch::Environment env;
};

// An `expected` of "<default>" means the key must not be found, because that is the fallback
// lookUp passes. It differs from "", which stands for a key that is present with an empty value.
struct LookupCase {
    const char* content;
    const char* section;
    const char* key;
    const char* expected;
    const char* reason;
};

// Most rows isolate one rule, so a change in parsing should fail only the rows it touches. Blanks
// go after the split at the first '=': "  ConfigPath  =  x y  " gives the key "ConfigPath" and the
// value "x y". Where two keys or sections compete, the losing one holds a different value, such as
// "second" or "late", so the failure message shows which was taken.
const LookupCase lookupCases[] = {
    {"[Config]\nConfigPath=E:\\site\\config\\\n", "Config", "ConfigPath", "E:\\site\\config\\", "plain value, trailing backslash kept"},
    {"[config]\nconfigpath=x\n", "Config", "ConfigPath", "x", "section and key match without regard to case"},
    {"[CONFIG]\nCONFIGPATH=x\n", "config", "configpath", "x", "and the other way round"},
    {"[Config]\nConfigPath=MixedCase\n", "Config", "ConfigPath", "MixedCase", "the value keeps its case"},
    {"[Config]\r\nConfigPath=x\r\n", "Config", "ConfigPath", "x", "CR LF line ends"},
    {"[Config]\nConfigPath=x", "Config", "ConfigPath", "x", "no line end after the last line"},
    {"  [  Config  ]  \n  ConfigPath  =  x y  \n", "Config", "ConfigPath", "x y", "blanks around section, key and value dropped, inner ones kept"},
    {"[Config]\n\tConfigPath\t=\tx\t\n", "Config", "ConfigPath", "x", "tabs are blanks too"},
    {"[Config]\n;ConfigPath=commented\nConfigPath=real\n", "Config", "ConfigPath", "real", "a ';' line is a comment"},
    {"[Config]\n#ConfigPath=commented\nConfigPath=real\n", "Config", "ConfigPath", "real", "a '#' line is a comment"},
    {"[Config]\n   ; ConfigPath=commented\n", "Config", "ConfigPath", "<default>", "an indented comment is still a comment"},
    {"[Config]\nConfigPath=a ; b\n", "Config", "ConfigPath", "a ; b", "a ';' inside a value is part of it"},
    {"[Config]\nConfigPath=a=b\n", "Config", "ConfigPath", "a=b", "the first '=' splits key from value"},
    {"[Config]\nConfigPath=\"quoted value\"\n", "Config", "ConfigPath", "quoted value", "surrounding double quotes dropped"},
    {"[Config]\nConfigPath=\"half\n", "Config", "ConfigPath", "\"half", "a lone quote stays"},
    {"[Config]\nConfigPath='E:\\q'\n", "Config", "ConfigPath", "E:\\q", "surrounding single quotes dropped"},
    {"[Config]\nConfigPath='mixed\"\n", "Config", "ConfigPath", "'mixed\"", "quotes of two kinds are no pair"},
    {"[Config]\nConfigPath=\n", "Config", "ConfigPath", "", "an empty value is a value, not the default"},
    {"[Config]\nConfigPath\n", "Config", "ConfigPath", "<default>", "a line without '=' is no key"},
    {"[Other]\nConfigPath=wrong\n[Config]\nConfigPath=right\n", "Config", "ConfigPath", "right", "keys of other sections ignored"},
    {"ConfigPath=outside\n[Config]\nOther=1\n", "Config", "ConfigPath", "<default>", "a key before any section belongs to none"},
    {"[Config]\nOther=1\n", "Config", "ConfigPath", "<default>", "missing key"},
    {"[Other]\nConfigPath=x\n", "Config", "ConfigPath", "<default>", "missing section"},
    {"[ConfigX]\nConfigPath=x\n", "Config", "ConfigPath", "<default>", "section names match whole"},
    {"[Config]\nConfigPathX=x\n", "Config", "ConfigPath", "<default>", "keys match whole"},
    {"[Config]\nConfigPath=first\nConfigPath=second\n", "Config", "ConfigPath", "first", "the first of two equal keys wins"},
    {"[Config]\nOther=1\n[Config]\nConfigPath=late\n", "Config", "ConfigPath", "<default>", "only the first section of a name is searched"},
    {"\xEF\xBB\xBF[Config]\nConfigPath=x\n", "Config", "ConfigPath", "x", "a UTF-8 byte-order mark before the first line"},
    {"", "Config", "ConfigPath", "<default>", "an empty file"},
    {"[Config\nConfigPath=x\n", "Config", "ConfigPath", "x", "an unclosed section header names the rest of its line"},
};

TEST_F(ProfileStrings, LookUpTable) {
    for (const LookupCase& c : lookupCases) {
        // Each row overwrites the same file. lookUp returns a std::string, so this compares text
        // and not pointers, and a failing row does not stop the rest.
        EXPECT_EQ(lookUp(c.content, c.section, c.key), c.expected) << c.reason;
    }
}

TEST_F(ProfileStrings, MissingFileGivesTheDefault) {
    char buffer[32];
    // The 8 counts the characters of "fallback" without the terminator.
    EXPECT_EQ(GetPrivateProfileStringA("Config", "ConfigPath", "fallback", buffer, sizeof buffer, "c:\\absent.ini"), 8u);
    EXPECT_STREQ(buffer, "fallback");
    // The buffer still holds "fallback" from the call before, so reading "" below proves that this
    // call wrote a terminator.
    EXPECT_EQ(GetPrivateProfileStringA("Config", "ConfigPath", nullptr, buffer, sizeof buffer, "c:\\absent.ini"), 0u);
    EXPECT_STREQ(buffer, "") << "a null default reads as empty";
}

TEST_F(ProfileStrings, PathMapsUnderTheDriveFolder) {
    ASSERT_TRUE(drive.makeFolder("sub"));
    ASSERT_TRUE(drive.write("sub/site.ini", "[s]\nk=v\n"));
    char buffer[8];
    // Backslashes or slashes, upper or lower case, C or D: all three must lead to the one file
    // written above.
    for (const char* path : {"c:\\sub\\site.ini", "C:/sub/site.ini", "d:\\sub\\site.ini"}) {
        // The default is empty, so a file that is not found would return 0 rather than 1.
        EXPECT_EQ(GetPrivateProfileStringA("s", "k", "", buffer, sizeof buffer, path), 1u) << path;
        EXPECT_STREQ(buffer, "v") << path;
    }
    const std::string posix = drive / "sub/site.ini";
    EXPECT_EQ(GetPrivateProfileStringA("s", "k", "", buffer, sizeof buffer, posix.c_str()), 1u)
        << "a path without a drive is used as it is";
}

TEST_F(ProfileStrings, ValueAndDefaultAreCutToTheBuffer) {
    ASSERT_TRUE(drive.write("velk_config.ini", "[Config]\nConfigPath=abcdefgh\n"));
    // `size` includes the terminator and `copied` does not: the result is the smaller of the
    // text's length and size - 1. For the 8 characters here, size 9 copies all 8 and size 8 copies
    // 7.
    struct {
        DWORD size;
        DWORD copied;
        const char* text;
        const char* reason;
    } cases[] = {
        {9, 8, "abcdefgh", "just room for value and terminator"},
        {8, 7, "abcdefg", "one short: size - 1 characters"},
        {2, 1, "a", "one character"},
        {1, 0, "", "only the terminator"},
    };
    for (const auto& c : cases) {
        // Must stay longer than the largest size in the table, because buffer[c.size] is read
        // below; with size 9 that is the tenth byte.
        char buffer[16];
        std::memset(buffer, 'X', sizeof buffer);
        EXPECT_EQ(GetPrivateProfileStringA("Config", "ConfigPath", "", buffer, c.size, "c:\\velk_config.ini"), c.copied)
            << c.reason;
        EXPECT_STREQ(buffer, c.text) << c.reason;
        EXPECT_EQ(buffer[c.size], 'X') << c.reason << ": nothing written past the size";

        std::memset(buffer, 'X', sizeof buffer);
        // The default has the same text as the stored value, so one row states the outcome for
        // both ways of filling the buffer.
        EXPECT_EQ(GetPrivateProfileStringA("Config", "Absent", "abcdefgh", buffer, c.size, "c:\\velk_config.ini"),
                  c.copied)
            << c.reason << " (default)";
        EXPECT_STREQ(buffer, c.text) << c.reason << " (default)";
    }
}

TEST_F(ProfileStrings, LongValueIsCutTo259Characters) {
    const std::string value(300, 'v');
    // 300 characters meet lookUp's buffer of 260, which leaves 259 beside the terminator.
    EXPECT_EQ(lookUp("[Config]\nConfigPath=" + value + "\n", "Config", "ConfigPath"), std::string(259, 'v'));
}

TEST_F(ProfileStrings, NoBufferCopiesNothing) {
    ASSERT_TRUE(drive.write("velk_config.ini", "[Config]\nConfigPath=x\n"));
    char buffer[4] = {'X', 'X', 'X', 'X'};
    EXPECT_EQ(GetPrivateProfileStringA("Config", "ConfigPath", "", nullptr, 4, "c:\\velk_config.ini"), 0u);
    EXPECT_EQ(GetPrivateProfileStringA("Config", "ConfigPath", "", buffer, 0, "c:\\velk_config.ini"), 0u);
    // With a size of 0 not even a terminator may be written.
    EXPECT_EQ(buffer[0], 'X');
}

TEST_F(ProfileStrings, NullNamesGiveTheDefault) {
    // The key exists with the value "x", so a "d" below can only come from the null argument.
    ASSERT_TRUE(drive.write("velk_config.ini", "[Config]\nConfigPath=x\n"));
    char buffer[8];
    EXPECT_EQ(GetPrivateProfileStringA(nullptr, "ConfigPath", "d", buffer, sizeof buffer, "c:\\velk_config.ini"), 1u);
    EXPECT_STREQ(buffer, "d");
    EXPECT_EQ(GetPrivateProfileStringA("Config", nullptr, "d", buffer, sizeof buffer, "c:\\velk_config.ini"), 1u);
    EXPECT_STREQ(buffer, "d");
    EXPECT_EQ(GetPrivateProfileStringA("Config", "ConfigPath", "d", buffer, sizeof buffer, nullptr), 1u);
    EXPECT_STREQ(buffer, "d");
}

// `context` is the pointer handed over together with the sink. push_back builds a std::string, so
// the vector keeps its own copy of the text.
void collect(const char* text, void* context) { static_cast<std::vector<std::string>*>(context)->push_back(text); }

// Anything but a regular file of at most 1 MiB reads as a missing file, and
// the debugger output says why. None of these is opened: a FIFO without a
// writer would stop the caller, /dev/zero never ends.
TEST_F(ProfileStrings, WhatIsNoInitialisationFileGivesTheDefaultAndIsNamed) {
    const std::string file = drive / "velk_config.ini";
    const std::string setting = "[Config]\nConfigPath=found\n";
    // Fills the file to the limit exactly: the setting takes 26 bytes, so 1048550 blanks follow,
    // and one more blank makes 1048577. The blanks form a last line without '=', which adds no
    // key.
    const std::string padding(1024 * 1024 - setting.size(), ' ');
    // One thing to place at the path and what must follow. Exactly one of `found` and `why` is set
    // in each row: either the value is read in silence, or the default comes back with a reason.
    struct Case {
        const char* what;
        // The lambdas capture the locals above by reference, so they may run only inside this
        // test. A failed ASSERT in one leaves just the lambda, not the test.
        std::function<void()> make;
        const char* found;  // null: the default, with the debugger output's reason
        const char* why;
    };
    const Case cases[] = {
        {"a folder", [&] { ASSERT_EQ(::mkdir(file.c_str(), 0700), 0); }, nullptr, "not a regular file"},
        {"a FIFO with no writer", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, nullptr, "not a regular file"},
        {"a link to an endless device", [&] { ASSERT_EQ(::symlink("/dev/zero", file.c_str()), 0); }, nullptr,
         "not a regular file"},
        {"1 MiB and one byte", [&] { ASSERT_TRUE(drive.write("velk_config.ini", setting + padding + " ")); }, nullptr,
         "larger than 1 MiB"},
        {"1 MiB exactly", [&] { ASSERT_TRUE(drive.write("velk_config.ini", setting + padding)); }, "found", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The entry of the previous case has to go first, since mkdir, mkfifo and symlink all fail
        // when the name is already taken.
        scratch::removeTree(file);
        c.make();
        std::vector<std::string> said;
        winapi_set_debug_sink(&collect, &said);
        char buffer[16];
        GetPrivateProfileStringA("Config", "ConfigPath", "d", buffer, sizeof buffer, "c:\\velk_config.ini");
        // `said` dies at the end of each pass, so the sink must be removed before then or later
        // debugger output would be written through a dangling pointer.
        winapi_set_debug_sink(nullptr, nullptr);
        EXPECT_STREQ(buffer, c.found != nullptr ? c.found : "d");
        // The message names the path twice, first as the caller gave it and then as mapped, and
        // ends with the reason and a line end. The whole list is compared, so a second message, or
        // any message when the file is read, fails too.
        const std::vector<std::string> expected =
            c.why != nullptr ? std::vector<std::string>{"GetPrivateProfileStringA: c:\\velk_config.ini (" + file +
                                                       ") not read: " + c.why + "\n"}
                             : std::vector<std::string>{};
        EXPECT_EQ(said, expected);
    }
}

}  // namespace
