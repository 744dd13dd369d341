// Texts from a deck or a user as the network deck narrates them: quoted,
// control characters shown rather than sent to the console, long texts cut.
//
// Pure functions.
#ifndef PANELHOST_FACILITY_NARRATED_TEXT_H
#define PANELHOST_FACILITY_NARRATED_TEXT_H

#include <string>

#include "panelhost/hyperdeck/message.h"

namespace panelhost {

// "\"record: name: X\"", with \r, \n, \xNN, \" and \\ escaped; cut after 80
// characters with "...".
std::string narratedText(const std::string& text);

// A response's code and text as the deck wrote them: "104 disk full".
std::string responseText(const deckwire::Response& response);

}  // namespace panelhost

#endif
