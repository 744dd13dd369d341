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
struct TimerCommand {  // ET: with a period above 0 starts or restarts, else stops
    int32_t id = 0;
    std::optional<int32_t> period;
};
struct AllStopCommand {};  // AS: the script is going

// The commands with texts, over the type of their texts: std::string in the
// records parseHostCommand gives, std::string_view in the views into the
// command text that parseHostCommandView gives.
template <typename Text>
struct BasicInfoWriteCommand {  // IW
    int32_t device = 0;
    Text value;
    int32_t slot = 0;
    bool flag = false;
};
template <typename Text>
struct BasicTextPutCommand {  // TP
    Text property, value, panel, control;
};
template <typename Text>
struct BasicTextGetCommand {  // TG
    Text panel, control, property;
};
template <typename Text>
struct BasicPanelShowCommand {  // PS
    Text panel, file;
    std::optional<Text> extra;
};
template <typename Text>
struct BasicStateSetCommand {  // CS
    Text panel, state;
};
template <typename Text>
struct BasicInstanceLookupCommand {  // SD
    Text name;
};
template <typename Text>
struct BasicControlListCommand {  // XI
    Text panel, pattern;
};

template <typename Text>
using BasicHostCommand =
    std::variant<InfoRegisterCommand, InfoPollCommand, InfoUnregisterCommand, BasicInfoWriteCommand<Text>,
                 TimerCommand, BasicTextPutCommand<Text>, BasicTextGetCommand<Text>, BasicPanelShowCommand<Text>,
                 BasicStateSetCommand<Text>, BasicInstanceLookupCommand<Text>, BasicControlListCommand<Text>,
                 AllStopCommand>;

using InfoWriteCommand = BasicInfoWriteCommand<std::string>;
using TextPutCommand = BasicTextPutCommand<std::string>;
using TextGetCommand = BasicTextGetCommand<std::string>;
using PanelShowCommand = BasicPanelShowCommand<std::string>;
using StateSetCommand = BasicStateSetCommand<std::string>;
using InstanceLookupCommand = BasicInstanceLookupCommand<std::string>;
using ControlListCommand = BasicControlListCommand<std::string>;
using HostCommand = BasicHostCommand<std::string>;

// The views: valid only as long as the text they were parsed from.
using InfoWriteView = BasicInfoWriteCommand<std::string_view>;
using TextPutView = BasicTextPutCommand<std::string_view>;
using TextGetView = BasicTextGetCommand<std::string_view>;
using PanelShowView = BasicPanelShowCommand<std::string_view>;
using StateSetView = BasicStateSetCommand<std::string_view>;
using InstanceLookupView = BasicInstanceLookupCommand<std::string_view>;
using ControlListView = BasicControlListCommand<std::string_view>;
using HostCommandView = BasicHostCommand<std::string_view>;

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

struct ParsedCommandView {
    std::optional<HostCommandView> command;  // set when the text is well formed
    std::string error;                       // otherwise why not
};

// Parses one command text. Never throws for any input (only std::bad_alloc).
ParsedCommand parseHostCommand(std::string_view text);

// The same, into views of `text`: the host's path for every command a
// script sends, which allocates nothing for a well-formed command.
ParsedCommandView parseHostCommandView(std::string_view text);

// The command as text again, in the form the channel sends it (for messages
// and tests; parseHostCommand(formatHostCommand(c)) gives c back whenever the
// texts in c hold no quote where the grammar forbids one).
std::string formatHostCommand(const HostCommand& command);
std::string formatHostCommand(const HostCommandView& command);

// A text for a message: in double quotes, with control characters and
// characters above 126 written as \n, \r, \t or \xHH, and cut after
// `maxChars` characters with "..." so that no message grows without bound.
std::string quotedForMessage(std::string_view text, size_t maxChars = 200);

}  // namespace panelhost

#endif
