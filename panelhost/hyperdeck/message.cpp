/*
 * Translates between Blocks and commands or responses, and writes both as wire text. parseCommand
 * looks the name up in the table, then either checks a multi-line block's keys against the entry
 * or has splitOneLine cut the text by them. parseResponse needs no table. The formatters share
 * appendField and appendParameterLines, which keep line ends out of the fields and close each
 * block.
 */
#include "panelhost/hyperdeck/message.h"

#include <algorithm>

namespace panelhost {
namespace deckwire {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

// A line end inside a field would split the message; it goes out as a blank.
void appendField(std::string& out, std::string_view field) {
    // Each character is replaced singly, so a CR LF inside a field becomes two blanks.
    for (char c : field) out.push_back(c == '\r' || c == '\n' ? ' ' : c);
}

void appendParameterLines(std::string& out, const Parameters& parameters) {
    for (const Parameter& parameter : parameters) {
        appendField(out, parameter.key);
        out += ": ";
        appendField(out, parameter.value);
        out += "\r\n";
    }
    // The blank line that ends the block, written even when there are no parameters; without it a
    // reader would go on waiting.
    out += "\r\n";
}

// Where `key` followed by ':' starts at `at` as a word of its own.
bool keyStartsAt(std::string_view text, std::size_t at, std::string_view key) {
    // Without this test the key "name" would match inside "rename: x".
    if (at > 0 && !isBlank(text[at - 1])) return false;
    if (text.compare(at, key.size(), key) != 0) return false;
    std::size_t colon = at + key.size();
    if (colon >= text.size() || text[colon] != ':') return false;
    // The colon must end its word too, so "timecode:01" is no hit for "timecode".
    return colon + 1 == text.size() || isBlank(text[colon + 1]);
}

// The first word in `text` that ends in ':' (a key we did not expect), or "".
std::string_view keyLikeWord(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && isBlank(text[at])) ++at;
        std::size_t end = at;
        while (end < text.size() && !isBlank(text[end])) ++end;
        // Only a word's last character counts: "00:01:02:03" passes as a value, while "a b: c"
        // gives "b".
        if (end > at && text[end - 1] == ':') return text.substr(at, end - at - 1);
        at = end;
    }
    return {};
}

// What splitOneLine hands back: the pairs, or an error with the key or text it concerns.
struct Split {
    Parameters parameters;
    CommandError error = CommandError::none;
    std::string detail;
};

// "k1: v1 k2: v2" with the keys the command takes.
Split splitOneLine(std::string_view text, const std::vector<std::string>& keys) {
    // Longest first, so that a key that begins another ("timeline" and
    // "timeline in") never takes the longer one's place.
    std::vector<std::string_view> ordered(keys.begin(), keys.end());
    std::sort(ordered.begin(), ordered.end(),
              [](std::string_view a, std::string_view b) { return a.size() > b.size(); });

    // One key found in the text: `start` is where the value before it must end, `valueStart` the
    // place just after its colon.
    struct Hit {
        std::size_t start;
        std::size_t valueStart;
        std::string_view key;
    };
    std::vector<Hit> hits;
    // In "slot id: 1 video format: x", "slot id" is found at 0 with its value from 8. `at` moves
    // to the colon at 7 and the loop goes on from 8, finding "video format" at 11. The first value
    // is the text from 8 up to 11, trimmed to "1".
    for (std::size_t at = 0; at < text.size(); ++at) {
        for (std::string_view key : ordered) {
            if (keyStartsAt(text, at, key)) {
                hits.push_back(Hit{at, at + key.size() + 1, key});
                at += key.size();  // past the key; the loop steps over the colon
                break;
            }
        }
    }

    Split split;
    // Without hits this is the whole text. For "record", "take 1" is malformed, while "nme: take
    // 1" is an unknown parameter "nme". Empty text passes and gives no parameters.
    std::string_view before = trim(text.substr(0, hits.empty() ? text.size() : hits.front().start));
    if (!before.empty()) {
        std::string_view word = keyLikeWord(before);
        split.error = word.empty() ? CommandError::malformed : CommandError::unknownParameter;
        split.detail = std::string(word.empty() ? before : word);
        return split;
    }
    for (std::size_t i = 0; i < hits.size(); ++i) {
        std::size_t end = i + 1 < hits.size() ? hits[i + 1].start : text.size();
        std::string_view value = trim(text.substr(hits[i].valueStart, end - hits[i].valueStart));
        // The value reaches to the next known key, so an unknown one lies inside it: with "clip
        // id" known, "clip id: 1 foo: 2" has the value "1 foo: 2" and is refused for "foo".
        std::string_view stray = keyLikeWord(value);
        if (!stray.empty()) {
            split.error = CommandError::unknownParameter;
            split.detail = std::string(stray);
            return split;
        }
        split.parameters.push_back(Parameter{std::string(hits[i].key), std::string(value)});
    }
    return split;
}

}  // namespace

// The pointer reaches into `parameters`, so it holds only while that vector lives and is not
// changed. Keys must match exactly, case included.
const std::string* findParameter(const Parameters& parameters, std::string_view key) {
    for (const Parameter& parameter : parameters) {
        if (parameter.key == key) return &parameter.value;
    }
    return nullptr;
}

std::optional<Parameter> parseParameterLine(std::string_view line) {
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string_view key = trim(line.substr(0, colon));
    if (key.empty()) return std::nullopt;
    // Later colons stay in the value: "timecode: 00:01:02:03" keeps all three. When the colon is
    // the last character, substr starts at the very end, which is allowed and gives an empty
    // value.
    return Parameter{std::string(key), std::string(trim(line.substr(colon + 1)))};
}

const CommandTable& standardCommands() {
    // Built once, on the first call; the reference stays valid until the program ends.
    static const CommandTable table = {
        {"help", {}},
        {"commands", {}},
        {"device info", {}},
        {"disk list", {"slot id"}},
        {"quit", {}},
        {"ping", {}},
        {"preview", {"enable"}},
        {"play", {"speed", "loop", "single clip"}},
        {"record", {"name"}},
        {"record spill", {"slot id"}},
        {"stop", {}},
        {"clips count", {}},
        {"clips get", {"clip id", "count", "version"}},
        {"clips clear", {}},
        {"transport info", {}},
        {"slot info", {"slot id"}},
        {"slot select", {"slot id", "video format"}},
        {"notify",
         {"remote", "transport", "slot", "configuration", "dropped frames", "display timecode",
          "timeline position", "playrange", "cache", "dynamic range"}},
        {"goto", {"clip id", "clip", "timeline", "timecode", "slot id"}},
        {"jog", {"timecode"}},
        {"shuttle", {"speed"}},
        {"remote", {"enable", "override"}},
        {"configuration",
         {"video input", "audio input", "file format", "audio codec", "timecode input", "timecode output",
          "timecode preset", "audio input channels", "record trigger", "record prefix", "append timestamp"}},
        {"uptime", {}},
        {"watchdog", {"period"}},
    };
    return table;
}

ParsedCommand parseCommand(const Block& block, const CommandTable& table) {
    ParsedCommand parsed;
    std::string_view head = trim(block.head);
    std::size_t colon = head.find(':');
    // Without a colon, substr takes the whole head, so "stop" is all name; "slot info: slot id: 1"
    // gives "slot info". A head that begins with a colon gives an empty name.
    parsed.command.name = std::string(trim(head.substr(0, colon)));
    parsed.command.multiLine = block.multiLine;
    if (parsed.command.name.empty()) {
        parsed.error = CommandError::empty;
        return parsed;
    }
    auto known = table.find(parsed.command.name);
    if (known == table.end()) {
        parsed.error = CommandError::unknownCommand;
        return parsed;
    }
    const std::vector<std::string>& keys = known->second;

    // These lines were split at their colons when they were read, so just the keys are checked; a
    // value may even hold text that looks like a key.
    if (block.multiLine) {
        for (const Parameter& parameter : block.parameters) {
            if (std::find(keys.begin(), keys.end(), parameter.key) == keys.end()) {
                parsed.error = CommandError::unknownParameter;
                parsed.detail = parameter.key;
                return parsed;
            }
        }
        // Copied only once every key has passed, so a refused block leaves the command without
        // parameters.
        parsed.command.parameters = block.parameters;
        return parsed;
    }
    if (colon == std::string_view::npos) return parsed;
    Split split = splitOneLine(trim(head.substr(colon + 1)), keys);
    parsed.error = split.error;
    parsed.detail = std::move(split.detail);
    // After an error these are the pairs read before the bad one, so a caller must look at `error`
    // before using them.
    parsed.command.parameters = std::move(split.parameters);
    return parsed;
}

std::optional<Response> parseResponse(const Block& block) {
    std::string_view head = trim(block.head);
    // The length is tested first, so that begin() + 3 stays within the head.
    if (head.size() < 3 || !std::all_of(head.begin(), head.begin() + 3, [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    if (head.size() > 3 && head[3] != ' ') return std::nullopt;  // "2000", "200ok"
    Response response;
    response.code = (head[0] - '0') * 100 + (head[1] - '0') * 10 + (head[2] - '0');
    // Three digits can still be too small: "042 x" gives 42 and is no response.
    if (response.code < 100) return std::nullopt;
    std::string_view text = trim(head.substr(3));
    // Drops just the colon that opened the block. A one-line "200 a: b:" keeps its last colon as
    // text.
    if (block.multiLine && !text.empty() && text.back() == ':') text.remove_suffix(1);
    response.text = std::string(trim(text));
    response.parameters = block.parameters;
    response.multiLine = block.multiLine;
    return response;
}

std::string formatResponse(int code, std::string_view text) {
    std::string out = std::to_string(code);
    out += ' ';
    appendField(out, text);
    out += "\r\n";
    return out;
}

std::string formatResponse(int code, std::string_view text, const Parameters& parameters) {
    std::string out = std::to_string(code);
    out += ' ';
    appendField(out, text);
    out += ":\r\n";
    appendParameterLines(out, parameters);
    return out;
}

std::string formatResponse(const Response& response) {
    // `multiLine` alone decides: a one-line response is written without its parameters.
    return response.multiLine ? formatResponse(response.code, response.text, response.parameters)
                              : formatResponse(response.code, response.text);
}

std::string formatCommand(std::string_view name) {
    std::string out;
    appendField(out, name);
    out += "\r\n";
    return out;
}

std::string formatCommand(std::string_view name, const Parameters& parameters, CommandForm form) {
    // "name:" alone would open a block that no blank line closes.
    if (form == CommandForm::oneLine && parameters.empty()) return formatCommand(name);
    std::string out;
    appendField(out, name);
    out += ':';
    if (form == CommandForm::multiLine) {
        out += "\r\n";
        appendParameterLines(out, parameters);
        return out;
    }
    // The form splitOneLine reads: "slot info" with {"slot id", "1"} becomes "slot info: slot id:
    // 1". No blank line follows, since the message ends with its line.
    for (const Parameter& parameter : parameters) {
        out += ' ';
        appendField(out, parameter.key);
        out += ": ";
        appendField(out, parameter.value);
    }
    out += "\r\n";
    return out;
}

std::string formatCommand(const Command& command) {
    // A multi-line command without parameters goes on to the call below and is written as "name:"
    // and a blank line, so it reads back as multi-line.
    if (command.parameters.empty() && !command.multiLine) return formatCommand(command.name);
    return formatCommand(command.name, command.parameters,
                         command.multiLine ? CommandForm::multiLine : CommandForm::oneLine);
}

}  // namespace deckwire
}  // namespace panelhost
