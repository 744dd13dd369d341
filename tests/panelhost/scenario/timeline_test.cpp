// The timeline's lines within a width: where a long line breaks, how its
// continuation lines sit under its text, and that only the first carries
// the time.
#include "panelhost/scenario/timeline.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace panelhost::scenario {
namespace {

const std::string kTime = "09:00:00.000";
const std::string kHead = kTime + "  automatic ";  // 24 columns, as Timeline::line writes it
const std::string kUnder(kHead.size(), ' ');

TEST(TimelineWrap, LinesFitTheWidthAndContinueUnderTheText) {
    struct Case {
        const char* why;
        std::string head;
        std::string text;
        size_t indent;
        size_t width;
        std::vector<std::string> lines;
    };
    const std::string prefixed = kHead + "[studio1_rot] ";  // 38 columns
    const std::string underPrefixed(prefixed.size(), ' ');
    const Case cases[] = {
        {"a short line is left as it is", kHead, "starts timer 1", kHead.size(), 80, {kHead + "starts timer 1"}},
        {"a line of exactly the width does not wrap", kHead, std::string(16, 'x') + " " + std::string(39, 'y'),
         kHead.size(), 80, {kHead + std::string(16, 'x') + " " + std::string(39, 'y')}},
        {"one column more breaks at the last blank", kHead, std::string(16, 'x') + " " + std::string(40, 'y'),
         kHead.size(), 80, {kHead + std::string(16, 'x'), kUnder + std::string(40, 'y')}},
        {"a long line breaks at blanks, never inside a word", kHead,
         "tells the recorder to record clip \"ZiD_Rot_2024-03-05T09-00-10\" and starts its transport timer",
         kHead.size(), 60,
         {kHead + "tells the recorder to record clip", kUnder + "\"ZiD_Rot_2024-03-05T09-00-10\" and",
          kUnder + "starts its transport timer"}},
        {"a word longer than a line is cut where the line ends", kHead, "sends " + std::string(70, 'w'),
         kHead.size(), 60,
         {kHead + "sends", kUnder + std::string(36, 'w'), kUnder + std::string(34, 'w')}},
        {"with the automatic's prefix the text continues under the text, not the prefix", prefixed,
         "| 05/03/2024 09:00:00.000 Composite instance name is studio2_rot", prefixed.size(), 80,
         {prefixed + "| 05/03/2024 09:00:00.000 Composite", underPrefixed + "instance name is studio2_rot"}},
        {"a line end in the text starts a continuation line", kHead, "first\nsecond", kHead.size(), 80,
         {kHead + "first", kUnder + "second"}},
        {"characters, not bytes, are counted", kHead, std::string(28, 'a') + " \xc3\xa9t\xc3\xa9 " + std::string(20, 'b'),
         kHead.size(), 80, {kHead + std::string(28, 'a') + " \xc3\xa9t\xc3\xa9 " + std::string(20, 'b')}},
        {"a width narrower than the head still gives each line some text", kHead, "stops timer 4 (media check)",
         14, 10, {kHead + "stops timer 4 (media", std::string(14, ' ') + "check)"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wrapLine(c.head, c.text, c.indent, c.width), c.lines) << c.why;
    }
}

TEST(TimelineWrap, ANarrationLineCarriesItsTimeOnItsFirstLineOnly) {
    std::ostringstream out;
    Timeline timeline(out, Timeline::Detail::story, [] { return kTime; }, 50);
    timeline.say("Transmission (status 2): the automatic checks media and record time.");
    timeline.note("ok", "expect slot rot_error_flag is 0");
    EXPECT_EQ(out.str(),
              "\n"
              "09:00:00.000  == Transmission (status 2): the\n"
              "                 automatic checks media and record\n"
              "                 time.\n"
              "09:00:00.000  ok        expect slot rot_error_flag\n"
              "                        is 0\n");
}

TEST(TimelineWrap, WidthZeroNeverWraps) {
    std::ostringstream out;
    Timeline timeline(out, Timeline::Detail::story, [] { return kTime; }, 0);
    const std::string text(300, 'x');
    timeline.say(text + " " + text);
    EXPECT_EQ(out.str(), "\n" + kTime + "  == " + text + " " + text + "\n");
}

}  // namespace
}  // namespace panelhost::scenario
