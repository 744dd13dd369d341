#include "automatic/state_names.h"

#include <cstddef>

const velk_string transportStateNames[8] = {"",     "preview",  "record",  "stopped",
                                            "play", "playloop", "forward", "rewind"};
const velk_string connectionStateNames[4] = {"", "connected", "disconnected", "reconnecting"};
const velk_string mediaStateNames[4] = {"", "empty", "mounting", "mounted"};

namespace {

template <std::size_t N>
int indexIn(const velk_string (&table)[N], const velk_string& text) {
    for (std::size_t i = 1; i < N; ++i) {
        if (table[i] == text) return static_cast<int>(i);
    }
    return 0;
}

}  // namespace

int transportStateOf(const velk_string& text) { return indexIn(transportStateNames, text); }

int mediaStateOf(const velk_string& text) { return indexIn(mediaStateNames, text); }

int connectionStateOf(const velk_string& text) { return indexIn(connectionStateNames, text.lower()); }
