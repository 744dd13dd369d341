/*
 * Remembers the last value per script, panel, control and property to tell a repeated write from a
 * change.
 */
#include "panelhost/app/quiet_panel.h"

namespace panelhost::app {

void QuietPanel::onPanelChanged(ScriptId id, const std::string& panel, const std::string& control,
                                const std::string& property, const std::string& value) {
    const auto [last, first] = shown_.try_emplace(std::make_tuple(id, panel, control, property), value);
    // try_emplace has already stored a first value, so comparing alone would take it for a repeat.
    const bool changed = first || last->second != value;
    last->second = value;
    if (changed || everyWrite_) next_.onPanelChanged(id, panel, control, property, value);
}

}  // namespace panelhost::app
