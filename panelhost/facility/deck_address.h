// Where a deck is on the network: a host name or address and a port, as an
// instance's "address" attribute and the command line write it.
//
// Pure functions.
#ifndef PANELHOST_FACILITY_DECK_ADDRESS_H
#define PANELHOST_FACILITY_DECK_ADDRESS_H

#include <cstdint>
#include <string>

namespace panelhost {

struct DeckAddress {
    std::string host;
    uint16_t port = 9993;
};

// Parses "HOST" or "HOST:PORT"; an IPv6 address may stand in brackets
// ("[::1]:9993", "[fe80::1]") or bare without a port ("::1"). Throws
// std::invalid_argument with a clear text for an empty host, a port that is
// no number from 1 to 65535, an unclosed bracket, or blanks and control
// characters in the host.
DeckAddress parseDeckAddress(const std::string& text);
// "HOST:PORT", IPv6 in brackets.
std::string formatDeckAddress(const DeckAddress& address);

}  // namespace panelhost

#endif
