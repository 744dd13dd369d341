/*
 * Copies the published texts into string tables once, during static initialisation, and turns a
 * received text into its index there by one linear search that the three lookups share.
 */
#include "automatic/state_names.h"

#include <cstddef>

#include "deckcue/hyperdeck_slot_map.h"

namespace {

// N comes from the text list, so a list whose length differs from the size declared for its table
// does not compile.
template <std::size_t N>
std::array<velk_string, N> namesOf(const char* const (&texts)[N]) {
    std::array<velk_string, N> names;
    for (std::size_t i = 0; i < N; ++i) names[i] = texts[i];
    return names;
}

template <std::size_t N>
int indexIn(const std::array<velk_string, N>& table, const velk_string& text) {
    // Starts at 1 because entry 0 is the unrecognised case: matching it and finding nothing both
    // give 0.
    for (std::size_t i = 1; i < N; ++i) {
        if (table[i] == text) return static_cast<int>(i);
    }
    return 0;
}

}  // namespace

const std::array<velk_string, 8> transportStateNames = namesOf(hyperdeck_slot_map::transportTexts);
const std::array<velk_string, 4> connectionStateNames = namesOf(hyperdeck_slot_map::connectionTexts);
const std::array<velk_string, 4> mediaStateNames = namesOf(hyperdeck_slot_map::mediaTexts);

int transportStateOf(const velk_string& text) { return indexIn(transportStateNames, text); }

int mediaStateOf(const velk_string& text) { return indexIn(mediaStateNames, text); }

int connectionStateOf(const velk_string& text) { return indexIn(connectionStateNames, text.lower()); }
