#include <filesystem>

#include "panelhost/app/modes.h"
#include "panelhost/app/plugin_location.h"
#include "panelhost/facility/facility_folder.h"
#include "panelhost/scenario/scratch_facility.h"

namespace panelhost::app {

std::string pluginFor(const CommandLine& line, const ProgramContext& context) {
    try {
        return locatePlugin(line.plugin, context.programPath, context.builtPlugin);
    } catch (const PluginNotFound& error) {
        context.err << "panelhost: " << error.what() << '\n';
        return "";
    }
}

std::string facilityFor(const CommandLine& line, const ProgramContext& context) {
    const std::string dir = line.facility.empty() ? exampleFacilityDir() : line.facility;
    try {
        scenario::checkFacilityFolder(dir);
    } catch (const scenario::FacilitySetupError& error) {
        context.err << "panelhost: " << error.what() << '\n';
        return "";
    }
    return dir;
}

}  // namespace panelhost::app
