// The block reader, row by row: lines into messages, and what it does with
// streams that break the rules. Every row is fed as written and again one
// byte at a time; both must give the same items.
#include "panelhost/hyperdeck/block_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace panelhost {
namespace deckwire {
namespace {

// "head" for a one-line message, "head{k=v,k=v}" for a block; "!error".
std::string describe(const ReadItem& item) {
    if (const ReadError* error = std::get_if<ReadError>(&item)) {
        switch (*error) {
            case ReadError::overlongLine: return "!overlong";
            case ReadError::unterminatedBlock: return "!unterminated";
            case ReadError::tooManyParameters: return "!too many";
        }
    }
    const Block& block = std::get<Block>(item);
    std::string text = block.head;
    if (block.multiLine) {
        text += '{';
        for (std::size_t i = 0; i < block.parameters.size(); ++i) {
            if (i) text += ',';
            text += block.parameters[i].key + "=" + block.parameters[i].value;
        }
        text += '}';
    }
    return text;
}

struct Row {
    const char* reason;
    std::vector<std::string> reads;
    std::vector<std::string> items;
    bool midMessage = false;
};

const Row rows[] = {
    {"a one-line command", {"ping\r\n"}, {"ping"}},
    {"the connection banner, split inside a key and before its blank line",
     {"500 connection info:\r\nprotocol ver", "sion: 1.11\r\nmodel: Test Deck\r\n", "\r\n"},
     {"500 connection info:{protocol version=1.11,model=Test Deck}"}},
    {"a multi-line command as a client sends it, LF only",
     {"record:\nname: take 1\n\n"}, {"record:{name=take 1}"}},
    {"several messages in one read, an asynchronous one between two replies",
     {"200 ok\r\n508 transport info:\r\nstatus: record\r\n\r\n200 ok\r\n"},
     {"200 ok", "508 transport info:{status=record}", "200 ok"}},
    {"a block without its blank line yet is nothing so far",
     {"208 transport info:\r\nstatus: record\r\nspeed: 0\r\n"}, {}, true},
    {"a first line without its line end is nothing so far", {"transport inf"}, {}, true},
    {"the one-line parameter form is one message; splitting it is the command parser's",
     {"slot info: slot id: 1\r\n"}, {"slot info: slot id: 1"}},
    {"an empty last value does not open a block", {"record: name:\r\nping\r\n"}, {"record: name:", "ping"}},
    {"a block with no parameters", {"notify:\r\n\r\n"}, {"notify:{}"}},
    {"values keep their colons and inner blanks; blanks at the ends go",
     {"208 transport info:\r\ndisplay timecode:  00:00:01:00 \r\nvolume name: my  card\r\n\r\n"},
     {"208 transport info:{display timecode=00:00:01:00,volume name=my  card}"}},
    {"list lines keyed by a number", {"206 disk list:\r\nslot id: 1\r\n1: clip one QuickTime 1080i50 00:00:10:00\r\n\r\n"},
     {"206 disk list:{slot id=1,1=clip one QuickTime 1080i50 00:00:10:00}"}},
    {"blank lines, and lines of blanks, between messages are ignored",
     {"\r\n  \r\nping\r\n\t\r\n\r\nstop\r\n"}, {"ping", "stop"}},
    {"blanks around the first line go", {"  transport info \t\r\n"}, {"transport info"}},
    {"a line of blanks ends a block", {"notify:\r\nslot: true\r\n  \r\n"}, {"notify:{slot=true}"}},
    {"a forgotten blank line loses the block, and the next command is read as one",
     {"notify:\r\ntransport: true\r\nping\r\n"}, {"!unterminated", "ping"}},
    {"a block opened before the last was closed reads as its parameters (the command parser refuses them)",
     {"notify:\r\nrecord:\r\nname: x\r\n\r\n"}, {"notify:{record=,name=x}"}},
    {"garbage is read as a first line; judging it is the parser's",
     {"\x01\x02\xff garbage\r\n"}, {"\x01\x02\xff garbage"}},
    {"a colon alone starts no block", {":\r\n"}, {":"}},
};

std::vector<std::string> read(BlockReader& reader, const std::vector<std::string>& reads) {
    std::vector<ReadItem> items;
    for (const std::string& bytes : reads) reader.feed(bytes, items);
    std::vector<std::string> described;
    for (const ReadItem& item : items) described.push_back(describe(item));
    return described;
}

std::vector<std::string> oneByteEach(const std::vector<std::string>& reads) {
    std::vector<std::string> bytes;
    for (const std::string& chunk : reads) {
        for (char c : chunk) bytes.push_back(std::string(1, c));
    }
    return bytes;
}

TEST(DeckBlockReader, ReadsMessages) {
    for (const Row& row : rows) {
        BlockReader whole;
        EXPECT_EQ(read(whole, row.reads), row.items) << row.reason;
        EXPECT_EQ(whole.midMessage(), row.midMessage) << row.reason;
        BlockReader bytewise;
        EXPECT_EQ(read(bytewise, oneByteEach(row.reads)), row.items) << row.reason << " (one byte at a time)";
    }
}

// What a client reads: the response code, not the colon, says whether
// parameters follow, and no response's first line is ever taken for one.
const Row responseRows[] = {
    {"a 508 after a 208 that lost its blank line is its own message",
     {"208 transport info:\r\nstatus: stopped\r\n508 transport info:\r\nstatus: record\r\n\r\n"},
     {"208 transport info:{status=stopped}", "508 transport info:{status=record}"}},
    {"a reply after a notification that lost its blank line", {"502 slot info:\r\nslot id: 1\r\n200 ok\r\n"},
     {"502 slot info:{slot id=1}", "200 ok"}},
    {"a 2xx without its colon still carries parameters",
     {"202 slot info\r\nslot id: 3\r\nstatus: mounted\r\n\r\n"}, {"202 slot info{slot id=3,status=mounted}"}},
    {"200 and 1xx never open a block, colon or not", {"200 ok:\r\n111 remote control disabled:\r\nping\r\n"},
     {"200 ok:", "111 remote control disabled:", "ping"}},
    {"list lines keyed by a number of three digits are parameters",
     {"205 clips info:\r\n100: take.mov 00:00:00:00 00:00:10:00\r\n\r\n"},
     {"205 clips info:{100=take.mov 00:00:00:00 00:00:10:00}"}},
    {"a line that is neither ends the block as before", {"508 transport info:\r\nstatus: play\r\nhello\r\n"},
     {"!unterminated", "hello"}},
};

TEST(DeckBlockReader, ReadsResponsesByTheirCode) {
    for (const Row& row : responseRows) {
        BlockReader whole(Framing::responses);
        EXPECT_EQ(read(whole, row.reads), row.items) << row.reason;
        EXPECT_EQ(whole.midMessage(), row.midMessage) << row.reason;
        BlockReader bytewise(Framing::responses);
        EXPECT_EQ(read(bytewise, oneByteEach(row.reads)), row.items) << row.reason << " (one byte at a time)";
    }
    // Commands are read by the colon: a deck's reader is unchanged.
    BlockReader commands;
    EXPECT_EQ(read(commands, {"notify:\r\n208 x: y\r\n\r\n"}), (std::vector<std::string>{"notify:{208 x=y}"}));
}

// The limits, small enough to reach.
struct LimitRow {
    const char* reason;
    std::string stream;
    std::vector<std::string> items;
};

const LimitRow limitRows[] = {
    {"an overlong first line is one error; the next line is read",
     std::string(40, 'x') + "\r\nping\r\n", {"!overlong", "ping"}},
    {"an overlong line inside a block drops the block up to its blank line",
     "record:\r\nname: " + std::string(40, 'x') + "\r\nother: 1\r\n\r\nping\r\n", {"!overlong", "ping"}},
    {"a block past the parameter limit is dropped up to its blank line",
     "x:\r\na: 1\r\nb: 2\r\nc: 3\r\nd: 4\r\n\r\nping\r\n", {"!too many", "ping"}},
    {"a block at the parameter limit is whole", "x:\r\na: 1\r\nb: 2\r\nc: 3\r\n\r\n", {"x:{a=1,b=2,c=3}"}},
    {"a block being dropped still ends at a line that is no parameter",
     "x:\r\na: 1\r\nb: 2\r\nc: 3\r\nd: 4\r\nping\r\n", {"!too many", "ping"}},
};

TEST(DeckBlockReader, KeepsToItsLimits) {
    for (const LimitRow& row : limitRows) {
        BlockReader whole(16, 3);
        EXPECT_EQ(read(whole, {row.stream}), row.items) << row.reason;
        EXPECT_FALSE(whole.midMessage()) << row.reason;
        BlockReader bytewise(16, 3);
        EXPECT_EQ(read(bytewise, oneByteEach({row.stream})), row.items) << row.reason << " (one byte at a time)";
    }
}

TEST(DeckBlockReader, ResetForgetsAnOpenBlock) {
    BlockReader reader;
    EXPECT_EQ(read(reader, {"208 transport info:\r\nstatus: rec"}), std::vector<std::string>{});
    reader.reset();
    EXPECT_FALSE(reader.midMessage());
    EXPECT_EQ(read(reader, {"ord\r\nping\r\n"}), (std::vector<std::string>{"ord", "ping"}));
}

}  // namespace
}  // namespace deckwire
}  // namespace panelhost
