// The panel file format of this host (panels/*.velk_ui), a small text:
//
//   # a comment (a line whose first non-blank character is "#")
//   control HD_Transport
//     text =
//     statesheet = hd_idle
//   control logger
//     text = Status 0 => ready
//
// "control NAME" starts a control (NAME is the rest of the line, without
// surrounding blanks, and holds no blank). Each following line
// "property = value" (indented or not) gives one property of that control
// and its initial value: the property name is the text before the first
// "=", the value everything after it, both without surrounding blanks, so
// "text =" is an empty value. Blank lines are skipped; line ends may be LF
// or CR LF. Anything else is a problem: the line is skipped and named (with
// its number) in `problems`, the rest of the file still counts.
//
// Threads: pure function, safe anywhere.
#ifndef PANELHOST_CORE_PANEL_FILE_H
#define PANELHOST_CORE_PANEL_FILE_H

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace panelhost {

struct PanelControlSpec {
    std::string name;
    std::vector<std::pair<std::string, std::string>> properties;  // name, initial value, in file order
};

struct PanelFileContent {
    std::vector<PanelControlSpec> controls;  // in file order; a repeated control is merged into its first block
    std::vector<std::string> problems;       // "line N: WHAT"
};

PanelFileContent parsePanelFile(std::string_view text);

}  // namespace panelhost

#endif
