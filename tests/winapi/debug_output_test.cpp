// Debugger output reaches the installed sink, one text per call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "winapi.h"
#include "winapi_testing.h"

namespace {

void collect(const char* text, void* context) { static_cast<std::vector<std::string>*>(context)->push_back(text); }

TEST(DebugOutput, SinkReceivesEachTextUnchanged) {
    std::vector<std::string> seen;
    winapi_set_debug_sink(&collect, &seen);
    OutputDebugStringA("first\n");
    OutputDebugStringA("");
    OutputDebugStringA(nullptr);  // nothing to say: no call
    OutputDebugStringA("second");
    winapi_set_debug_sink(nullptr, nullptr);
    OutputDebugStringA("to standard error\n");  // after the reset: not seen
    EXPECT_EQ(seen, (std::vector<std::string>{"first\n", "", "second"}));
}

TEST(DebugOutput, DefaultSinkIsStandardError) {
    winapi_set_debug_sink(nullptr, nullptr);
    testing::internal::CaptureStderr();
    OutputDebugStringA("to the debugger\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "to the debugger\n");
}

// A sink may itself write debugger output (it is called without a lock).
std::vector<std::string>* nested = nullptr;
void reenter(const char* text, void*) {
    nested->push_back(text);
    if (std::string(text) == "outer") OutputDebugStringA("inner");
}

TEST(DebugOutput, SinkMayWriteDebuggerOutputItself) {
    std::vector<std::string> seen;
    nested = &seen;
    winapi_set_debug_sink(&reenter, nullptr);
    OutputDebugStringA("outer");
    winapi_set_debug_sink(nullptr, nullptr);
    EXPECT_EQ(seen, (std::vector<std::string>{"outer", "inner"}));
}

}  // namespace
