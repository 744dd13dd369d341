// Which clip names a deck can take in "record: name: NAME", and which
// clip-name stems can never make one. A name that could be read as more
// than one (a line end, any other control character, a colon) would end the
// command or start another parameter; a name holding a character that file
// names on the deck's disks cannot hold is taken with "200 ok" by decks and
// then not recorded, so it is refused here before it is sent, where the
// refusal can be seen.
//
// Pure functions, no state.
#ifndef PANELHOST_FACILITY_CLIP_NAME_RULES_H
#define PANELHOST_FACILITY_CLIP_NAME_RULES_H

#include <cstddef>
#include <string>

namespace panelhost {

// Characters no clip name may hold: a deck's file systems refuse them.
constexpr const char* kCharactersDecksRefuse = "/\\*?\"<>|";
// The longest name in bytes: the deck adds its own take number and file
// extension, and its disks hold file names of 255 bytes at most.
constexpr std::size_t kLongestClipName = 200;

// Why the name may not go out, or "" when it may.
std::string clipNameProblem(const std::string& name);

// The automatic names each clip with its stem followed by the local date and
// time ("2024-03-05T14-07-09"). Why no name made from `stem` could go out,
// or "" when they can. The empty stem is the automatic's default, which can.
std::string clipNameStemProblem(const std::string& stem);

}  // namespace panelhost

#endif
