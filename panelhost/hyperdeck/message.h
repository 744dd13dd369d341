// The deck protocol's messages: a first line, then for some a block of
// "key: value" lines up to a blank line.
//
//   response   "NNN text"                 "200 ok"
//              "NNN text:" + lines        "208 transport info:" CR LF "status: record" CR LF ... CR LF
//   command    "name"                     "transport info"
//              "name: k1: v1 k2: v2"      "slot info: slot id: 1" (one line)
//              "name:" + lines            "record:" CR LF "name: take 1" CR LF CR LF
//
// Reading (block_reader.h) turns lines into Blocks; this file reads a Block
// as a command or a response and formats both for the wire, with CR LF line
// ends, each message one string so that it goes out in one write.
//
// Plain C++17, no system calls (the panel host's driver on Windows uses it).
#ifndef PANELHOST_HYPERDECK_MESSAGE_H
#define PANELHOST_HYPERDECK_MESSAGE_H

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace panelhost {
namespace deckwire {

struct Parameter {
    std::string key;    // may hold blanks: "slot id", "display timecode"
    std::string value;  // may hold blanks and colons: "00:01:02:03"
    bool operator==(const Parameter& other) const { return key == other.key && value == other.value; }
};
using Parameters = std::vector<Parameter>;

// The value of the first parameter with this key, or null.
const std::string* findParameter(const Parameters& parameters, std::string_view key);

// One "key: value" line: split at its first colon, blanks at the ends of key
// and value dropped. Null for a line without a colon or with an empty key.
std::optional<Parameter> parseParameterLine(std::string_view line);

// One message as it came off the wire, not yet read as command or response.
struct Block {
    std::string head;           // the first line, blanks at both ends dropped
    bool multiLine = false;     // parameter lines followed it, up to a blank line
    Parameters parameters;      // those lines, in order (none for a one-line message)
    bool operator==(const Block& other) const {
        return head == other.head && multiLine == other.multiLine && parameters == other.parameters;
    }
};

// ---- Commands --------------------------------------------------------------

// The parameter keys each command may carry. Splitting the one-line form
// needs them: "slot info: slot id: 1" cannot be cut into keys and values by
// its blanks or colons alone, because keys hold blanks and values colons.
using CommandTable = std::map<std::string, std::vector<std::string>, std::less<>>;
// The commands a deck of protocol 1.11 knows, with their keys.
const CommandTable& standardCommands();

struct Command {
    std::string name;           // "transport info"
    Parameters parameters;
    bool multiLine = false;     // it came as "name:" and parameter lines
    bool operator==(const Command& other) const {
        return name == other.name && parameters == other.parameters && multiLine == other.multiLine;
    }
};

enum class CommandError {
    none,
    empty,             // no name
    unknownCommand,    // a name the table does not hold
    unknownParameter,  // a key the command does not take (`detail` names it)
    malformed,         // one-line parameters that do not start with a key
};

struct ParsedCommand {
    Command command;            // the name is set whenever there is one
    CommandError error = CommandError::none;
    std::string detail;         // the offending key or text
};

// Reads a Block as a command. The one-line form is split where a known key
// of the command, followed by ':', starts a word: "slot info: slot id: 1"
// gives {"slot id", "1"}; a value runs to the next known key and is trimmed,
// so "record: name: take 1" names the clip "take 1". A word ending in ':' that
// is no known key is an unknown parameter (which keeps "name: a b: c" from
// silently becoming a clip named "a b: c"). A value that itself holds a
// known key followed by ": " cannot be sent in the one-line form; the
// multi-line form carries anything.
ParsedCommand parseCommand(const Block& block, const CommandTable& table = standardCommands());

// ---- Responses -------------------------------------------------------------

struct Response {
    int code = 0;               // 100 ... 999
    std::string text;           // "transport info", without the ':'
    Parameters parameters;
    bool multiLine = false;     // "NNN text:" with parameter lines
    bool operator==(const Response& other) const {
        return code == other.code && text == other.text && parameters == other.parameters &&
               multiLine == other.multiLine;
    }
};

// Reads a Block as a response: three digits, then a blank and the text (or
// nothing). Anything else is no response.
std::optional<Response> parseResponse(const Block& block);

// ---- Formatting ------------------------------------------------------------
// Every line ends in CR LF. A CR or LF inside a name, key or value would end
// the line early and change the message, so each is written as a blank.

std::string formatResponse(int code, std::string_view text);                              // "200 ok"
std::string formatResponse(int code, std::string_view text, const Parameters& parameters);  // "NNN text:" + lines
std::string formatResponse(const Response& response);

enum class CommandForm { oneLine, multiLine };
std::string formatCommand(std::string_view name);  // "ping"
std::string formatCommand(std::string_view name, const Parameters& parameters,
                          CommandForm form = CommandForm::multiLine);
std::string formatCommand(const Command& command);

}  // namespace deckwire
}  // namespace panelhost

#endif
