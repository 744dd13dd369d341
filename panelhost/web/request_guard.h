// What every request to the web panel must show before it is served, as
// pure checks of its headers (the server applies them; tests call them
// directly):
//
// - Host: the address the panel was reached at must be the one it serves
//   ("127.0.0.1:PORT"; also "localhost:PORT" on a loopback address; any
//   address literal with the port when bound to all addresses), else 421.
//   A page of another site whose name was made to resolve to 127.0.0.1 (DNS
//   rebinding) sends its own name here, so it can read nothing, the token
//   in the page included.
// - A request that changes anything: an Origin header, when there is one,
//   must be the page's own ("http://" and the Host), and the run's token
//   must come in X-Deckcue-Token; else 403.
// - The live feed: an Origin header, the page's own; else 403.
//
// Threads: pure functions; safe on the server's threads.
#ifndef PANELHOST_WEB_REQUEST_GUARD_H
#define PANELHOST_WEB_REQUEST_GUARD_H

#include <optional>
#include <string>

#include "panelhost/web/run_token.h"

namespace panelhost::web {

// The address the server listens on, as bound: an address literal (IPv6
// without brackets) and the port the system gave.
struct ServedAddress {
    std::string host;
    int port = 0;
};

// An IPv4 or IPv6 address (no brackets), not a name.
bool isAddressLiteral(const std::string& host);
bool isLoopbackAddress(const std::string& host);
// 0.0.0.0 or ::, every address of the machine.
bool isWildcardAddress(const std::string& host);
// "http://127.0.0.1:8080/", IPv6 in brackets; a wildcard bind is shown as
// the loopback address of its family, where the panel can be opened.
std::string panelUrl(const ServedAddress& address);

struct Refusal {
    int status = 0;
    std::string message;  // one sentence for the one who sent it
};

// The Host header (as sent; "" when missing) against the served address.
std::optional<Refusal> checkHost(const ServedAddress& served, const std::string& hostHeader);

// For the live feed, once its Host passed: the Origin header (nullopt when
// there is none), which a browser always sends for a WebSocket, must be the
// page's own, since a page of any site may open one to any address.
std::optional<Refusal> checkFeedOrigin(const std::string& hostHeader, const std::optional<std::string>& origin);

// For a request that changes anything, once its Host passed: `origin` is
// the Origin header (nullopt when there is none), `token` the
// X-Deckcue-Token header ("" when missing).
std::optional<Refusal> checkChange(const std::string& hostHeader, const std::optional<std::string>& origin,
                                   const std::string& token, const RunToken& runToken);

}  // namespace panelhost::web

#endif
