// Where each automatic of a run stands, written as expectations of the
// scenario language for a replay's end: its error flag and message, its
// studio, its recorder's connection, transport, clips and disk 1's record
// time as their slots read, and the last line of its log. A replay whose
// run comes to the same place meets every one.
//
// Reads the session; changes which automatic its steps act on (use()).
#ifndef PANELHOST_SOAK_STANDING_STATE_H
#define PANELHOST_SOAK_STANDING_STATE_H

#include <vector>

#include "panelhost/session/run_session.h"
#include "panelhost/soak/replay_writer.h"
#include "panelhost/soak/soak_facility.h"

namespace panelhost::soak {

std::vector<ReplayWriter::Closing> standingExpectations(session::RunSession& session,
                                                        const std::vector<SoakComposite>& composites);

}  // namespace panelhost::soak

#endif
