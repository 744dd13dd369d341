// What each status code the automatic writes to its error flag means, in a
// few words for the web panel (the README's table has the whole story).
//
// Threads: constant data.
#ifndef PANELHOST_WEB_STATUS_MEANINGS_H
#define PANELHOST_WEB_STATUS_MEANINGS_H

#include <string>

namespace panelhost::web {

// "" for a flag that is no code the automatic writes (empty, or unknown).
std::string statusMeaning(const std::string& flag);

}  // namespace panelhost::web

#endif
