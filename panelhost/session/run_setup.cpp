/*
 * Readies the facility folder, then opens the run's session on it; FacilitySetupError from the
 * first stage and any std::exception from the second leave as SetupError. Files and texts are in
 * the scratch copy before the session is made, and dir_ carries the chosen folder over to it.
 */
#include "panelhost/session/run_setup.h"

namespace panelhost::session {

RunSetup::RunSetup(Clock& clock, const SetupOptions& options) : dir_(options.facilityDir) {
    try {
        if (options.scratch) {
            scratch_ = std::make_unique<ScratchFacility>(options.facilityDir);
            if (options.keep) scratch_->keep();
            for (const scenario::FacilityFile& file : options.files) {
                scratch_->replaceFile(file.destination, file.source);
            }
            // Written after the files, so a text with the same relative path replaces the file's
            // content.
            for (const auto& [relative, text] : options.texts) scratch_->writeFile(relative, text);
            dir_ = scratch_->dir();
        } else {
            checkFacilityFolder(options.facilityDir);
        }
    } catch (const FacilitySetupError& error) {
        throw SetupError(error.what());
    }
    try {
        // If this throws, ~RunSetup does not run, but scratch_ is already built and its own
        // destructor removes the copy unless it is kept.
        session_ = std::make_unique<RunSession>(
            clock, SessionSettings{options.pluginPath, dir_, options.calendar}, options.listLimits, options.facility);
    } catch (const std::exception& error) {  // HostError, FacilityError: the facility cannot be used
        // Named as the user's files: the copy is gone once the run ends.
        throw SetupError(scratch_ ? scratch_->userPaths(error.what()) : std::string(error.what()));
    }
}

RunSetup::~RunSetup() { session_.reset(); }

std::string RunSetup::facilityText() const {
    return scratch_ ? dir_ + " (a scratch copy of " + scratch_->source() + ")" : dir_;
}

}  // namespace panelhost::session
