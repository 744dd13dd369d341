// A scratch copy of a facility folder for one virtual-time run, so that the
// run's log does not pile up in the source tree and a log left by an earlier
// run cannot satisfy a later run's expectations.
//
// The copy is TMP/panelhost-XXXXXXXX/NAME, where NAME is the facility's own
// folder name (the plug-in's CC_SYSTEM); everything is copied but the
// contents of logs/, which starts empty. The copy is removed when the object
// goes, unless keep() was called.
//
// Threads: none; ownership of the folder on disk is this object's.
#ifndef PANELHOST_SESSION_SCRATCH_FACILITY_H
#define PANELHOST_SESSION_SCRATCH_FACILITY_H

#include <stdexcept>
#include <string>
#include <vector>

namespace panelhost::session {

// A facility folder that cannot be used or copied: a clear, user-facing text.
class FacilitySetupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws FacilitySetupError unless `dir` is a folder holding
// config/instances.xml as a regular file the host can read (within
// kConfigurationFileLimit); the message names what is missing or wrong.
void checkFacilityFolder(const std::string& dir);

class ScratchFacility {
public:
    // Copies `sourceDir` (checked with checkFacilityFolder). Throws
    // FacilitySetupError when it cannot.
    explicit ScratchFacility(const std::string& sourceDir);
    ~ScratchFacility();
    ScratchFacility(const ScratchFacility&) = delete;
    ScratchFacility& operator=(const ScratchFacility&) = delete;

    // The copy: pass it to the host as the facility folder.
    const std::string& dir() const { return dir_; }
    const std::string& source() const { return source_; }

    // Replaces (or adds) `relative` inside the copy with the file `from`.
    // Throws FacilitySetupError when `from` cannot be read (missing, not a
    // regular file, over kConfigurationFileLimit) or the copy not written.
    void replaceFile(const std::string& relative, const std::string& from);
    // Replaces (or adds) `relative` inside the copy with `text`. Throws
    // FacilitySetupError when the copy cannot be written.
    void writeFile(const std::string& relative, const std::string& text);

    // Leaves the copy on disk when this object goes.
    void keep() { keep_ = true; }

    // `text` (a message about the copy, such as the host's) with each path
    // in the copy named as the file it was copied from: the user's, which
    // is still there after the copy is gone.
    std::string userPaths(std::string text) const;

private:
    struct Replaced {
        std::string copy;  // the path in the copy
        std::string from;  // the file put there
    };
    std::vector<Replaced> replaced_;
    void writeFile(const std::string& relative, const std::string& text, const std::string& putting);

    std::string source_;
    std::string root_;  // the panelhost-XXXXXXXX folder
    std::string dir_;
    bool keep_ = false;
};

}  // namespace panelhost::session

#endif
