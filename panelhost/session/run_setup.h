// What every mode does before a run: the facility folder the host will work
// in (a scratch copy of the facility, or the facility itself), files put
// into the copy, and the run's session over it on the mode's clock. Scenario
// runs, the demo, the run console and the soak all start here.
//
// Threads and ownership: the calling thread. The setup owns the scratch
// copy and the session; the clock is the caller's and must outlive it. The
// session goes before the copy is removed, so the automatics' logs close
// while their folder still exists.
#ifndef PANELHOST_SESSION_RUN_SETUP_H
#define PANELHOST_SESSION_RUN_SETUP_H

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "panelhost/core/clock.h"
#include "panelhost/scenario/run_list.h"
#include "panelhost/scenario/scenario.h"
#include "panelhost/session/run_session.h"
#include "panelhost/session/scratch_facility.h"

namespace panelhost::session {

// The facility cannot be copied or used, or the session cannot be made over
// it: a clear text for the user (the setup's own words or the core's).
class SetupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct SetupOptions {
    std::string pluginPath;
    std::string facilityDir;
    // False: the host works in the facility folder itself, as a real host
    // would (the run console with a facility of one's own).
    bool scratch = true;
    bool keep = false;  // leave the scratch copy on disk
    // Files put into the copy before the session starts: from files on disk
    // (a scenario's facility-file lines), and from texts (a made-up
    // instances document). Only with a scratch copy.
    std::vector<scenario::FacilityFile> files;
    std::vector<std::pair<std::string, std::string>> texts;  // relative path, content
    scenario::CalendarStart calendar;
    scenario::RunList::Limits listLimits;
    // See RunSession's constructor.
    std::optional<FacilitySettings> facility;
};

class RunSetup {
public:
    // Throws SetupError.
    RunSetup(Clock& clock, const SetupOptions& options);
    ~RunSetup();
    RunSetup(const RunSetup&) = delete;
    RunSetup& operator=(const RunSetup&) = delete;

    RunSession& session() { return *session_; }
    const RunSession& session() const { return *session_; }
    // The folder the host works in.
    const std::string& dir() const { return dir_; }
    // Null when the host works in the facility itself.
    const ScratchFacility* scratch() const { return scratch_.get(); }
    // "DIR (a scratch copy of SOURCE)", or the folder alone.
    std::string facilityText() const;

private:
    std::unique_ptr<ScratchFacility> scratch_;
    std::string dir_;
    std::unique_ptr<RunSession> session_;
};

}  // namespace panelhost::session

#endif
