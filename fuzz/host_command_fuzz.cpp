// The panel host's parsers over any text: the command parser (a command read
// back from its own text is the same command), the panel file reader and the
// XI pattern. None may crash, hang or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "panelhost/core/control_pattern.h"
#include "panelhost/core/host_command.h"
#include "panelhost/core/panel_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A script's command is a zero-terminated text: it ends at the first zero byte.
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string text(input.c_str());

    const panelhost::ParsedCommand parsed = panelhost::parseHostCommand(text);
    check(parsed.command.has_value() != !parsed.error.empty());
    if (parsed.command) {
        const panelhost::ParsedCommand again = panelhost::parseHostCommand(panelhost::formatHostCommand(*parsed.command));
        check(again.command.has_value());
        check(*again.command == *parsed.command);
    }
    check(!panelhost::quotedForMessage(input, 64).empty());

    const panelhost::PanelFileContent panel = panelhost::parsePanelFile(input);
    for (const auto& control : panel.controls) check(!control.name.empty());

    // Pattern and name: the text split at its first newline.
    const size_t split = input.find('\n');
    const std::string_view whole(input);
    const std::string_view pattern = whole.substr(0, split);
    const std::string_view name = split == std::string_view::npos ? std::string_view() : whole.substr(split + 1);
    static_cast<void>(panelhost::controlMatches(pattern, name));
    // A name without wildcards, as its own pattern, always matches itself.
    if (name.find_first_of("*?") == std::string_view::npos) check(panelhost::controlMatches(name, name));
    return 0;
}
