// A small blocking client for the web server's tests, on plain sockets: a
// request written as it stands (so that a test can send what no well-made
// client would), its answer read to its end, and a WebSocket's frames. Every
// read waits at most `kWait`, so that a server that does not answer fails a
// test instead of holding it.
#ifndef TESTS_PANELHOST_WEB_LOOPBACK_CLIENT_H
#define TESTS_PANELHOST_WEB_LOOPBACK_CLIENT_H

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

namespace panelhost::web::testing {

inline constexpr std::chrono::milliseconds kWait{5000};

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Reply {
    int status = 0;                             // 0: no answer (closed, or nothing in time)
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
};

// One connection to 127.0.0.1:PORT.
class Connection {
public:
    explicit Connection(int port);
    bool open() const { return socket_.is_open(); }

    void write(const std::string& bytes);
    // An answer to a request written before: its status line, headers and
    // (by Content-Length) body.
    Reply readReply(std::chrono::milliseconds wait = kWait);
    // Whether the server closed the connection within `wait` (anything it
    // sent before is skipped).
    bool closedWithin(std::chrono::milliseconds wait);

    // The WebSocket handshake for `path`, with these headers; the reply
    // (101 when it became one).
    Reply upgrade(const std::string& path, const Headers& headers);
    // The next text message; nullopt when the server closed (or nothing came).
    std::optional<std::string> readMessage(std::chrono::milliseconds wait = kWait);

private:
    bool fill(std::chrono::steady_clock::time_point until);  // false: closed or timed out

    asio::io_context io_;
    asio::ip::tcp::socket socket_;
    std::string buffer_;
};

// "METHOD PATH HTTP/1.1", the headers, Content-Length when there is a body.
std::string requestText(const std::string& method, const std::string& path, const Headers& headers,
                        const std::string& body = "");
// One request on a connection of its own.
Reply fetch(int port, const std::string& method, const std::string& path, const Headers& headers,
            const std::string& body = "");

}  // namespace panelhost::web::testing

#endif
