/*
 * Speaks HTTP/1.1 and WebSocket framing over one blocking socket. All reading goes through fill(),
 * which waits with poll and appends what arrives to buffer_; readReply() and readMessage() cut
 * whole messages off its front and leave the rest, so a frame that arrives together with the 101
 * reply is kept for the next call. Each reader turns its wait into one deadline shared by all its
 * fills. A failed read closes the socket while a timeout leaves it open, and closedWithin() relies
 * on that difference.
 */
#include "tests/panelhost/web/loopback_client.h"

#include <poll.h>

#include <cctype>

#include <asio/connect.hpp>
#include <asio/write.hpp>

namespace panelhost::web::testing {

Connection::Connection(int port) : socket_(io_) {
    std::error_code error;
    socket_.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<uint16_t>(port)), error);
    // A failed connect leaves the socket open, so it is closed here for open() to tell the truth;
    // the constructor does not throw for it.
    if (error) socket_.close();
}

void Connection::write(const std::string& bytes) {
    std::error_code error;
    // The error is not reported; a test judges by what it reads afterwards.
    asio::write(socket_, asio::buffer(bytes), error);
}

bool Connection::fill(std::chrono::steady_clock::time_point until) {
    if (!socket_.is_open()) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    pollfd ready{socket_.native_handle(), POLLIN, 0};
    // A deadline already past must not reach poll, where a negative timeout means to wait without
    // end.
    if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) return false;
    char chunk[4096];
    std::error_code error;
    const size_t got = socket_.read_some(asio::buffer(chunk), error);
    // The server's orderly close also arrives here, as an end-of-file error.
    if (error || got == 0) {
        socket_.close();
        return false;
    }
    buffer_.append(chunk, got);
    return true;
}

Reply Connection::readReply(std::chrono::milliseconds wait) {
    const auto until = std::chrono::steady_clock::now() + wait;
    size_t end;
    while ((end = buffer_.find("\r\n\r\n")) == std::string::npos) {
        if (!fill(until)) return {};
    }
    Reply reply;
    const std::string head = buffer_.substr(0, end);
    buffer_.erase(0, end + 4);
    size_t lineEnd = head.find("\r\n");
    const std::string status = head.substr(0, lineEnd);
    // In "HTTP/1.1 200 OK" the code takes positions 9 to 11, hence at least 12 characters.
    if (status.size() >= 12) reply.status = std::stoi(status.substr(9, 3));
    while (lineEnd != std::string::npos) {
        const size_t from = lineEnd + 2;
        lineEnd = head.find("\r\n", from);
        // The last header has no line end of its own, because the head was cut before the blank
        // line; it then runs to the end of the head.
        const std::string line = head.substr(from, lineEnd == std::string::npos ? std::string::npos : lineEnd - from);
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon);
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        // A repeated header keeps its last value only.
        reply.headers[name] = value;
    }
    const auto length = reply.headers.find("content-length");
    // Without Content-Length the body is empty and whatever follows stays in the buffer, as frames
    // after a 101 must.
    const size_t wanted = length == reply.headers.end() ? 0 : std::stoul(length->second);
    while (buffer_.size() < wanted) {
        // When time runs out or the server closes, the reply keeps its status and headers with as
        // much of the body as came.
        if (!fill(until)) break;
    }
    reply.body = buffer_.substr(0, wanted);
    buffer_.erase(0, std::min(wanted, buffer_.size()));
    return reply;
}

bool Connection::closedWithin(std::chrono::milliseconds wait) {
    const auto until = std::chrono::steady_clock::now() + wait;
    while (fill(until)) buffer_.clear();
    return !socket_.is_open();
}

Reply Connection::upgrade(const std::string& path, const Headers& headers) {
    Headers all = headers;
    all.emplace_back("Upgrade", "websocket");
    all.emplace_back("Connection", "Upgrade");
    all.emplace_back("Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ==");
    all.emplace_back("Sec-WebSocket-Version", "13");
    write(requestText("GET", path, all));
    return readReply();
}

std::optional<std::string> Connection::readMessage(std::chrono::milliseconds wait) {
    const auto until = std::chrono::steady_clock::now() + wait;
    for (;;) {
        while (buffer_.size() < 2) {
            if (!fill(until)) return std::nullopt;
        }
        const unsigned char opcode = static_cast<unsigned char>(buffer_[0]) & 0x0f;
        // The mask bit is dropped and no mask key is read, since a server sends its frames
        // unmasked.
        uint64_t length = static_cast<unsigned char>(buffer_[1]) & 0x7f;
        size_t header = 2;
        if (length >= 126) {
            // 126 announces a 16-bit length and 127 a 64-bit one, high byte first: the bytes 1 and
            // 0 after a 126 give 256, with a header of 4 bytes.
            const size_t bytes = length == 126 ? 2 : 8;
            while (buffer_.size() < 2 + bytes) {
                if (!fill(until)) return std::nullopt;
            }
            length = 0;
            for (size_t i = 0; i < bytes; ++i) length = (length << 8) | static_cast<unsigned char>(buffer_[2 + i]);
            header += bytes;
        }
        while (buffer_.size() < header + length) {
            if (!fill(until)) return std::nullopt;
        }
        std::string payload = buffer_.substr(header, length);
        buffer_.erase(0, header + length);
        if (opcode == 0x8) return std::nullopt;  // close
        if (opcode == 0x1) return payload;
        // Pings and pongs: not for the test.
    }
}

std::string requestText(const std::string& method, const std::string& path, const Headers& headers,
                        const std::string& body) {
    std::string text = method + " " + path + " HTTP/1.1\r\n";
    for (const auto& header : headers) text += header.first + ": " + header.second + "\r\n";
    // A POST states its length even when empty, as "Content-Length: 0". No Host is added: a test
    // that wants one passes it in the headers.
    if (!body.empty() || method == "POST") text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return text + "\r\n" + body;
}

Reply fetch(int port, const std::string& method, const std::string& path, const Headers& headers,
            const std::string& body) {
    Connection connection(port);
    connection.write(requestText(method, path, headers, body));
    return connection.readReply();
}

}  // namespace panelhost::web::testing
