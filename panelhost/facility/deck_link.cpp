// Asio on Windows must know the oldest system it runs on; Windows 7 has
// every socket call it uses. A version the build chose wins.
#if defined(_WIN32) && !defined(_WIN32_WINNT)
#define _WIN32_WINNT 0x0601
#endif

#include "panelhost/facility/deck_link.h"

#include <asio.hpp>

#include <algorithm>
#include <array>
#include <deque>
#include <utility>
#include <vector>

#include "panelhost/facility/narrated_text.h"
#include "panelhost/hyperdeck/block_reader.h"

namespace panelhost {

// One connection attempt and, when it succeeds, that connection: everything
// an asynchronous operation or a task of the Host may still touch after the
// link moved on. Each handler and task holds the Connection, so its buffers
// outlive every operation on them, and acts only while `owner` is set: a
// connection the link dropped (or a link destroyed) leaves its handlers
// nothing to do, and its task is cancelled.
struct DeckLink::Connection : std::enable_shared_from_this<DeckLink::Connection> {
    Connection(asio::io_context& io, Host& host)
        : resolver(io), socket(io), reader(deckwire::Framing::responses), host(host) {}

    DeckLink* owner = nullptr;
    State state = State::waiting;
    asio::ip::tcp::resolver resolver;
    asio::ip::tcp::socket socket;

    std::array<char, 4096> input{};
    deckwire::BlockReader reader;
    std::vector<deckwire::ReadItem> items;
    std::deque<std::string> outbox;  // the write in progress first
    bool writing = false;

    Host& host;
    std::optional<Host::TaskId> task;
    std::optional<int64_t> timerAt;

    void cancelTask() {
        if (task) host.cancel(*task);
        task.reset();
        timerAt.reset();
    }

    void close() noexcept {
        owner = nullptr;
        try {
            resolver.cancel();
            cancelTask();
        } catch (...) {
            // Nothing is left to cancel then.
        }
        std::error_code ignored;
        socket.close(ignored);
    }
};

namespace {

constexpr int64_t kLossNarrationQuietMs = 60000;  // the same loss again within this is only counted

}  // namespace

DeckLink::DeckLink(Host& host, asio::io_context& io, DeckAddress address, Timing timing, Events& events)
    : host_(host),
      io_(io),
      address_(std::move(address)),
      timing_(timing),
      events_(events),
      retry_(timing_.firstRetryMs, timing_.longestRetryMs, timing_.retryJitterPercent, timing_.retrySeed) {}

DeckLink::~DeckLink() { close(); }

DeckLink::State DeckLink::state() const { return connection_ ? connection_->state : State::closed; }

template <typename Work>
void DeckLink::guarded(Work&& work) noexcept {
    try {
        work();
    } catch (const std::exception& error) {
        try {
            events_.narrate(std::string("internal error: ") + error.what());
        } catch (...) {
        }
    } catch (...) {
    }
}

void DeckLink::close() {
    if (!connection_) return;
    connection_->close();
    connection_.reset();
}

void DeckLink::connectAfter(int64_t delayMs) {
    close();
    connection_ = std::make_shared<Connection>(io_, host_);
    connection_->owner = this;
    if (delayMs <= 0) {
        startConnect();
        return;
    }
    armTimer(*connection_, now() + delayMs);
}

void DeckLink::reconnectNow() {
    quietAttempt_ = false;
    retry_.reset();
    connectAfter(0);
}

void DeckLink::retryAfter(const std::string& why, bool proven) {
    // Only a link that stayed up starts the waits afresh: a deck that greets
    // and fails at once is tried at the longest wait, not every second.
    if (proven) retry_.reset();
    const int64_t delay = retry_.nextWaitMs();
    narrateLoss(why, delay);
    connectAfter(delay);
}

void DeckLink::narrateLoss(const std::string& why, int64_t delayMs) {
    const int64_t at = now();
    if (why == lastLoss_ && at - lastLossNarratedMs_ < kLossNarrationQuietMs) {
        ++lossesUntold_;
        quietAttempt_ = true;
        return;
    }
    std::string line = why;
    if (lossesUntold_ > 0) {
        line += " (after " + std::to_string(lossesUntold_) + " more " + (lossesUntold_ == 1 ? "loss" : "losses") +
                " of the link not narrated: " + lastLoss_ + ")";
    }
    events_.narrate(line + "; next attempt in " + std::to_string(delayMs) + " ms");
    lastLoss_ = why;
    lastLossNarratedMs_ = at;
    lossesUntold_ = 0;
}

void DeckLink::startConnect() {
    Connection& connection = *connection_;
    connection.state = State::connecting;
    events_.onAttempt();
    if (connection_.get() != &connection) return;  // the owner moved on
    if (!quietAttempt_) events_.narrate("connecting");
    quietAttempt_ = false;
    armTimer(connection, now() + timing_.connectTimeoutMs);
    // An address needs no lookup, which would go by a thread of Asio's own
    // and leave this turn of the event loop.
    std::error_code notAnAddress;
    const asio::ip::address literal = asio::ip::make_address(address_.host, notAnAddress);
    if (!notAnAddress) {
        connection.socket.async_connect(asio::ip::tcp::endpoint(literal, address_.port),
                                        [self = connection.shared_from_this()](const std::error_code& failure) {
                                            if (DeckLink* owner = self->owner) {
                                                owner->guarded([&] { owner->onConnected(*self, failure); });
                                            }
                                        });
        return;
    }
    connection.resolver.async_resolve(
        address_.host, std::to_string(address_.port), asio::ip::tcp::resolver::numeric_service,
        [self = connection.shared_from_this()](const std::error_code& error,
                                               const asio::ip::tcp::resolver::results_type& results) {
            if (DeckLink* owner = self->owner) owner->guarded([&] { owner->onResolved(*self, error, results); });
        });
}

template <typename Endpoints>
void DeckLink::onResolved(Connection& connection, const std::error_code& error, const Endpoints& results) {
    if (error) {
        fail("cannot find " + address_.host + ": " + error.message());
        return;
    }
    asio::async_connect(connection.socket, results,
                        [self = connection.shared_from_this()](const std::error_code& failure,
                                                               const asio::ip::tcp::endpoint&) {
                            if (DeckLink* owner = self->owner) {
                                owner->guarded([&] { owner->onConnected(*self, failure); });
                            }
                        });
}

void DeckLink::onConnected(Connection& connection, const std::error_code& error) {
    if (error) {
        fail("cannot connect: " + error.message());
        return;
    }
    connection.state = State::greeting;
    std::error_code ignored;
    connection.socket.set_option(asio::ip::tcp::no_delay(true), ignored);
    lastReceivedMs_ = now();
    startRead(connection);
}

void DeckLink::greeted() {
    if (!connection_) return;
    connection_->state = State::greeted;
    connection_->cancelTask();  // the greeting's deadline is over
}

void DeckLink::startRead(Connection& connection) {
    connection.socket.async_read_some(
        asio::buffer(connection.input),
        [self = connection.shared_from_this()](const std::error_code& error, std::size_t bytes) {
            if (DeckLink* owner = self->owner) owner->guarded([&] { owner->onRead(*self, error, bytes); });
        });
}

void DeckLink::onRead(Connection& connection, const std::error_code& error, std::size_t bytes) {
    if (error) {
        fail(error == asio::error::eof ? std::string("the deck closed the connection")
                                       : "the link to the deck failed: " + error.message());
        return;
    }
    lastReceivedMs_ = now();
    std::vector<deckwire::ReadItem> items;
    items.swap(connection.items);
    items.clear();
    connection.reader.feed(std::string_view(connection.input.data(), bytes), items);
    for (const deckwire::ReadItem& item : items) {
        if (connection.owner != this) break;  // an earlier message dropped the connection
        if (const deckwire::ReadError* failure = std::get_if<deckwire::ReadError>(&item)) {
            switch (*failure) {
            case deckwire::ReadError::overlongLine:
                fail("the deck sent a line longer than " + std::to_string(deckwire::defaultMaxLineLength) +
                     " characters");
                break;
            case deckwire::ReadError::unterminatedBlock:
                fail("the deck sent a reply that did not end with a blank line");
                break;
            case deckwire::ReadError::tooManyParameters:
                fail("the deck sent a reply with too many lines");
                break;
            }
            break;
        }
        const deckwire::Block& block = std::get<deckwire::Block>(item);
        const std::optional<deckwire::Response> response = deckwire::parseResponse(block);
        if (!response) {
            fail("the deck sent " + narratedText(block.head) + ", which is no reply");
            break;
        }
        events_.onResponse(*response);
    }
    if (connection.owner != this) return;
    items.clear();
    connection.items.swap(items);  // keeps the capacity for the next read
    startRead(connection);
    events_.afterReading();
}

void DeckLink::write(std::string bytes) {
    if (!connection_) return;
    Connection& connection = *connection_;
    connection.outbox.push_back(std::move(bytes));
    if (!connection.writing) startWrite(connection);
}

void DeckLink::startWrite(Connection& connection) {
    connection.writing = true;
    // A deque keeps the front in place while more is queued behind it.
    asio::async_write(connection.socket, asio::buffer(connection.outbox.front()),
                      [self = connection.shared_from_this()](const std::error_code& error, std::size_t) {
                          if (DeckLink* owner = self->owner) owner->guarded([&] { owner->onWritten(*self, error); });
                      });
}

void DeckLink::onWritten(Connection& connection, const std::error_code& error) {
    connection.writing = false;
    if (error) {
        fail("cannot send to the deck: " + error.message());
        return;
    }
    connection.outbox.pop_front();
    if (!connection.outbox.empty()) startWrite(connection);
}

void DeckLink::wakeBy(int64_t atMs) {
    if (!connection_ || connection_->state != State::greeted) return;
    // A later deadline is checked when the earlier wait ends.
    if (!connection_->timerAt || atMs < *connection_->timerAt) armTimer(*connection_, atMs);
}

void DeckLink::armTimer(Connection& connection, int64_t atMs) {
    connection.cancelTask();
    connection.timerAt = atMs;
    connection.task = host_.scheduleAfter(std::max<int64_t>(0, atMs - now()), [self = connection.shared_from_this()] {
        self->task.reset();
        self->timerAt.reset();
        if (DeckLink* owner = self->owner) owner->guarded([&] { owner->onTimer(*self); });
    });
}

void DeckLink::onTimer(Connection& connection) {
    switch (connection.state) {
    case State::waiting:
        startConnect();
        return;
    case State::connecting:
        fail("no connection within " + std::to_string(timing_.connectTimeoutMs) + " ms");
        return;
    case State::greeting:
        fail("connected, but the deck did not greet within " + std::to_string(timing_.connectTimeoutMs) + " ms");
        return;
    case State::greeted:
        events_.onWake();
        return;
    case State::closed:
        return;
    }
}

void DeckLink::fail(const std::string& why) {
    close();
    events_.onFailed(why);
}

}  // namespace panelhost
