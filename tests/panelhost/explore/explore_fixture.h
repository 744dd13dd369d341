// A scratch copy of the example facility laid out for the explorer, and a
// runner of sequences over it with the built plug-in.
#ifndef DECKCUE_TESTS_PANELHOST_EXPLORE_EXPLORE_FIXTURE_H
#define DECKCUE_TESTS_PANELHOST_EXPLORE_EXPLORE_FIXTURE_H

#include <fstream>
#include <memory>
#include <string>

#include "panelhost/explore/explore_facility.h"
#include "panelhost/explore/sequence_run.h"
#include "panelhost/facility/facility_folder.h"
#include "panelhost/session/scratch_facility.h"

namespace panelhost::explore {

class ExploreFacility {
public:
    ExploreFacility() : copy_(exampleFacilityDir()) {
        std::ofstream out(copy_.dir() + "/config/instances.xml", std::ios::binary | std::ios::trunc);
        out << exploreInstancesDocument();
    }
    const std::string& dir() const { return copy_.dir(); }

    std::unique_ptr<SequenceRunner> runner(soak::InvariantBounds bounds = {}) const {
        RunSetup setup;
        setup.pluginPath = DECKCUE_PLUGIN_PATH;
        setup.facilityDir = dir();
        setup.bounds = bounds;
        return std::make_unique<SequenceRunner>(setup);
    }

private:
    session::ScratchFacility copy_;
};

}  // namespace panelhost::explore

#endif
