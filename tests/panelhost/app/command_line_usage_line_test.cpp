// A usage error is one line (command_line.h), also when the argument it
// names holds a line end (found by fuzz/command_line_fuzz): its control
// characters are shown escaped.
#include "panelhost/app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace panelhost::app {
namespace {

TEST(CommandLineUsageLine, UsageErrorNamingAnArgumentWithALineEndIsOneLine) {
    struct Case {
        std::vector<std::string> args;
        const char* why;
    };
    const Case cases[] = {
        {{"\n"}, "a mode that is a line end (the fuzzer's reproducer)"},
        {{"demo", "--x\ny"}, "an unknown option"},
        {{"run", "--detail", "story\r\npanel"}, "a value the option does not take"},
        {{"run", "--hyperdeck", "hyperdeck_1=deck\n:9993"}, "a deck address"},
    };
    for (const Case& c : cases) {
        try {
            parseCommandLine(c.args);
            ADD_FAILURE() << c.why << ": no usage error";
        } catch (const UsageError& error) {
            const std::string message = error.what();
            EXPECT_EQ(message.find_first_of("\r\n"), std::string::npos) << c.why << ": " << message;
        }
    }
}

}  // namespace
}  // namespace panelhost::app
