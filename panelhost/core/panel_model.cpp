#include "panelhost/core/panel_model.h"

namespace panelhost {

struct PanelModel::State {
    std::string panelsDir;
};

PanelModel::PanelModel(std::string panelsDir) : state_(new State{std::move(panelsDir)}) {}
PanelModel::~PanelModel() = default;
void PanelModel::setWarningSink(WarningSink) {}
bool PanelModel::show(const std::string&, const std::string&) { return false; }
bool PanelModel::isShown(const std::string&) const { return false; }
std::string PanelModel::shownFile(const std::string&) const { return std::string(); }
std::vector<std::string> PanelModel::panelIds() const { return {}; }
std::optional<std::string> PanelModel::property(const std::string&, const std::string&,
                                                const std::string&) const {
    return std::nullopt;
}
std::vector<PanelModel::Property> PanelModel::properties(const std::string&, const std::string&) const {
    return {};
}
void PanelModel::setProperty(const std::string&, const std::string&, const std::string&, const std::string&) {}
std::vector<std::string> PanelModel::controls(const std::string&) const { return {}; }
std::vector<std::string> PanelModel::matching(const std::string&, const std::string&) const { return {}; }
std::string PanelModel::render(const std::string&) const { return std::string(); }
void PanelModel::addObserver(PanelObserver&) {}
void PanelModel::removeObserver(PanelObserver&) {}

}  // namespace panelhost
