#include "panelhost/web/status_meanings.h"

namespace panelhost::web {

std::string statusMeaning(const std::string& flag) {
    static const char* const meanings[] = {
        "all well: recording, or nothing to report",
        "HyperDeck comms failure",
        "recording could not start: no input video",
        "recording requested with no record media",
        // What the input video is, the video lamp says (the panel shows one).
        "recording could not start, reason unknown",
        "the transport does not answer commands",
        "the recorder's infodriver is internal: its driver failed?",
        "less than 12 minutes of record time left",
        "recording stopped unexpectedly while on air",
    };
    if (flag.size() != 1 || flag[0] < '0' || flag[0] > '8') return "";
    return meanings[flag[0] - '0'];
}

}  // namespace panelhost::web
