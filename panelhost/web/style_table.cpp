#include "panelhost/web/style_table.h"

#include <fstream>
#include <sstream>

#include "panelhost/web/json_text.h"

namespace panelhost::web {

namespace {

// A table is a few dozen lines; anything much larger is no table of ours.
constexpr std::streamsize kLargestTable = 64 * 1024;
constexpr size_t kLongestSymbol = 8;

bool isColour(const std::string& text) {
    if (text.size() != 4 && text.size() != 7) return false;
    if (text[0] != '#') return false;
    for (size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    }
    return true;
}

std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

StyleTable StyleTable::builtIn() {
    // The names the automatic itself writes, in the page's colours: green
    // for OK, red for an alarm, grey for off (panel.css has the same).
    StyleTable table;
    table.statesheets_ = {
        {"alarm_ok", Style{"#1a7f37", "OK"}},
        {"alarm_alarm", Style{"#cf222e", "Alarm"}},
        {"TQ_Studio_OFF", Style{"#8c959f", "Off"}},
    };
    table.pixmaps_ = {
        {"/images/tick.png", Style{"\xe2\x9c\x93", "active disk"}},
        {"/images/cross.png", Style{"\xe2\x9c\x97", "not active"}},
    };
    return table;
}

StyleTable StyleTable::read(const std::string& facilityDir) {
    StyleTable table = builtIn();
    const std::string path = facilityDir + "/" + kStyleTableFile;
    std::ifstream file(path, std::ios::binary);
    if (!file) return table;  // the built-in styles alone: nothing to say
    std::string text(static_cast<size_t>(kLargestTable) + 1, '\0');
    file.read(&text[0], kLargestTable + 1);
    text.resize(static_cast<size_t>(file.gcount()));
    if (text.size() > static_cast<size_t>(kLargestTable)) {
        table.notes_.push_back(path + " is larger than " + std::to_string(kLargestTable / 1024) +
                               " KiB, so it is no style table: the built-in styles are used");
        return table;
    }
    const StyleTable own = parse(text, path);
    for (const auto& entry : own.statesheets_) table.statesheets_[entry.first] = entry.second;
    for (const auto& entry : own.pixmaps_) table.pixmaps_[entry.first] = entry.second;
    table.notes_ = own.notes_;
    return table;
}

StyleTable StyleTable::parse(const std::string& text, const std::string& source) {
    StyleTable table;
    std::istringstream lines(text);
    std::string raw;
    int number = 0;
    while (std::getline(lines, raw)) {
        ++number;
        const std::string line = trimmed(raw);
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string kind, name, look;
        words >> kind >> name >> look;
        std::string label;
        std::getline(words, label);
        label = trimmed(label);
        const std::string where = source + ":" + std::to_string(number) + ": ";
        if (kind != "statesheet" && kind != "pixmap") {
            table.notes_.push_back(where + "a line is \"statesheet NAME COLOUR [LABEL]\" or \"pixmap NAME SYMBOL "
                                           "[LABEL]\"; skipped");
            continue;
        }
        if (look.empty()) {
            table.notes_.push_back(where + kind + " " + name + " needs a " +
                                   (kind == "statesheet" ? "colour" : "symbol") + "; skipped");
            continue;
        }
        if (kind == "statesheet" && !isColour(look)) {
            table.notes_.push_back(where + "the colour of " + name + " is #rgb or #rrggbb, not " + look +
                                   "; skipped");
            continue;
        }
        if (kind == "pixmap" && look.size() > kLongestSymbol) {
            table.notes_.push_back(where + "the symbol of " + name + " is at most " +
                                   std::to_string(kLongestSymbol) + " bytes; skipped");
            continue;
        }
        (kind == "statesheet" ? table.statesheets_ : table.pixmaps_)[name] = Style{look, label};
    }
    return table;
}

std::string StyleTable::json() const {
    JsonWriter json;
    json.beginObject();
    json.key("statesheets").beginObject();
    for (const auto& entry : statesheets_) {
        json.key(entry.first).beginObject();
        json.key("colour").value(entry.second.look).key("label").value(entry.second.label);
        json.endObject();
    }
    json.endObject();
    json.key("pixmaps").beginObject();
    for (const auto& entry : pixmaps_) {
        json.key(entry.first).beginObject();
        json.key("symbol").value(entry.second.look).key("label").value(entry.second.label);
        json.endObject();
    }
    json.endObject();
    json.endObject();
    return json.text();
}

}  // namespace panelhost::web
