#include "panelhost/web/request_guard.h"

#include <cctype>
#include <system_error>

#include <asio/ip/address.hpp>

namespace panelhost::web {

namespace {

std::string lowered(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::optional<asio::ip::address> addressOf(const std::string& text) {
    std::error_code error;
    const asio::ip::address address = asio::ip::make_address(text, error);
    if (error) return std::nullopt;
    return address;
}

// "HOST:PORT" (IPv6 "[HOST]:PORT"; the port may be left out for 80) split
// into the host, without brackets, and the port; nullopt when it cannot be read.
std::optional<ServedAddress> splitHostHeader(const std::string& header) {
    ServedAddress parts;
    std::string rest;
    if (!header.empty() && header[0] == '[') {
        const size_t close = header.find(']');
        if (close == std::string::npos) return std::nullopt;
        parts.host = header.substr(1, close - 1);
        rest = header.substr(close + 1);
    } else {
        const size_t colon = header.find(':');
        parts.host = header.substr(0, colon);
        rest = colon == std::string::npos ? "" : header.substr(colon);
    }
    if (parts.host.empty()) return std::nullopt;
    if (rest.empty()) {
        parts.port = 80;
        return parts;
    }
    if (rest[0] != ':' || rest.size() < 2 || rest.size() > 6) return std::nullopt;
    int port = 0;
    for (size_t i = 1; i < rest.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(rest[i]))) return std::nullopt;
        port = port * 10 + (rest[i] - '0');
    }
    if (port < 1 || port > 65535) return std::nullopt;
    parts.port = port;
    return parts;
}

}  // namespace

bool isAddressLiteral(const std::string& host) { return addressOf(host).has_value(); }

bool isLoopbackAddress(const std::string& host) {
    const std::optional<asio::ip::address> address = addressOf(host);
    return address && address->is_loopback();
}

bool isWildcardAddress(const std::string& host) {
    const std::optional<asio::ip::address> address = addressOf(host);
    return address && address->is_unspecified();
}

std::string panelUrl(const ServedAddress& address) {
    std::string host = address.host;
    if (isWildcardAddress(host)) host = host.find(':') != std::string::npos ? "::1" : "127.0.0.1";
    const bool v6 = host.find(':') != std::string::npos;
    return "http://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(address.port) + "/";
}

std::optional<Refusal> checkHost(const ServedAddress& served, const std::string& hostHeader) {
    const Refusal wrong{421, "this panel answers at " + panelUrl(served) + " only, not as host \"" +
                                 hostHeader.substr(0, 100) + "\""};
    const std::optional<ServedAddress> asked = splitHostHeader(hostHeader);
    if (!asked || asked->port != served.port) return wrong;
    const std::string host = lowered(asked->host);
    if (host == "localhost") {
        if (isLoopbackAddress(served.host) || isWildcardAddress(served.host)) return std::nullopt;
        return wrong;
    }
    const std::optional<asio::ip::address> address = addressOf(host);
    if (!address) return wrong;  // a name: only localhost is ours
    if (isWildcardAddress(served.host)) return std::nullopt;
    const std::optional<asio::ip::address> own = addressOf(served.host);
    if (own && *own == *address) return std::nullopt;
    return wrong;
}

std::optional<Refusal> checkFeedOrigin(const std::string& hostHeader, const std::optional<std::string>& origin) {
    if (!origin || lowered(*origin) != "http://" + lowered(hostHeader)) {
        return Refusal{403, "refused: the live feed is for this panel's own page"};
    }
    return std::nullopt;
}

std::optional<Refusal> checkChange(const std::string& hostHeader, const std::optional<std::string>& origin,
                                   const std::string& token, const RunToken& runToken) {
    if (origin && lowered(*origin) != "http://" + lowered(hostHeader)) {
        return Refusal{403, "refused: the request comes from another page (Origin " + origin->substr(0, 100) + ")"};
    }
    if (token.empty()) return Refusal{403, "refused: the run's token is missing (X-Deckcue-Token)"};
    if (!runToken.matches(token)) return Refusal{403, "refused: that is not this run's token"};
    return std::nullopt;
}

}  // namespace panelhost::web
