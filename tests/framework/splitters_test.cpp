// The two splitters: ParentMessage (command.part=value) and decodeVELKString
// (blank-separated tokens with quoting).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/parent_message.h"
#include "framework/velk_decoder.h"

namespace {

using Texts = std::vector<std::string>;

// The record's fields, which the accessors of the same names hide.
const velk_message_record& fields(const ParentMessage& message) { return message; }

// Goes by partCount and not by content, because a real part can be empty too: "a." has one empty
// part, while "a" has none.
Texts partsOf(const ParentMessage& message) {
    const velk_message_record& record = fields(message);
    return Texts(record.parts, record.parts + record.partCount);
}

// Every pointer points into the record's buffer or at the shared empty text.
void expectPointersInBuffer(const ParentMessage& message, const char* text) {
    const velk_message_record& record = fields(message);
    const std::size_t length = text != nullptr ? std::string(text).size() : 0;
    // The upper bound is inclusive, so an empty value at the end of the text may point at the
    // closing zero: in "a=" that is offset 2, equal to the length.
    auto inside = [&](const char* p) {
        return p == velkEmptyText ||
               (record.buffer != nullptr && p >= record.buffer && p <= record.buffer + length);
    };
    EXPECT_TRUE(inside(record.command));
    EXPECT_TRUE(inside(record.value));
    // All 32 slots are checked, not just those in use. An unused slot must hold the shared empty
    // text itself, compared by address, so a reader that goes past partCount meets an empty string
    // and not a null pointer.
    for (int i = 0; i < 32; ++i) {
        if (i < record.partCount) {
            EXPECT_TRUE(inside(record.parts[i])) << i;
        } else {
            EXPECT_EQ(record.parts[i], velkEmptyText) << i;
        }
    }
}

// One text and the record expected from it. hasValue is needed beside value because "a" and "a="
// both give an empty value, and only the second has an =.
struct MessageCase {
    const char* reason;
    const char* text;
    const char* command;
    Texts parts;
    const char* value;
    bool hasValue;
};

TEST(ParentMessageDecode, SplitsCommandPartsAndValue) {
    // Dots split only up to the first =. In "a.b.c=d.e" the command is "a", the parts are "b" and
    // "c", and the rest, "d.e", stays whole as the value.
    const std::vector<MessageCase> cases = {
        {"command and value", "instance=studio1", "instance", {}, "studio1", true},
        {"parts, and a value keeping its dots", "a.b.c=d.e", "a", {"b", "c"}, "d.e", true},
        {"command only", "return", "return", {}, "", false},
        {"empty command", "=x", "", {}, "x", true},
        {"trailing dot makes one empty part", "a.", "a", {""}, "", false},
        {"only the first = splits", "a=b=c.d", "a", {}, "b=c.d", true},
        {"empty value", "a=", "a", {}, "", true},
        {"dots only", "..", "", {"", ""}, "", false},
        {"blanks are ordinary characters", " a b . c = d ", " a b ", {" c "}, " d ", true},
        {"null text", nullptr, "", {}, "", false},
        {"empty text", "", "", {}, "", false},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.reason);
        const ParentMessage message(c.text);
        EXPECT_EQ(message.command().toStdString(), c.command);
        EXPECT_EQ(message.value().toStdString(), c.value);
        EXPECT_EQ(partsOf(message), c.parts);
        EXPECT_EQ(fields(message).hasValue, c.hasValue);
        // Null and empty text must leave the buffer null. Any other text must have one, even "..",
        // which yields nothing but empty pieces.
        EXPECT_EQ(fields(message).buffer == nullptr, c.text == nullptr || c.text[0] == '\0');
        expectPointersInBuffer(message, c.text);
    }
}

// Builds "c" followed by numbered parts: dotted(3, "=v") is "c.1.2.3=v". The number of dots equals
// `parts`, and the part at index i reads i + 1, which makes a shift by one visible.
std::string dotted(int parts, const std::string& tail) {
    std::string text = "c";
    for (int i = 1; i <= parts; ++i) text += "." + std::to_string(i);
    return text + tail;
}

TEST(ParentMessageDecode, ActsOnAtMostThirtyTwoDots) {
    {
        SCOPED_TRACE("32 dots and a value: the 32nd part is the rest, unsplit, no value");
        // The tail brings a 33rd dot. Splitting has stopped at the 32nd, so the last part runs to
        // the end of the text and takes in both that dot and the =.
        const std::string text = dotted(32, ".33=v");
        const ParentMessage message(text.c_str());
        ASSERT_EQ(fields(message).partCount, 32);
        EXPECT_EQ(std::string(fields(message).parts[31]), "32.33=v");
        EXPECT_FALSE(fields(message).hasValue);
        EXPECT_EQ(message.value(), "");
        expectPointersInBuffer(message, text.c_str());
    }
    {
        SCOPED_TRACE("31 dots: the = is still acted on");
        // With one dot still to spare the scan reaches the =, and the dot in "v.w" belongs to the
        // value.
        const std::string text = dotted(31, "=v.w");
        const ParentMessage message(text.c_str());
        EXPECT_EQ(fields(message).partCount, 31);
        EXPECT_EQ(std::string(fields(message).parts[30]), "31");
        EXPECT_TRUE(fields(message).hasValue);
        EXPECT_EQ(message.value(), "v.w");
    }
    {
        SCOPED_TRACE("exactly 32 dots then =: stopped before the =");
        // The 32nd dot uses up the limit just before the =, so the = stays in the last part as
        // "32=v" and no value is set.
        const std::string text = dotted(32, "=v");
        const ParentMessage message(text.c_str());
        EXPECT_EQ(fields(message).partCount, 32);
        EXPECT_EQ(std::string(fields(message).parts[31]), "32=v");
        EXPECT_FALSE(fields(message).hasValue);
    }
}

TEST(ParentMessageDecode, OwnsACopyOfTheText) {
    std::string text = "instance=studio1";
    const ParentMessage message(text.c_str());
    // Writes the same number of characters, so the text the message was built from is overwritten
    // in place. A message that had kept the pointer would now read x's.
    text.assign(text.size(), 'x');
    EXPECT_EQ(message.command(), "instance");
    EXPECT_EQ(message.value(), "studio1");
}

TEST(ParentMessageAccessors, ReadHostBuiltRecordsWithNullPointersAsEmpty) {
    // Value initialisation sets every pointer in the record to null. The accessors must read such
    // a record, and a null record pointer as well, as empty text.
    velk_message_record nulls{};
    EXPECT_EQ(ParentMessage::commandOf(&nulls), "");
    EXPECT_EQ(ParentMessage::valueOf(&nulls), "");
    EXPECT_EQ(ParentMessage::commandOf(nullptr), "");
    EXPECT_EQ(ParentMessage::valueOf(nullptr), "");
    velk_message_record built{};
    // Only these two pointers are filled in. The buffer stays null, so the accessors must not
    // depend on it.
    built.command = "alarm";
    built.value = "3";
    EXPECT_EQ(ParentMessage::commandOf(&built), "alarm");
    EXPECT_EQ(ParentMessage::valueOf(&built), "3");
}

// Copies only the first `count` tokens, which keeps real empty tokens apart from the unused slots
// behind them.
Texts tokensOf(const decodeVELKString& decoded) { return Texts(decoded.tokens, decoded.tokens + decoded.count); }

// One text, the quote character to split it with and the tokens expected. The quote is a field of
// its own because the same ' is an ordinary character when " is the one given.
struct DecodeCase {
    const char* reason;
    const char* text;
    char quote;
    Texts tokens;
};

TEST(DecodeVelkString, SplitsAtBlanksWithQuoting) {
    // A blank or a quote at the very start closes an empty first token, so "'12' '34'" has its
    // numbers at index 1 and 2, where "12 34" has them at 0 and 1. Later runs of blanks and
    // trailing blanks add nothing. By the same rule "''" gives two tokens: the empty one before
    // the quote and the empty one inside it.
    const std::vector<DecodeCase> cases = {
        {"two numbers", "12 34", '\'', {"12", "34"}},
        {"leading blanks give one empty first token, repeats none", "  12   34  ", '\'', {"", "12", "34"}},
        {"quoted blanks belong to the token; '' is an empty token", "x 'a b' ''", '\'', {"x", "a b", ""}},
        {"a leading quote gives an empty first token", "'12' '34'", '\'', {"", "12", "34"}},
        {"a quote ends the token before it", "ab'cd'ef", '\'', {"ab", "cd", "ef"}},
        {"an unclosed quote keeps the rest, blanks included", "a 'b c d", '\'', {"a", "b c d"}},
        {"only an empty quoted pair", "''", '\'', {"", ""}},
        {"tabs are not blanks", "a\tb c", '\'', {"a\tb", "c"}},
        {"the quote character is the one given", "x \"a b\" 'c d'", '"', {"x", "a b", "'c", "d'"}},
        {"one blank", " ", '\'', {""}},
        {"null text", nullptr, '\'', {}},
        {"empty text", "", '\'', {}},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.reason);
        const decodeVELKString decoded(c.text, c.quote);
        EXPECT_EQ(tokensOf(decoded), c.tokens);
        EXPECT_EQ(decoded.quote, c.quote);
        EXPECT_EQ(decoded.buffer == nullptr, c.text == nullptr || c.text[0] == '\0');
        const std::size_t length = c.text != nullptr ? std::string(c.text).size() : 0;
        for (int i = 0; i < 32; ++i) {
            const char* token = decoded.tokens[i];
            if (i < decoded.count) {
                // Stricter than the check for messages: even an empty token must point into the
                // buffer. The shared empty text is only for slots past `count`.
                EXPECT_TRUE(token >= decoded.buffer && token <= decoded.buffer + length) << i;
            } else {
                EXPECT_EQ(token, velkEmptyText) << i;
            }
        }
    }
}

std::string words(int count) {
    std::string text;
    // The first word gets no blank before it, since a leading blank would add an empty token and
    // move every word up by one.
    for (int i = 1; i <= count; ++i) text += (i > 1 ? " w" : "w") + std::to_string(i);
    return text;
}

TEST(DecodeVelkString, HoldsAtMostThirtyTwoTokens) {
    // The string from words() is gone after this statement. The tokens can still be read below
    // because they point into the decoder's own buffer.
    const decodeVELKString exactly(words(32).c_str(), '\'');
    EXPECT_EQ(exactly.count, 32);
    EXPECT_STREQ(exactly.tokens[31], "w32");

    // The 33rd word is dropped, and the last token stays "w32". This differs from ParentMessage,
    // whose last part takes in the rest of the text.
    const decodeVELKString over(words(33).c_str(), '\'');
    EXPECT_EQ(over.count, 32);
    EXPECT_STREQ(over.tokens[31], "w32");

    // The empty tokens of closed quotes count towards the limit too.
    std::string quotes = "x";
    // Without a limit this would give 41 tokens: "x" and one empty token for each of the 40 pairs.
    for (int i = 0; i < 40; ++i) quotes += " ''";
    const decodeVELKString empties(quotes.c_str(), '\'');
    EXPECT_EQ(empties.count, 32);
}

}  // namespace
