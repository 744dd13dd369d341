// The panels a script shows: for each panel identifier ("1" is the
// automatic's), the panel file it shows and the properties of its controls.
// Observers hear of every change, so that front ends (the program's console,
// a web page later) can follow the panel.
//
// A panel file lives in the facility's panels folder; its format is
// described in panel_file.h. A property set on a control or property the
// file does not list is still stored (nothing a script says is lost) and is
// reported once through the warning sink.
//
// Threads: single-threaded, on the host's thread. Observers are called
// synchronously from setProperty/show; they may add or remove observers from
// inside the call (observer_list.h).
#ifndef PANELHOST_CORE_PANEL_MODEL_H
#define PANELHOST_CORE_PANEL_MODEL_H

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace panelhost {

class PanelObserver {
public:
    virtual ~PanelObserver() = default;
    // A property of a control took a value (also when the value is the one it had).
    virtual void onPropertyChanged(const std::string& panel, const std::string& control,
                                   const std::string& property, const std::string& value) = 0;
    // A panel file was (re)loaded under `panel`; every property then has the
    // file's initial value. `file` is the path the script asked for.
    virtual void onPanelShown(const std::string& panel, const std::string& file) {
        (void)panel;
        (void)file;
    }
};

class PanelModel {
public:
    using Property = std::pair<std::string, std::string>;  // name, value
    using WarningSink = std::function<void(const std::string& message)>;

    // `panelsDir`: the folder panel files are looked up in.
    explicit PanelModel(std::string panelsDir);
    ~PanelModel();
    PanelModel(const PanelModel&) = delete;
    PanelModel& operator=(const PanelModel&) = delete;

    // Where problems go (unlisted controls and properties, malformed panel
    // file lines). Without a sink they are dropped.
    void setWarningSink(WarningSink sink);

    // PS: loads `file` afresh under `panelId`, replacing whatever the panel
    // held. `file` is relative to the panels folder; a folder prefix in front
    // (the script's panel path, "panels/status.velk_ui") is dropped part by
    // part until a file is found, so such paths resolve in the panels folder
    // too. Paths that climb out ("..") never resolve. False, and the panel
    // unchanged, when no file is found or it cannot be read.
    bool show(const std::string& panelId, const std::string& file);
    bool isShown(const std::string& panelId) const;
    std::string shownFile(const std::string& panelId) const;  // as the script named it; "" if none
    std::vector<std::string> panelIds() const;                 // in the order first used

    // TG: the value of one property; nullopt when the control or property is unknown.
    std::optional<std::string> property(std::string_view panelId, std::string_view control,
                                        std::string_view property) const;
    // Every property of a control, in file order (then in the order first set).
    std::vector<Property> properties(const std::string& panelId, const std::string& control) const;
    // TP: sets one property and tells the observers. Stored even when the
    // panel, control or property is unknown (warned once per name). Setting
    // a property that exists allocates nothing once its value has had room.
    void setProperty(std::string_view panelId, std::string_view control, std::string_view property,
                     std::string_view value);

    // Control names in file order, then those first set by scripts.
    std::vector<std::string> controls(const std::string& panelId) const;
    // XI: the controls whose names match `pattern` (control_pattern.h), in the order of controls().
    std::vector<std::string> matching(const std::string& panelId, const std::string& pattern) const;

    // A readable text of the panel: its file, then one line per control with its properties.
    std::string render(const std::string& panelId) const;

    // Not owned; must outlive the model or be removed first.
    void addObserver(PanelObserver& observer);
    void removeObserver(PanelObserver& observer);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace panelhost

#endif
