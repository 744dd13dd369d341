// The explorer's alphabet: the few things that can happen to one automatic
// in its facility, each a letter of the sequences it tries:
//
//   studio 0 .. studio 3    the studio status source publishes the status
//   deck record / stopped /  the deck goes into that transport state on its
//     preview / play         own (an operator at its front panel, or the deck
//                            itself): fault transport STATE, which a deck
//                            that cannot start recording never refuses
//   link lost / link back   the driver loses its deck (fault disconnect) and
//                            gets it back ("reconnecting", then "connected"
//                            a second later: fault reconnect)
//   watchdog fail / clear   the driver loses control of its infodriver, so
//                            the watchdog's words come back (fault
//                            lose-control), and takes it back (regain-control)
//   wait 50ms .. wait 11s   time passes
//   new instance            the parent names the other composite of the
//                            explorer's facility, which lies on the same
//                            recorder, studio and outputs (explore_facility.h)
//
// A letter is its index in the alphabet; the order is fixed, as the
// enumeration and the printed sequences depend on it.
//
// Pure functions.
#ifndef PANELHOST_EXPLORE_ALPHABET_H
#define PANELHOST_EXPLORE_ALPHABET_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "panelhost/scenario/scenario.h"

namespace panelhost::explore {

enum class Letter : uint8_t {
    studio0,
    studio1,
    studio2,
    studio3,
    deckRecord,
    deckStopped,
    deckPreview,
    deckPlay,
    linkLost,
    linkBack,
    watchdogFail,
    watchdogClear,
    wait50ms,
    wait300ms,
    wait2100ms,
    wait3200ms,
    wait11s,
    newInstance,
};

constexpr size_t alphabetSize = 18;

using Sequence = std::vector<Letter>;

// All letters, in order.
const std::vector<Letter>& alphabet();

// "studio 2", "deck record", "link lost", "wait 2.1s", "new instance".
std::string letterName(Letter letter);
// The letters' names joined by ", "; "(nothing)" for the empty sequence.
std::string sequenceText(const Sequence& sequence);
// The letter of a name as letterName writes it; nullopt for any other text.
std::optional<Letter> letterNamed(const std::string& name);

// How long a waiting letter lets time pass; nullopt for the others.
std::optional<int64_t> waitMs(Letter letter);

// The scenario action of a letter that is not a wait (the scenario language's
// own: studio, fault, or the parent message naming `otherComposite`);
// std::invalid_argument for a wait.
scenario::Action actionOf(Letter letter, const std::string& otherComposite);

}  // namespace panelhost::explore

#endif
