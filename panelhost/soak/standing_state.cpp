/*
 * Reads where a run stands and turns it into closing lines, each paired with the name of its
 * composite. Slot values come from the host by device and slot, while the log comes from the
 * session, which must first be switched to that composite.
 */
#include "panelhost/soak/standing_state.h"

#include <string>

#include "deckcue/hyperdeck_slot_map.h"
#include "panelhost/soak/scenario_line.h"

namespace panelhost::soak {

std::vector<ReplayWriter::Closing> standingExpectations(session::RunSession& session,
                                                        const std::vector<SoakComposite>& composites) {
    std::vector<ReplayWriter::Closing> closing;
    const Host& host = session.host();
    for (const SoakComposite& c : composites) {
        auto slot = [&](const std::string& instance, const SlotPlace& place) {
            closing.push_back(
                {c.name, "expect slot " + instance + " is " + quotedText(host.slotValue(place.device, place.slot))});
        };
        // The slot map counts from the recorder's own offset, so with an offset of 100 a relative
        // slot 3 is read at 103.
        auto recorder = [&](const char* field, int32_t relative) {
            closing.push_back({c.name, std::string("expect recorder ") + field + " is " +
                                           quotedText(host.slotValue(c.recorderDevice, c.recorderOffset + relative))});
        };
        slot(c.errorFlag, c.errorFlagSlot);
        slot(c.errorMessage, c.errorMessageSlot);
        slot(c.studio, c.studioSlot);
        recorder("connection", hyperdeck_slot_map::connectionSlot);
        recorder("transport", hyperdeck_slot_map::transportSlot);
        recorder("clips", hyperdeck_slot_map::clipCountSlot);
        recorder("disk 1 remaining", hyperdeck_slot_map::disk1RemainingSlot);
        // logLines() takes no name, so the switch has to come before it; the last composite stays
        // selected on return.
        session.use(c.name);
        const std::vector<std::string> lines = session.logLines();
        // An empty log has no last line to read, so it adds no expectation.
        if (!lines.empty()) closing.push_back({c.name, "expect last log is " + quotedText(lines.back())});
    }
    return closing;
}

}  // namespace panelhost::soak
