// One automatic as the web page shows it, as JSON, read from the host on
// its thread: its composite, whether it runs, the state it reported
// ("MajorError"), its error flag and message with what the code means (read
// from the slots the automatic writes them to), its recorder (kind, one-line
// summary, since when its values are only last known because a deck's link
// is down, the faults it takes) and studio, and every control of its panel
// "1" with each property's value. The page lays the panel out; a control it
// does not know it still lists.
//
//   {"composite":"studio1_rot","alive":true,"state":null,
//    "flag":{"code":"0","meaning":"...","message":"Recording"},
//    "recorder":{"kind":"deck","summary":"...","lastKnownSince":null,"faults":["disconnect",...]},
//    "studio":"2","controls":{"HD_Transport":{"text":"record"},...}}
//
// Threads: the host's thread only.
#ifndef PANELHOST_WEB_PANEL_SNAPSHOT_H
#define PANELHOST_WEB_PANEL_SNAPSHOT_H

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "panelhost/session/run_session.h"

namespace panelhost::web {

using SlotAddress = std::pair<int32_t, int32_t>;  // device, slot

// Where an automatic writes its status code and message.
struct ErrorOutputs {
    std::optional<SlotAddress> flag;
    std::optional<SlotAddress> message;
};

// As the automatic itself resolved them (its panel's ErrFlg_/ErrMsg_ InfoID
// and InfoOffset), else as the facility's composite names them (the
// instance names `flagInstance`, `messageInstance`; "" for none).
ErrorOutputs errorOutputsOf(const session::RunSession& session, std::optional<ScriptId> id,
                            const std::string& flagInstance, const std::string& messageInstance);

std::string automaticJson(const session::RunSession& session, const session::RunSession::AutomaticView& view,
                          const ErrorOutputs& outputs);

}  // namespace panelhost::web

#endif
