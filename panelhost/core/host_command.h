// The command texts a script sends to the host, parsed into records.
//
// Standalone (the standard library only), so that the fuzz target can
// compile it by path without the rest of the host.
//
// Grammar. A two-letter verb, then fields separated by single blanks.
// Numbers are signed decimal that fit 32 bits (an optional "-" and digits,
// nothing else). Texts stand between single quotes and are not escaped, so
// the parser takes the fields whose ends are known first:
//   IR device first last ['ADD']     IP device first last      IU device
//   IW device 'value' slot flag      the value lies between the first quote
//                                    after the device and the last quote
//                                    before slot and flag (0 or 1)
//   ET id [period]
//   TP 'property=value' 'panel' 'control'
//                                    panel and control are the last two
//                                    quoted fields; property=value is all
//                                    before them, split at its first "="
//   TG 'panel' 'control' 'property'  PS 'panel' 'file' ['extra']
//   CS 'panel' 'state'               SD 'name'      XI 'panel' 'pattern'
//   AS
// In the fields other than the IW value and the TP property=value a quote
// cannot occur. Slot ranges are checked by the host, not here. Any other verb
// is unknown. The verbs, with how each reads and writes its fields, are one
// table in host_command.cpp, which must name every alternative of HostCommand.
//
// Threads: pure functions, safe anywhere.
#ifndef PANELHOST_CORE_HOST_COMMAND_H
#define PANELHOST_CORE_HOST_COMMAND_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace panelhost {

struct InfoRegisterCommand {  // IR
    int32_t device = 0, first = 0, last = 0;
    bool add = false;
};
struct InfoPollCommand {  // IP
    int32_t device = 0, first = 0, last = 0;
};
struct InfoUnregisterCommand {  // IU
    int32_t device = 0;
};
struct InfoWriteCommand {  // IW
    int32_t device = 0;
    std::string value;
    int32_t slot = 0;
    bool flag = false;
};
struct TimerCommand {  // ET: with a period above 0 starts or restarts, else stops
    int32_t id = 0;
    std::optional<int32_t> period;
};
struct TextPutCommand {  // TP
    std::string property, value, panel, control;
};
struct TextGetCommand {  // TG
    std::string panel, control, property;
};
struct PanelShowCommand {  // PS
    std::string panel, file;
    std::optional<std::string> extra;
};
struct StateSetCommand {  // CS
    std::string panel, state;
};
struct InstanceLookupCommand {  // SD
    std::string name;
};
struct ControlListCommand {  // XI
    std::string panel, pattern;
};
struct AllStopCommand {};  // AS: the script is going

using HostCommand =
    std::variant<InfoRegisterCommand, InfoPollCommand, InfoUnregisterCommand, InfoWriteCommand, TimerCommand,
                 TextPutCommand, TextGetCommand, PanelShowCommand, StateSetCommand, InstanceLookupCommand,
                 ControlListCommand, AllStopCommand>;

bool operator==(const InfoRegisterCommand& a, const InfoRegisterCommand& b);
bool operator==(const InfoPollCommand& a, const InfoPollCommand& b);
bool operator==(const InfoUnregisterCommand& a, const InfoUnregisterCommand& b);
bool operator==(const InfoWriteCommand& a, const InfoWriteCommand& b);
bool operator==(const TimerCommand& a, const TimerCommand& b);
bool operator==(const TextPutCommand& a, const TextPutCommand& b);
bool operator==(const TextGetCommand& a, const TextGetCommand& b);
bool operator==(const PanelShowCommand& a, const PanelShowCommand& b);
bool operator==(const StateSetCommand& a, const StateSetCommand& b);
bool operator==(const InstanceLookupCommand& a, const InstanceLookupCommand& b);
bool operator==(const ControlListCommand& a, const ControlListCommand& b);
bool operator==(const AllStopCommand& a, const AllStopCommand& b);

struct ParsedCommand {
    std::optional<HostCommand> command;  // set when the text is well formed
    std::string error;                   // otherwise why not, e.g. "unknown command IX"
};

// Parses one command text. Never throws for any input (only std::bad_alloc).
ParsedCommand parseHostCommand(std::string_view text);

// The command as text again, in the form the channel sends it (for messages
// and tests; parseHostCommand(formatHostCommand(c)) gives c back whenever the
// texts in c hold no quote where the grammar forbids one).
std::string formatHostCommand(const HostCommand& command);

// A text for a message: in double quotes, with control characters and
// characters above 126 written as \n, \r, \t or \xHH, and cut after
// `maxChars` characters with "..." so that no message grows without bound.
std::string quotedForMessage(std::string_view text, size_t maxChars = 200);

}  // namespace panelhost

#endif
