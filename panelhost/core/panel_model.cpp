#include "panelhost/core/panel_model.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <map>

#include "panelhost/core/bounded_file.h"
#include "panelhost/core/control_pattern.h"
#include "panelhost/core/host_command.h"
#include "panelhost/core/name_index.h"
#include "panelhost/core/observer_list.h"
#include "panelhost/core/panel_file.h"
#include "panelhost/core/text_assign.h"

namespace panelhost {

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kNone = UINT32_MAX;

// A panel's properties lie in one list for all its controls, each control's
// linked in the order they came, and its controls are found by a name index
// over their own names: a panel costs its names and values and a few words
// each, and setting a property finds it without building a text.
struct PropertyState {
    std::string name;
    std::string value;
    uint32_t next = kNone;  // the control's next property
};

struct ControlState {
    std::string name;
    uint32_t first = kNone;  // its properties, in order
    uint32_t last = kNone;
    bool listed = false;  // in the panel file
};

struct PanelState {
    std::string file;  // as the script named it
    bool shown = false;
    bool warnedNotShown = false;
    std::vector<ControlState> controls;
    std::vector<PropertyState> properties;
    NameIndex byName;  // of controls

    uint32_t findControl(std::string_view name) const {
        return byName.find(name, [this](uint32_t i) -> std::string_view { return controls[i].name; });
    }

    uint32_t addControl(std::string_view name, bool listed) {
        const uint32_t index = static_cast<uint32_t>(controls.size());
        controls.push_back(ControlState{std::string(name), kNone, kNone, listed});
        byName.add(index, [this](uint32_t i) -> std::string_view { return controls[i].name; });
        return index;
    }

    uint32_t findProperty(const ControlState& control, std::string_view name) const {
        for (uint32_t p = control.first; p != kNone; p = properties[p].next) {
            if (properties[p].name == name) return p;
        }
        return kNone;
    }

    uint32_t addProperty(uint32_t control, std::string_view name, std::string_view value) {
        const uint32_t index = static_cast<uint32_t>(properties.size());
        properties.push_back(PropertyState{std::string(name), std::string(value), kNone});
        ControlState& owner = controls[control];
        if (owner.last == kNone) {
            owner.first = index;
        } else {
            properties[owner.last].next = index;
        }
        owner.last = index;
        return index;
    }

    // Calls `visit(property)` for each property of the control, in order.
    template <typename Visit>
    void eachProperty(const ControlState& control, Visit&& visit) const {
        for (uint32_t p = control.first; p != kNone; p = properties[p].next) visit(properties[p]);
    }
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
    // What every setProperty reads first, together at the front.

    // The panel last found, with its id kept here: a script writes to its
    // one panel again and again. Panels are never removed, so the entry
    // stays where it is.
    mutable PanelState* lastPanel = nullptr;
    mutable std::string lastId;
    ObserverList<PanelObserver> observers;
    size_t telling = 0;
    // What the observers are told of a change: copies, so that an observer
    // that changes the panel meanwhile cannot pull the texts from under the
    // others, in places kept from change to change so that telling allocates
    // nothing: `told` for a change, `toldInside` for those made from inside
    // observers (one per depth).
    struct Change {
        std::string panel, control, property, value;
    };
    Change told;

    std::deque<Change> toldInside;
    std::string panelsDir;
    WarningSink sink;
    std::vector<std::string> order;  // panel ids, first used first
    std::map<std::string, PanelState, std::less<>> panels;

    void warn(const std::string& message) const {
        if (sink) sink(message);
    }

    PanelState& panel(std::string_view id) {
        if (PanelState* known = find(id)) return *known;
        order.emplace_back(id);
        PanelState& made = panels.emplace(std::string(id), PanelState()).first->second;
        assignText(lastId, id);
        lastPanel = &made;
        return made;
    }

    PanelState* find(std::string_view id) const {
        if (lastPanel != nullptr && lastId == id) return lastPanel;
        const auto found = panels.find(id);
        if (found == panels.end()) return nullptr;
        assignText(lastId, id);
        lastPanel = const_cast<PanelState*>(&found->second);
        return lastPanel;
    }

    void tellChange(std::string_view panelId, std::string_view control, std::string_view property,
                    std::string_view value) {
        if (observers.empty()) return;
        if (telling > 0 && toldInside.size() < telling) toldInside.emplace_back();
        Change& change = telling == 0 ? told : toldInside[telling - 1];
        assignText(change.panel, panelId);
        assignText(change.control, control);
        assignText(change.property, property);
        assignText(change.value, value);
        struct Depth {
            size_t& telling;
            explicit Depth(size_t& t) : telling(t) { ++telling; }
            ~Depth() { --telling; }
        } depth(telling);
        observers.notify([&](PanelObserver& observer) {
            observer.onPropertyChanged(change.panel, change.control, change.property, change.value);
        });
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
    size_t propertyCount = 0;
    for (const PanelControlSpec& spec : content.controls) propertyCount += spec.properties.size();
    fresh.controls.reserve(content.controls.size());
    fresh.properties.reserve(propertyCount);
    for (const PanelControlSpec& spec : content.controls) {
        const uint32_t control = fresh.addControl(spec.name, true);
        for (const auto& property : spec.properties) fresh.addProperty(control, property.first, property.second);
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

std::optional<std::string> PanelModel::property(std::string_view panelId, std::string_view control,
                                                std::string_view property) const {
    const PanelState* panel = state_->find(panelId);
    if (panel == nullptr) return std::nullopt;
    const uint32_t found = panel->findControl(control);
    if (found == NameIndex::kAbsent) return std::nullopt;
    const uint32_t p = panel->findProperty(panel->controls[found], property);
    if (p == kNone) return std::nullopt;
    return panel->properties[p].value;
}

std::vector<PanelModel::Property> PanelModel::properties(const std::string& panelId,
                                                         const std::string& control) const {
    std::vector<Property> all;
    const PanelState* panel = state_->find(panelId);
    if (panel == nullptr) return all;
    const uint32_t found = panel->findControl(control);
    if (found == NameIndex::kAbsent) return all;
    panel->eachProperty(panel->controls[found], [&](const PropertyState& p) { all.emplace_back(p.name, p.value); });
    return all;
}

void PanelModel::setProperty(std::string_view panelId, std::string_view control, std::string_view property,
                             std::string_view value) {
    PanelState& panel = state_->panel(panelId);
    if (!panel.shown && !panel.warnedNotShown) {
        panel.warnedNotShown = true;
        state_->warn("panel " + quotedForMessage(panelId) + " is not shown; its properties are kept all the same");
    }
    uint32_t target = panel.findControl(control);
    if (target == NameIndex::kAbsent) {
        if (panel.shown) {
            state_->warn("control " + quotedForMessage(control) + " is not in panel file " +
                         quotedForMessage(panel.file) + "; kept all the same");
        }
        target = panel.addControl(control, false);
    }
    const uint32_t existing = panel.findProperty(panel.controls[target], property);
    if (existing == kNone) {
        if (panel.shown && panel.controls[target].listed) {
            state_->warn("property " + quotedForMessage(property) + " of control " + quotedForMessage(control) +
                         " is not in panel file " + quotedForMessage(panel.file) + "; kept all the same");
        }
        panel.addProperty(target, property, value);
    } else {
        assignText(panel.properties[existing].value, value);
    }
    state_->tellChange(panelId, control, property, value);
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
        panel->eachProperty(control, [&](const PropertyState& p) {
            out += "  " + p.name + "=" + quotedForMessage(p.value);
        });
        out += "\n";
    }
    return out;
}

void PanelModel::addObserver(PanelObserver& observer) { state_->observers.add(observer); }

void PanelModel::removeObserver(PanelObserver& observer) { state_->observers.remove(observer); }

}  // namespace panelhost
