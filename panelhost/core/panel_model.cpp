#include "panelhost/core/panel_model.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "panelhost/core/bounded_file.h"
#include "panelhost/core/control_pattern.h"
#include "panelhost/core/host_command.h"
#include "panelhost/core/observer_list.h"
#include "panelhost/core/panel_file.h"

namespace panelhost {

namespace fs = std::filesystem;

namespace {

struct PropertyState {
    std::string name;
    std::string value;
};

struct ControlState {
    std::string name;
    bool listed = false;  // in the panel file
    std::vector<PropertyState> properties;
    std::set<std::string> listedProperties;
};

struct PanelState {
    std::string file;  // as the script named it
    bool shown = false;
    bool warnedNotShown = false;
    std::vector<ControlState> controls;
    std::map<std::string, size_t> byName;
};

// The path components of `file`, "\" read as "/"; false when one is "..".
bool components(const std::string& file, std::vector<std::string>& out) {
    out.clear();
    std::string part;
    for (size_t i = 0; i <= file.size(); ++i) {
        const char c = i < file.size() ? file[i] : '/';
        if (c == '/' || c == '\\') {
            if (part == "..") return false;
            if (!part.empty() && part != ".") out.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    return true;
}

}  // namespace

struct PanelModel::State {
    std::string panelsDir;
    WarningSink sink;
    ObserverList<PanelObserver> observers;
    std::vector<std::string> order;  // panel ids, first used first
    std::map<std::string, PanelState> panels;

    void warn(const std::string& message) const {
        if (sink) sink(message);
    }

    PanelState& panel(const std::string& id) {
        auto found = panels.find(id);
        if (found != panels.end()) return found->second;
        order.push_back(id);
        return panels[id];
    }

    const PanelState* find(const std::string& id) const {
        const auto found = panels.find(id);
        return found == panels.end() ? nullptr : &found->second;
    }

    // The panel file for `file`: the path as given inside the panels folder,
    // then with its leading folders dropped one by one. When none can be
    // read, what kept an existing one from it (not a regular file, too
    // large, unreadable) is warned about: "not found" alone would mislead.
    bool locate(const std::string& file, std::string& content) const {
        std::vector<std::string> parts;
        if (!components(file, parts)) return false;
        std::vector<std::string> problems;
        for (size_t skip = 0; skip < parts.size(); ++skip) {
            fs::path path(panelsDir);
            for (size_t i = skip; i < parts.size(); ++i) path /= parts[i];
            FileText read = readBoundedFile(path.string(), kPanelFileLimit, "panel file");
            if (read) {
                content = std::move(read.text);
                return true;
            }
            if (read.problem != FileProblem::missing) problems.push_back(read.message);
        }
        for (const std::string& problem : problems) warn(problem);
        return false;
    }
};

PanelModel::PanelModel(std::string panelsDir) : state_(new State) { state_->panelsDir = std::move(panelsDir); }

PanelModel::~PanelModel() = default;

void PanelModel::setWarningSink(WarningSink sink) { state_->sink = std::move(sink); }

bool PanelModel::show(const std::string& panelId, const std::string& file) {
    std::string text;
    if (!state_->locate(file, text)) return false;
    const PanelFileContent content = parsePanelFile(text);
    for (const std::string& problem : content.problems) {
        state_->warn("panel file " + quotedForMessage(file) + ", " + problem);
    }
    PanelState fresh;
    fresh.file = file;
    fresh.shown = true;
    for (const PanelControlSpec& spec : content.controls) {
        ControlState control;
        control.name = spec.name;
        control.listed = true;
        for (const auto& property : spec.properties) {
            control.properties.push_back(PropertyState{property.first, property.second});
            control.listedProperties.insert(property.first);
        }
        fresh.byName[spec.name] = fresh.controls.size();
        fresh.controls.push_back(std::move(control));
    }
    state_->panel(panelId) = std::move(fresh);
    state_->observers.notify([&](PanelObserver& observer) { observer.onPanelShown(panelId, file); });
    return true;
}

bool PanelModel::isShown(const std::string& panelId) const {
    const PanelState* panel = state_->find(panelId);
    return panel != nullptr && panel->shown;
}

std::string PanelModel::shownFile(const std::string& panelId) const {
    const PanelState* panel = state_->find(panelId);
    return panel == nullptr ? std::string() : panel->file;
}

std::vector<std::string> PanelModel::panelIds() const { return state_->order; }

std::optional<std::string> PanelModel::property(const std::string& panelId, const std::string& control,
                                                const std::string& property) const {
    const PanelState* panel = state_->find(panelId);
    if (panel == nullptr) return std::nullopt;
    const auto found = panel->byName.find(control);
    if (found == panel->byName.end()) return std::nullopt;
    for (const PropertyState& p : panel->controls[found->second].properties) {
        if (p.name == property) return p.value;
    }
    return std::nullopt;
}

std::vector<PanelModel::Property> PanelModel::properties(const std::string& panelId,
                                                         const std::string& control) const {
    std::vector<Property> all;
    const PanelState* panel = state_->find(panelId);
    if (panel == nullptr) return all;
    const auto found = panel->byName.find(control);
    if (found == panel->byName.end()) return all;
    for (const PropertyState& p : panel->controls[found->second].properties) all.emplace_back(p.name, p.value);
    return all;
}

void PanelModel::setProperty(const std::string& panelId, const std::string& control, const std::string& property,
                             const std::string& value) {
    PanelState& panel = state_->panel(panelId);
    if (!panel.shown && !panel.warnedNotShown) {
        panel.warnedNotShown = true;
        state_->warn("panel " + quotedForMessage(panelId) + " is not shown; its properties are kept all the same");
    }
    auto found = panel.byName.find(control);
    if (found == panel.byName.end()) {
        if (panel.shown) {
            state_->warn("control " + quotedForMessage(control) + " is not in panel file " +
                         quotedForMessage(panel.file) + "; kept all the same");
        }
        found = panel.byName.emplace(control, panel.controls.size()).first;
        panel.controls.push_back(ControlState{control, false, {}, {}});
    }
    ControlState& target = panel.controls[found->second];
    auto existing = std::find_if(target.properties.begin(), target.properties.end(),
                                 [&](const PropertyState& p) { return p.name == property; });
    if (existing == target.properties.end()) {
        if (panel.shown && target.listed) {
            state_->warn("property " + quotedForMessage(property) + " of control " + quotedForMessage(control) +
                         " is not in panel file " + quotedForMessage(panel.file) + "; kept all the same");
        }
        target.properties.push_back(PropertyState{property, value});
    } else {
        existing->value = value;
    }
    state_->observers.notify(
        [&](PanelObserver& observer) { observer.onPropertyChanged(panelId, control, property, value); });
}

std::vector<std::string> PanelModel::controls(const std::string& panelId) const {
    std::vector<std::string> names;
    const PanelState* panel = state_->find(panelId);
    if (panel == nullptr) return names;
    for (const ControlState& control : panel->controls) names.push_back(control.name);
    return names;
}

std::vector<std::string> PanelModel::matching(const std::string& panelId, const std::string& pattern) const {
    std::vector<std::string> names = controls(panelId);
    names.erase(std::remove_if(names.begin(), names.end(),
                               [&](const std::string& name) { return !controlMatches(pattern, name); }),
                names.end());
    return names;
}

std::string PanelModel::render(const std::string& panelId) const {
    const PanelState* panel = state_->find(panelId);
    std::string out = "panel " + panelId;
    if (panel == nullptr || !panel->shown) {
        out += " (not shown)\n";
    } else {
        out += " (" + panel->file + ")\n";
    }
    if (panel == nullptr) return out;
    size_t width = 0;
    for (const ControlState& control : panel->controls) width = std::max(width, control.name.size());
    for (const ControlState& control : panel->controls) {
        out += "  " + control.name + std::string(width - control.name.size(), ' ');
        for (const PropertyState& p : control.properties) out += "  " + p.name + "=" + quotedForMessage(p.value);
        out += "\n";
    }
    return out;
}

void PanelModel::addObserver(PanelObserver& observer) { state_->observers.add(observer); }

void PanelModel::removeObserver(PanelObserver& observer) { state_->observers.remove(observer); }

}  // namespace panelhost
