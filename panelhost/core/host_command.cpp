#include "panelhost/core/host_command.h"

#include <limits>
#include <vector>

namespace panelhost {

namespace {

// An optional "-" and at least one digit, fitting 32 bits; nothing else.
bool parseNumber(std::string_view text, int32_t& out) {
    const bool negative = !text.empty() && text[0] == '-';
    const size_t start = negative ? 1 : 0;
    if (text.size() == start) return false;
    int64_t magnitude = 0;
    for (size_t i = start; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        magnitude = magnitude * 10 + (text[i] - '0');
        if (magnitude > int64_t(std::numeric_limits<int32_t>::max()) + 1) return false;
    }
    const int64_t value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<int32_t>::max()) return false;
    out = static_cast<int32_t>(value);
    return true;
}

// Exactly `count` numbers separated by single blanks.
bool parseNumbers(std::string_view text, size_t count, int32_t* out) {
    for (size_t i = 0; i < count; ++i) {
        const size_t blank = text.find(' ');
        const bool last = i + 1 == count;
        if (last != (blank == std::string_view::npos)) return false;
        if (!parseNumber(text.substr(0, blank), out[i])) return false;
        if (!last) text.remove_prefix(blank + 1);
    }
    return true;
}

// Fields in single quotes separated by single blanks, none holding a quote.
bool parseQuotedFields(std::string_view text, std::vector<std::string>& out) {
    out.clear();
    size_t at = 0;
    for (;;) {
        if (at >= text.size() || text[at] != '\'') return false;
        const size_t close = text.find('\'', at + 1);
        if (close == std::string_view::npos) return false;
        out.emplace_back(text.substr(at + 1, close - at - 1));
        if (close + 1 == text.size()) return true;
        if (text[close + 1] != ' ') return false;
        at = close + 2;
    }
}

ParsedCommand ok(HostCommand command) { return ParsedCommand{std::move(command), std::string()}; }

ParsedCommand malformed(std::string_view usage) {
    return ParsedCommand{std::nullopt, "malformed, expected " + std::string(usage)};
}

ParsedCommand parseRegister(std::string_view rest) {
    static const std::string_view usage = "IR device first last ['ADD']";
    static const std::string_view addSuffix = " 'ADD'";
    InfoRegisterCommand command;
    if (rest.size() > addSuffix.size() && rest.substr(rest.size() - addSuffix.size()) == addSuffix) {
        command.add = true;
        rest.remove_suffix(addSuffix.size());
    }
    int32_t numbers[3];
    if (!parseNumbers(rest, 3, numbers)) return malformed(usage);
    command.device = numbers[0];
    command.first = numbers[1];
    command.last = numbers[2];
    return ok(command);
}

ParsedCommand parseWrite(std::string_view rest) {
    static const std::string_view usage = "IW device 'value' slot flag";
    InfoWriteCommand command;
    const size_t deviceEnd = rest.find(' ');
    if (deviceEnd == std::string_view::npos || !parseNumber(rest.substr(0, deviceEnd), command.device)) {
        return malformed(usage);
    }
    const size_t open = deviceEnd + 1;
    if (open >= rest.size() || rest[open] != '\'') return malformed(usage);
    // From the right: " flag", then " slot", then the closing quote.
    const size_t flagBlank = rest.rfind(' ');
    if (flagBlank == std::string_view::npos || flagBlank <= open) return malformed(usage);
    const std::string_view flag = rest.substr(flagBlank + 1);
    if (flag != "0" && flag != "1") return malformed(usage);
    command.flag = flag == "1";
    const size_t slotBlank = rest.rfind(' ', flagBlank - 1);
    if (slotBlank == std::string_view::npos || slotBlank <= open + 1) return malformed(usage);
    if (!parseNumber(rest.substr(slotBlank + 1, flagBlank - slotBlank - 1), command.slot)) return malformed(usage);
    const size_t close = slotBlank - 1;
    if (rest[close] != '\'') return malformed(usage);
    command.value = std::string(rest.substr(open + 1, close - open - 1));
    return ok(std::move(command));
}

ParsedCommand parseTimer(std::string_view rest) {
    TimerCommand command;
    int32_t numbers[2];
    if (parseNumbers(rest, 1, numbers)) {
        command.id = numbers[0];
    } else if (parseNumbers(rest, 2, numbers)) {
        command.id = numbers[0];
        command.period = numbers[1];
    } else {
        return malformed("ET id [period]");
    }
    return ok(command);
}

ParsedCommand parseTextPut(std::string_view rest) {
    static const std::string_view usage = "TP 'property=value' 'panel' 'control'";
    // From the right: 'control', then 'panel'; property=value is all before.
    const size_t n = rest.size();
    if (n < 2 || rest[n - 1] != '\'') return malformed(usage);
    const size_t controlOpen = rest.rfind('\'', n - 2);
    if (controlOpen == std::string_view::npos || controlOpen < 2 || rest[controlOpen - 1] != ' ' ||
        rest[controlOpen - 2] != '\'') {
        return malformed(usage);
    }
    const size_t panelClose = controlOpen - 2;
    if (panelClose == 0) return malformed(usage);
    const size_t panelOpen = rest.rfind('\'', panelClose - 1);
    if (panelOpen == std::string_view::npos || panelOpen < 2 || rest[panelOpen - 1] != ' ' ||
        rest[panelOpen - 2] != '\'') {
        return malformed(usage);
    }
    const size_t firstClose = panelOpen - 2;
    if (firstClose == 0 || rest[0] != '\'') return malformed(usage);
    const std::string_view assignment = rest.substr(1, firstClose - 1);
    const size_t equals = assignment.find('=');
    if (equals == std::string_view::npos || equals == 0) return malformed(usage);
    TextPutCommand command;
    command.property = std::string(assignment.substr(0, equals));
    command.value = std::string(assignment.substr(equals + 1));
    command.panel = std::string(rest.substr(panelOpen + 1, panelClose - panelOpen - 1));
    command.control = std::string(rest.substr(controlOpen + 1, n - 1 - controlOpen - 1));
    return ok(std::move(command));
}

ParsedCommand parseQuoted(std::string_view verb, std::string_view rest) {
    std::vector<std::string> f;
    const bool fields = parseQuotedFields(rest, f);
    if (verb == "TG") {
        if (!fields || f.size() != 3) return malformed("TG 'panel' 'control' 'property'");
        return ok(TextGetCommand{f[0], f[1], f[2]});
    }
    if (verb == "PS") {
        if (!fields || f.size() < 2 || f.size() > 3) return malformed("PS 'panel' 'file' ['extra']");
        PanelShowCommand command{f[0], f[1], std::nullopt};
        if (f.size() == 3) command.extra = f[2];
        return ok(std::move(command));
    }
    if (verb == "CS") {
        if (!fields || f.size() != 2) return malformed("CS 'panel' 'state'");
        return ok(StateSetCommand{f[0], f[1]});
    }
    if (verb == "SD") {
        if (!fields || f.size() != 1) return malformed("SD 'name'");
        return ok(InstanceLookupCommand{f[0]});
    }
    // XI
    if (!fields || f.size() != 2) return malformed("XI 'panel' 'pattern'");
    return ok(ControlListCommand{f[0], f[1]});
}

}  // namespace

ParsedCommand parseHostCommand(std::string_view text) {
    if (text.empty()) return ParsedCommand{std::nullopt, "empty command"};
    const size_t blank = text.find(' ');
    const std::string_view verb = text.substr(0, blank);
    const bool hasRest = blank != std::string_view::npos;
    const std::string_view rest = hasRest ? text.substr(blank + 1) : std::string_view();

    if (verb == "AS") {
        if (hasRest) return malformed("AS alone");
        return ok(AllStopCommand{});
    }
    const bool known = verb == "IR" || verb == "IP" || verb == "IU" || verb == "IW" || verb == "ET" ||
                       verb == "TP" || verb == "TG" || verb == "PS" || verb == "CS" || verb == "SD" ||
                       verb == "XI";
    if (!known) return ParsedCommand{std::nullopt, "unknown command " + quotedForMessage(verb, 20)};

    if (verb == "IR") return parseRegister(rest);
    if (verb == "IP") {
        int32_t n[3];
        if (!hasRest || !parseNumbers(rest, 3, n)) return malformed("IP device first last");
        return ok(InfoPollCommand{n[0], n[1], n[2]});
    }
    if (verb == "IU") {
        int32_t n[1];
        if (!hasRest || !parseNumbers(rest, 1, n)) return malformed("IU device");
        return ok(InfoUnregisterCommand{n[0]});
    }
    if (verb == "IW") return parseWrite(rest);
    if (verb == "ET") return parseTimer(rest);
    if (verb == "TP") return parseTextPut(rest);
    return parseQuoted(verb, rest);
}

namespace {

std::string quoted(const std::string& text) { return "'" + text + "'"; }

struct Formatter {
    std::string operator()(const InfoRegisterCommand& c) const {
        return "IR " + std::to_string(c.device) + " " + std::to_string(c.first) + " " + std::to_string(c.last) +
               (c.add ? " 'ADD'" : "");
    }
    std::string operator()(const InfoPollCommand& c) const {
        return "IP " + std::to_string(c.device) + " " + std::to_string(c.first) + " " + std::to_string(c.last);
    }
    std::string operator()(const InfoUnregisterCommand& c) const { return "IU " + std::to_string(c.device); }
    std::string operator()(const InfoWriteCommand& c) const {
        return "IW " + std::to_string(c.device) + " " + quoted(c.value) + " " + std::to_string(c.slot) +
               (c.flag ? " 1" : " 0");
    }
    std::string operator()(const TimerCommand& c) const {
        return "ET " + std::to_string(c.id) + (c.period ? " " + std::to_string(*c.period) : std::string());
    }
    std::string operator()(const TextPutCommand& c) const {
        return "TP " + quoted(c.property + "=" + c.value) + " " + quoted(c.panel) + " " + quoted(c.control);
    }
    std::string operator()(const TextGetCommand& c) const {
        return "TG " + quoted(c.panel) + " " + quoted(c.control) + " " + quoted(c.property);
    }
    std::string operator()(const PanelShowCommand& c) const {
        return "PS " + quoted(c.panel) + " " + quoted(c.file) + (c.extra ? " " + quoted(*c.extra) : std::string());
    }
    std::string operator()(const StateSetCommand& c) const {
        return "CS " + quoted(c.panel) + " " + quoted(c.state);
    }
    std::string operator()(const InstanceLookupCommand& c) const { return "SD " + quoted(c.name); }
    std::string operator()(const ControlListCommand& c) const {
        return "XI " + quoted(c.panel) + " " + quoted(c.pattern);
    }
    std::string operator()(const AllStopCommand&) const { return "AS"; }
};

}  // namespace

std::string formatHostCommand(const HostCommand& command) { return std::visit(Formatter{}, command); }

std::string quotedForMessage(std::string_view text, size_t maxChars) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out = "\"";
    const size_t shown = text.size() > maxChars ? maxChars : text.size();
    for (size_t i = 0; i < shown; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (c < 32 || c > 126) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    out += "\"";
    if (shown < text.size()) out += "...";
    return out;
}

bool operator==(const InfoRegisterCommand& a, const InfoRegisterCommand& b) {
    return a.device == b.device && a.first == b.first && a.last == b.last && a.add == b.add;
}
bool operator==(const InfoPollCommand& a, const InfoPollCommand& b) {
    return a.device == b.device && a.first == b.first && a.last == b.last;
}
bool operator==(const InfoUnregisterCommand& a, const InfoUnregisterCommand& b) { return a.device == b.device; }
bool operator==(const InfoWriteCommand& a, const InfoWriteCommand& b) {
    return a.device == b.device && a.value == b.value && a.slot == b.slot && a.flag == b.flag;
}
bool operator==(const TimerCommand& a, const TimerCommand& b) { return a.id == b.id && a.period == b.period; }
bool operator==(const TextPutCommand& a, const TextPutCommand& b) {
    return a.property == b.property && a.value == b.value && a.panel == b.panel && a.control == b.control;
}
bool operator==(const TextGetCommand& a, const TextGetCommand& b) {
    return a.panel == b.panel && a.control == b.control && a.property == b.property;
}
bool operator==(const PanelShowCommand& a, const PanelShowCommand& b) {
    return a.panel == b.panel && a.file == b.file && a.extra == b.extra;
}
bool operator==(const StateSetCommand& a, const StateSetCommand& b) {
    return a.panel == b.panel && a.state == b.state;
}
bool operator==(const InstanceLookupCommand& a, const InstanceLookupCommand& b) { return a.name == b.name; }
bool operator==(const ControlListCommand& a, const ControlListCommand& b) {
    return a.panel == b.panel && a.pattern == b.pattern;
}
bool operator==(const AllStopCommand&, const AllStopCommand&) { return true; }

}  // namespace panelhost
