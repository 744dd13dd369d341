#include "panelhost/core/panel_file.h"

#include <map>
#include <unordered_map>

namespace panelhost {

namespace {

std::string_view trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return std::string_view();
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

}  // namespace

PanelFileContent parsePanelFile(std::string_view text) {
    PanelFileContent content;
    std::map<std::string, size_t, std::less<>> byName;
    // Per control, where each property stands in its list: a file of many
    // properties is read in linear time, not by a search per line.
    std::vector<std::unordered_map<std::string, size_t>> propertyIndex;
    const size_t none = static_cast<size_t>(-1);
    size_t current = none;  // index of the control being read
    size_t lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::string_view body = trimmed(line);
        if (body.empty() || body[0] == '#') continue;
        // Built only for a problem: most lines have none.
        const auto where = [lineNumber] { return "line " + std::to_string(lineNumber) + ": "; };

        static const std::string_view keyword = "control";
        if (body.substr(0, keyword.size()) == keyword &&
            (body.size() == keyword.size() || body[keyword.size()] == ' ' || body[keyword.size()] == '\t')) {
            const std::string_view name = trimmed(body.substr(keyword.size()));
            if (name.empty() || name.find_first_of(" \t") != std::string_view::npos) {
                content.problems.push_back(where() + "a control needs one name without blanks");
                current = none;
                continue;
            }
            const auto known = byName.find(name);
            if (known != byName.end()) {
                content.problems.push_back(where() + "control " + std::string(name) + " listed again (merged)");
                current = known->second;
                continue;
            }
            byName.emplace(std::string(name), content.controls.size());
            current = content.controls.size();
            content.controls.push_back(PanelControlSpec{std::string(name), {}});
            propertyIndex.emplace_back();
            continue;
        }
        const size_t equals = body.find('=');
        if (equals == std::string_view::npos) {
            content.problems.push_back(where() + "neither \"control NAME\" nor \"property = value\"");
            continue;
        }
        if (current == none) {
            content.problems.push_back(where() + "a property outside any control");
            continue;
        }
        const std::string property(trimmed(body.substr(0, equals)));
        if (property.empty()) {
            content.problems.push_back(where() + "a property needs a name before \"=\"");
            continue;
        }
        const std::string value(trimmed(body.substr(equals + 1)));
        PanelControlSpec& control = content.controls[current];
        const auto placed = propertyIndex[current].emplace(property, control.properties.size());
        if (!placed.second) {
            control.properties[placed.first->second].second = value;
            content.problems.push_back(where() + "property " + property + " of control " + control.name +
                                       " listed again (the last value counts)");
        } else {
            control.properties.emplace_back(property, value);
        }
    }
    return content;
}

}  // namespace panelhost
