#include "panelhost/facility/recorder_factory.h"

#include <stdexcept>

#include "panelhost/facility/facility_error.h"
#include "panelhost/facility/hyperdeck_driver.h"

namespace panelhost {

std::unique_ptr<Recorder> makeRecorder(Host& host, const RecorderConfig& config) {
    if (config.kind.empty() || config.kind == kSimulatedRecorder) {
        try {
            return std::make_unique<HyperdeckDriver>(host, config.device, config.offset, config.simulated);
        } catch (const std::invalid_argument& error) {
            throw FacilityError(error.what());
        }
    }
    const std::string whose = config.instance.empty() ? "" : " of instance \"" + config.instance + "\"";
    throw FacilityError("the recorder kind \"" + config.kind + "\"" + whose +
                        " is unknown (this host knows \"" + kSimulatedRecorder + "\")");
}

}  // namespace panelhost
