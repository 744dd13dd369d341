// A plain client of the emulated deck for the tests: connects over loopback
// on the server's own io_context and reads with a deadline, running that
// context only until what it waits for has come (or the deadline passed).
// Nothing sleeps: every wait ends the moment its condition holds.
#ifndef TESTS_PANELHOST_HYPERDECK_EMULATOR_LOOPBACK_CLIENT_H
#define TESTS_PANELHOST_HYPERDECK_EMULATOR_LOOPBACK_CLIENT_H

#include <asio.hpp>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "panelhost/hyperdeck/block_reader.h"
#include "panelhost/hyperdeck/message.h"

namespace panelhost {
namespace deckemu {
namespace testing {

using namespace std::chrono_literals;
using deckwire::Response;

// Runs `io` until `done` holds or `deadline` passes; true if it held.
inline bool runUntil(asio::io_context& io, const std::function<bool()>& done,
                     std::chrono::milliseconds deadline = 3000ms) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        const auto left = end - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) return false;
        if (io.stopped()) io.restart();
        io.run_one_for(left);
    }
    return true;
}

class LoopbackClient {
public:
    LoopbackClient(asio::io_context& io, const asio::ip::tcp::endpoint& endpoint)
        : io_(io), state_(std::make_shared<State>(io)) {
        state_->socket.connect(endpoint);
        readMore(state_);
    }
    ~LoopbackClient() { close(); }
    LoopbackClient(const LoopbackClient&) = delete;
    LoopbackClient& operator=(const LoopbackClient&) = delete;

    void send(const std::string& bytes) { asio::write(state_->socket, asio::buffer(bytes)); }

    // The next response, or a failure (and code 0) when none came in time.
    Response next(std::chrono::milliseconds deadline = 3000ms) {
        State& s = *state_;
        if (!runUntil(io_, [&] { return !s.responses.empty() || s.closed; }, deadline) || s.responses.empty()) {
            ADD_FAILURE() << (s.closed ? "the connection closed" : "no response in time");
            return Response();
        }
        Response response = s.responses.front();
        s.responses.pop_front();
        return response;
    }

    // Sends `command` and returns the next response, which must have `code`.
    Response ask(const std::string& command, int code) {
        send(command);
        Response response = next();
        EXPECT_EQ(response.code, code) << "for " << command << ": " << response.code << " " << response.text;
        return response;
    }

    // Codes of everything that arrives up to and including the reply to a
    // ping: what the deck sent before it, in order, since the deck answers
    // in order and sends what a command causes right after that command.
    std::vector<int> codesUntilPing() {
        send("ping\r\n");
        std::vector<int> codes;
        for (;;) {
            Response response = next();
            if (response.code == 0) break;
            codes.push_back(response.code);
            if (response.code == 200 && response.text == "ok") break;
        }
        return codes;
    }

    bool closedWithin(std::chrono::milliseconds deadline = 3000ms) {
        return runUntil(io_, [&] { return state_->closed; }, deadline);
    }
    bool closed() const { return state_->closed; }
    // How many responses have arrived and not been taken, after running
    // every handler that is ready.
    std::size_t waiting() {
        io_.poll();
        return state_->responses.size();
    }
    const std::vector<std::string>& reads() const { return state_->reads; }
    void close() {
        std::error_code ignored;
        state_->socket.close(ignored);
    }

private:
    // Shared with the pending read, which may finish after the client is gone.
    struct State {
        explicit State(asio::io_context& io) : socket(io) {}
        asio::ip::tcp::socket socket;
        std::array<char, 8192> buffer{};
        deckwire::BlockReader reader;
        std::vector<deckwire::ReadItem> items;
        std::deque<Response> responses;
        std::vector<std::string> reads;  // each read as it came
        bool closed = false;
    };

    static void readMore(const std::shared_ptr<State>& state) {
        state->socket.async_read_some(asio::buffer(state->buffer), [state](std::error_code error, std::size_t length) {
            if (error) {
                state->closed = true;
                return;
            }
            state->reads.emplace_back(state->buffer.data(), length);
            state->items.clear();
            state->reader.feed(std::string_view(state->buffer.data(), length), state->items);
            for (const deckwire::ReadItem& item : state->items) {
                const auto* block = std::get_if<deckwire::Block>(&item);
                std::optional<Response> response = block ? deckwire::parseResponse(*block) : std::nullopt;
                if (!response) {
                    ADD_FAILURE() << "the deck sent something that is no response";
                    continue;
                }
                state->responses.push_back(*response);
            }
            readMore(state);
        });
    }

    asio::io_context& io_;
    std::shared_ptr<State> state_;
};

inline std::string value(const Response& response, const char* key) {
    const std::string* found = deckwire::findParameter(response.parameters, key);
    return found ? *found : "<" + std::string(key) + " missing>";
}

}  // namespace testing
}  // namespace deckemu
}  // namespace panelhost

#endif
