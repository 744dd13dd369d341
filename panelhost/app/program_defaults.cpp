/*
 * Turns the command line into the plug-in path, facility folder and picture file a run needs, and
 * checks the facility for real decks. What stands in the way is written to context.err. The two
 * path functions then return an empty string and the other two false, so callers test results
 * instead of catching the exceptions handled here.
 */
#include <filesystem>

#include "panelhost/app/modes.h"
#include "panelhost/app/plugin_location.h"
#include "panelhost/core/host.h"
#include "panelhost/core/plugin_library.h"
#include "panelhost/facility/composite_instances.h"
#include "panelhost/facility/facility_error.h"
#include "panelhost/facility/facility_folder.h"
#include "panelhost/facility/recorder_factory.h"
#include "panelhost/scenario/timeline_picture_file.h"
#include "panelhost/session/scratch_facility.h"

namespace panelhost::app {

std::string pluginFor(const CommandLine& line, const ProgramContext& context) {
    std::string path;
    try {
        path = locatePlugin(line.plugin, context.programPath, context.builtPlugin);
        // Opened once now, so that a library that is no plug-in is said in
        // one line before any run starts, not after its banner.
        const PluginLibrary probe(path);
    } catch (const PluginNotFound& error) {
        context.err << "panelhost: " << error.what() << '\n';
        return "";
    } catch (const HostError& error) {
        context.err << "panelhost: " << error.what() << '\n';
        return "";
    }
    // The probe ended with the try block; the caller gets only the path.
    return path;
}

std::string facilityFor(const CommandLine& line, const ProgramContext& context) {
    std::string dir = line.facility;
    try {
        // Only an empty option starts the search; a given folder and a found one then pass the
        // same check.
        if (dir.empty()) dir = locateDefaultFacility(context.programPath, exampleFacilityDir());
        session::checkFacilityFolder(dir);
    } catch (const session::FacilitySetupError& error) {
        context.err << "panelhost: " << error.what() << '\n';
        return "";
    } catch (const FacilityNotFound& error) {
        context.err << "panelhost: " << error.what() << '\n';
        return "";
    }
    return dir;
}

bool pictureFileFor(const CommandLine& line, const ProgramContext& context,
                    std::unique_ptr<scenario::PictureFile>& file) {
    // No --timeline counts as success and leaves file untouched, so callers test the pointer
    // before drawing.
    if (line.timeline.empty()) return true;
    try {
        file = std::make_unique<scenario::PictureFile>(line.timeline);
    } catch (const scenario::PictureFileError& error) {
        context.err << "panelhost: " << error.what() << '\n';
        return false;
    }
    return true;
}

bool noRealDecks(const std::string& dir, const ProgramContext& context) {
    try {
        for (const CompositeInstance& composite : readCompositeInstances(dir).composites) {
            if (composite.recorderKind != kDeckRecorder) continue;
            context.err << "panelhost: a real deck runs only in panelhost run: the recorder instance \""
                        << composite.hyperdeck << "\" of the facility " << dir << " is the deck at \""
                        << composite.recorderAddress << "\" (recorder=\"" << kDeckRecorder << "\")\n";
            // The first real deck ends the scan, as one is enough to refuse the facility.
            return false;
        }
    } catch (const FacilityError&) {
        // The run itself says what is wrong with the folder.
    }
    // Also reached when the instances could not be read: true means that no real deck was found,
    // not that the folder is sound.
    return true;
}

}  // namespace panelhost::app
