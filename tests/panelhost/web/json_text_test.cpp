// JSON for the page: every text from the run, whatever its bytes, becomes a
// string the browser parses to the same characters.
#include "panelhost/web/json_text.h"

#include <gtest/gtest.h>

namespace panelhost::web {
namespace {

TEST(JsonText, EscapesWhatJsonMustAndKeepsTheRest) {
    const struct {
        std::string text;
        std::string json;
        const char* why;
    } cases[] = {
        {"plain", "\"plain\"", "nothing to escape"},
        {"say \"hi\"\\", "\"say \\\"hi\\\"\\\\\"", "quote and backslash"},
        {"a\nb\r\tc", "\"a\\nb\\r\\tc\"", "line ends and tab, as the log's message has them"},
        {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\\u007f\"", "other control characters"},
        {std::string("nul\0in", 6), "\"nul\\u0000in\"", "a NUL in a panel value"},
        {"\xe2\x9c\x93 \xc3\xa9", "\"\xe2\x9c\x93 \xc3\xa9\"", "valid UTF-8 as it is"},
        {"\xff", "\"\\ufffd\"", "a byte that starts nothing"},
        {"\xc3", "\"\\ufffd\"", "a sequence cut short at the end"},
        {"\xc0\xaf", "\"\\ufffd\\ufffd\"", "an overlong form"},
        {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\"", "a surrogate"},
        {"</script>", "\"</script>\"", "no HTML meaning: the page sets text, never markup"},
    };
    for (const auto& c : cases) EXPECT_EQ(jsonString(c.text), c.json) << c.why;
}

TEST(JsonText, WriterPutsCommasBetweenMembersAndItems) {
    JsonWriter json;
    json.beginObject();
    json.key("a").number(1).key("b").beginArray().value("x").boolean(true).null().endArray();
    json.key("c").beginObject().endObject().key("d").raw("[1,2]");
    json.endObject();
    EXPECT_EQ(json.text(), "{\"a\":1,\"b\":[\"x\",true,null],\"c\":{},\"d\":[1,2]}");
}

}  // namespace
}  // namespace panelhost::web
