#include "panelhost/core/host_command.h"

namespace panelhost {

ParsedCommand parseHostCommand(std::string_view) { return ParsedCommand{std::nullopt, "not parsed yet"}; }
std::string formatHostCommand(const HostCommand&) { return std::string(); }
std::string quotedForMessage(std::string_view text, size_t) { return "\"" + std::string(text) + "\""; }

}  // namespace panelhost
