// Commands and responses read from Blocks and formatted for the wire, row
// by row; and every formatted message reads back as what was formatted.
#include "panelhost/hyperdeck/message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "panelhost/hyperdeck/block_reader.h"

namespace panelhost {
namespace deckwire {
namespace {

// The one Block that `wire` holds.
Block blockOf(const std::string& wire) {
    BlockReader reader;
    std::vector<ReadItem> items;
    reader.feed(wire, items);
    if (items.size() != 1 || !std::holds_alternative<Block>(items[0])) {
        ADD_FAILURE() << "not one message: " << wire;
        return Block();
    }
    return std::get<Block>(items[0]);
}

struct CommandRow {
    const char* reason;
    std::string wire;
    std::string name;
    Parameters parameters;
    CommandError error = CommandError::none;
    std::string detail = "";
};

const CommandRow commandRows[] = {
    {"a bare command", "ping\r\n", "ping", {}},
    {"a name with a blank", "transport info\r\n", "transport info", {}},
    {"a key with a blank, one line", "slot info: slot id: 1\r\n", "slot info", {{"slot id", "1"}}},
    {"four keys on one line",
     "notify: transport: true slot: true remote: false configuration: true\r\n", "notify",
     {{"transport", "true"}, {"slot", "true"}, {"remote", "false"}, {"configuration", "true"}}},
    {"keys with blanks among plain ones, in the order sent",
     "notify: display timecode: true transport: false dropped frames: true\r\n", "notify",
     {{"display timecode", "true"}, {"transport", "false"}, {"dropped frames", "true"}}},
    {"a value with blanks runs to the end", "record: name: take 1 of 2\r\n", "record", {{"name", "take 1 of 2"}}},
    {"a value with colons", "goto: timecode: 00:00:05:00\r\n", "goto", {{"timecode", "00:00:05:00"}}},
    {"a key that begins another is not mistaken for it", "goto: clip id: 3\r\n", "goto", {{"clip id", "3"}}},
    {"the shorter key on its own", "goto: clip: +1\r\n", "goto", {{"clip", "+1"}}},
    {"an empty last value", "record: name:\r\n", "record", {{"name", ""}}},
    {"extra blanks around keys and values", "slot info:   slot id:   2  \r\n", "slot info", {{"slot id", "2"}}},
    {"the multi-line form", "record:\r\nname: take 1\r\n\r\n", "record", {{"name", "take 1"}}},
    {"the multi-line form, keys with blanks", "notify:\r\ndisplay timecode: true\r\nslot: false\r\n\r\n", "notify",
     {{"display timecode", "true"}, {"slot", "false"}}},
    {"the multi-line form with nothing in it", "notify:\r\n\r\n", "notify", {}},
    {"a key the command does not take, one line", "record: title: x\r\n", "record", {}, CommandError::unknownParameter,
     "title"},
    {"a key-like word inside a value is not swallowed into it", "record: name: a b: c\r\n", "record", {},
     CommandError::unknownParameter, "b"},
    {"a key that only ends like a known one", "slot info: id: 1\r\n", "slot info", {}, CommandError::unknownParameter,
     "id"},
    {"a key the command does not take, multi-line", "record:\r\ntitle: x\r\n\r\n", "record", {},
     CommandError::unknownParameter, "title"},
    {"a value with no key", "slot info: 1\r\n", "slot info", {}, CommandError::malformed, "1"},
    {"a command nobody knows", "frobnicate\r\n", "frobnicate", {}, CommandError::unknownCommand},
    {"an unknown command with parameters is not split", "frob: a: 1\r\n", "frob", {}, CommandError::unknownCommand},
    {"names are matched exactly", "Transport Info\r\n", "Transport Info", {}, CommandError::unknownCommand},
    {"no name", ": x\r\n", "", {}, CommandError::empty},
};

TEST(DeckCommandParse, ReadsBothForms) {
    for (const CommandRow& row : commandRows) {
        ParsedCommand parsed = parseCommand(blockOf(row.wire));
        EXPECT_EQ(parsed.command.name, row.name) << row.reason;
        EXPECT_EQ(parsed.error, row.error) << row.reason;
        EXPECT_EQ(parsed.detail, row.detail) << row.reason;
        if (row.error == CommandError::none) {
            EXPECT_EQ(parsed.command.parameters, row.parameters) << row.reason;
        }
    }
}

TEST(DeckCommandParse, TakesATableOfItsOwn) {
    CommandTable table = {{"record", {"name", "append"}}};
    ParsedCommand parsed = parseCommand(blockOf("record: name: x append: true\r\n"), table);
    EXPECT_EQ(parsed.error, CommandError::none);
    EXPECT_EQ(parsed.command.parameters, (Parameters{{"name", "x"}, {"append", "true"}}));
    EXPECT_EQ(parseCommand(blockOf("ping\r\n"), table).error, CommandError::unknownCommand)
        << "only the commands the table holds";
}

struct ResponseRow {
    const char* reason;
    std::string wire;
    bool isResponse;
    int code = 0;
    std::string text = "";
    Parameters parameters = {};
};

const ResponseRow responseRows[] = {
    {"the plain success", "200 ok\r\n", true, 200, "ok"},
    {"an error with a blank in its text", "120 connection rejected\r\n", true, 120, "connection rejected"},
    {"with parameters", "202 slot info:\r\nslot id: 1\r\nrecording time: 3600\r\n\r\n", true, 202, "slot info",
     {{"slot id", "1"}, {"recording time", "3600"}}},
    {"a code alone", "213\r\n", true, 213, ""},
    {"two digits", "20 ok\r\n", false},
    {"four digits", "2000 ok\r\n", false},
    {"no blank after the code", "200ok\r\n", false},
    {"a command is no response", "transport info\r\n", false},
    {"below 100", "099 x\r\n", false},
};

TEST(DeckResponseParse, ReadsCodeTextAndParameters) {
    for (const ResponseRow& row : responseRows) {
        std::optional<Response> response = parseResponse(blockOf(row.wire));
        ASSERT_EQ(response.has_value(), row.isResponse) << row.reason;
        if (!response) continue;
        EXPECT_EQ(response->code, row.code) << row.reason;
        EXPECT_EQ(response->text, row.text) << row.reason;
        EXPECT_EQ(response->parameters, row.parameters) << row.reason;
    }
}

TEST(DeckWireFormat, WritesExactBytes) {
    struct Row {
        const char* reason;
        std::string formatted;
        std::string wire;
    };
    const Row rows[] = {
        {"a plain response", formatResponse(200, "ok"), "200 ok\r\n"},
        {"a response with parameters ends in a blank line",
         formatResponse(202, "slot info", {{"slot id", "1"}, {"status", "mounted"}}),
         "202 slot info:\r\nslot id: 1\r\nstatus: mounted\r\n\r\n"},
        {"a response whose parameters are all left out is still a block", formatResponse(209, "notify", Parameters{}),
         "209 notify:\r\n\r\n"},
        {"a bare command", formatCommand("transport info"), "transport info\r\n"},
        {"the multi-line command form", formatCommand("record", {{"name", "take 1"}}),
         "record:\r\nname: take 1\r\n\r\n"},
        {"the one-line command form", formatCommand("slot info", {{"slot id", "2"}}, CommandForm::oneLine),
         "slot info: slot id: 2\r\n"},
        {"the one-line form with no parameters is the bare command",
         formatCommand("notify", Parameters{}, CommandForm::oneLine), "notify\r\n"},
        {"line ends inside a value cannot add a line",
         formatCommand("record", {{"name", "a\r\nstop\nb"}}), "record:\r\nname: a  stop b\r\n\r\n"},
        {"nor inside a response's text", formatResponse(100, "syntax\r\nerror"), "100 syntax  error\r\n"},
    };
    for (const Row& row : rows) EXPECT_EQ(row.formatted, row.wire) << row.reason;
}

TEST(DeckWireFormat, ReadsBackAsFormatted) {
    const Command commands[] = {
        {"ping", {}, false},
        {"record", {{"name", "take 1"}}, true},
        {"record", {{"name", "take 1"}}, false},
        {"notify", {{"display timecode", "true"}, {"transport", "true"}}, false},
        {"goto", {{"timecode", "00:00:05:00"}}, false},
        {"notify", {}, true},
    };
    for (const Command& command : commands) {
        ParsedCommand parsed = parseCommand(blockOf(formatCommand(command)));
        EXPECT_EQ(parsed.error, CommandError::none) << formatCommand(command);
        EXPECT_EQ(parsed.command, command) << formatCommand(command);
    }
    const Response responses[] = {
        {200, "ok", {}, false},
        {508, "transport info", {{"status", "record"}, {"display timecode", "00:00:01:00"}}, true},
        {500, "connection info", {{"protocol version", "1.11"}, {"model", "Test Deck"}}, true},
    };
    for (const Response& response : responses) {
        EXPECT_EQ(parseResponse(blockOf(formatResponse(response))), response) << formatResponse(response);
    }
}

}  // namespace
}  // namespace deckwire
}  // namespace panelhost
