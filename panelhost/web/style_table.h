// How the web page draws what the automatic names by name: the colour of
// each statesheet (alarm_ok green, alarm_alarm red, TQ_Studio_OFF grey) and
// the symbol of each pixmap (the tick on the active disk), read from a small
// table in the facility folder, so that a facility with statesheets of its
// own colours them without a change to the program:
//
//   # panels/panel_styles.txt
//   statesheet alarm_ok      #2e7d32  OK
//   statesheet TQ_Studio_OFF #9e9e9e  Off
//   pixmap     /images/tick.png  ✓  active
//
// One entry a line: the kind, the name (no blanks), a colour (#rgb or
// #rrggbb) or a symbol (a few characters, no blanks), and a label (the
// rest, optional). Blank lines and lines starting with # are skipped. A
// line that cannot be read is skipped and noted, with its number. The names
// the automatic itself writes have built-in styles (builtIn()), which the
// table only overrides, so a facility without it still sees every alarm in
// its colour; a name neither knows is shown by its name in a neutral colour.
//
// Threads: read once on the host's thread; immutable afterwards.
#ifndef PANELHOST_WEB_STYLE_TABLE_H
#define PANELHOST_WEB_STYLE_TABLE_H

#include <map>
#include <string>
#include <vector>

namespace panelhost::web {

inline constexpr const char* kStyleTableFile = "panels/panel_styles.txt";

class StyleTable {
public:
    struct Style {
        std::string look;   // a statesheet's colour, a pixmap's symbol
        std::string label;  // "" when the line gave none
    };

    // The styles of the names the automatic writes.
    static StyleTable builtIn();
    // The built-in styles with DIR/panels/panel_styles.txt over them; never
    // throws (problems become notes).
    static StyleTable read(const std::string& facilityDir);
    // The table of `text`, as read from a file called `source` (for notes).
    static StyleTable parse(const std::string& text, const std::string& source);

    const std::map<std::string, Style>& statesheets() const { return statesheets_; }
    const std::map<std::string, Style>& pixmaps() const { return pixmaps_; }
    // What the user should know, one line each: lines skipped.
    const std::vector<std::string>& notes() const { return notes_; }

    // {"statesheets":{NAME:{"colour":..,"label":..}},"pixmaps":{NAME:{"symbol":..,"label":..}}}
    std::string json() const;

private:
    std::map<std::string, Style> statesheets_;
    std::map<std::string, Style> pixmaps_;
    std::vector<std::string> notes_;
};

}  // namespace panelhost::web

#endif
