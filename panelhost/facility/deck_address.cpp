#include "panelhost/facility/deck_address.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "panelhost/facility/narrated_text.h"

namespace panelhost {

namespace {

bool blankOrControl(unsigned char c) { return c <= 0x20 || c == 0x7f; }

}  // namespace

DeckAddress parseDeckAddress(const std::string& text) {
    const auto fail = [&text](const std::string& why) {
        throw std::invalid_argument("deck address " + narratedText(text) + ": " + why);
    };
    if (text.empty()) fail("no host given");
    std::string host;
    std::optional<std::string> port;
    if (text.front() == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string::npos) fail("the '[' before an IPv6 address is never closed with ']'");
        host = text.substr(1, close - 1);
        const std::string rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') fail("after ']' only ':PORT' may follow");
            port = rest.substr(1);
        }
    } else {
        const std::size_t colons = static_cast<std::size_t>(std::count(text.begin(), text.end(), ':'));
        if (colons == 1) {
            const std::size_t colon = text.find(':');
            host = text.substr(0, colon);
            port = text.substr(colon + 1);
        } else {
            host = text;  // a name, an IPv4 address, or a bare IPv6 address (no port)
        }
    }
    if (host.empty()) fail("no host given");
    for (char c : host) {
        if (blankOrControl(static_cast<unsigned char>(c)) || c == '[' || c == ']') {
            fail("the host " + narratedText(host) + " holds a blank, a bracket or a control character");
        }
    }
    DeckAddress address;
    address.host = host;
    if (port) {
        const bool digits = !port->empty() && port->size() <= 5 &&
                            std::all_of(port->begin(), port->end(), [](char c) { return c >= '0' && c <= '9'; });
        const long number = digits ? std::stol(*port) : 0;
        if (number < 1 || number > 65535) fail("the port " + narratedText(*port) + " is not a number from 1 to 65535");
        address.port = static_cast<uint16_t>(number);
    }
    return address;
}

std::string formatDeckAddress(const DeckAddress& address) {
    const std::string host =
        address.host.find(':') == std::string::npos ? address.host : "[" + address.host + "]";
    return host + ":" + std::to_string(address.port);
}

}  // namespace panelhost
