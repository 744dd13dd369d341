// A clean environment for the support layer: the Windows drive mapped into a
// temporary folder, no configuration variables set, and the clock fixed at
// 5 March 2024 14:07:09.045 (a Tuesday). Everything is put back afterwards.
#ifndef DECKCUE_TESTS_SUPPORT_FIXTURE_H
#define DECKCUE_TESTS_SUPPORT_FIXTURE_H

#include <gtest/gtest.h>

#include <string>

#include "tests/testkit/scratch.h"
#include "winapi_testing.h"

class SupportTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(drive.path().empty());
        env.set("VELK_DRIVE_C", drive.path());
        env.clear("CC_ROOT");
        env.clear("CC_SYSTEM");
        env.clear("WINDIR");
        const SYSTEMTIME fixed{2024, 3, 2, 5, 14, 7, 9, 45};
        winapi_fix_local_time(&fixed);
    }
    void TearDown() override { winapi_fix_local_time(nullptr); }

    // "c:\velk_config.ini" with the given text.
    void writeIni(const std::string& content) { ASSERT_TRUE(drive.write("velk_config.ini", content)); }
    // "c:\velk_config.ini" naming `root` as the configuration folder.
    void useRoot(const std::string& root) { writeIni("[Config]\nConfigPath=" + root + "\n"); }
    // Makes each folder of a relative path under the drive folder.
    void makeFolders(const std::string& relative) {
        std::string::size_type at = 0;
        while (at != std::string::npos) {
            at = relative.find('/', at + 1);
            drive.makeFolder(relative.substr(0, at));
        }
    }

    scratch::Folder drive;
    scratch::Environment env;
};

constexpr const char* fixedStamp = "05/03/2024 14:07:09.045 ";

#endif
