// Asio on Windows must know the oldest system it runs on; Windows 7 has
// every socket call it uses. A version the build chose wins.
#if defined(_WIN32) && !defined(_WIN32_WINNT)
#define _WIN32_WINNT 0x0601
#endif

#include "panelhost/facility/network_deck.h"

#include <asio.hpp>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>
#include <vector>

#include "panelhost/facility/clip_name_rules.h"
#include "panelhost/hyperdeck/block_reader.h"

namespace panelhost {

using hyperdeck::Connection;
using hyperdeck::Transport;
using Purpose = DeckCommand::Purpose;

// One connection attempt and, when it succeeds, that connection: everything
// an asynchronous operation or a task of the Host may still touch after the
// driver moved on. Each handler and task holds the Link, so its buffers
// outlive every operation on them, and acts only while `owner` is set: a
// link the driver dropped (or a driver destroyed) leaves its handlers
// nothing to do, and its task is cancelled.
struct NetworkDeck::Link : std::enable_shared_from_this<NetworkDeck::Link> {
    Link(asio::io_context& io, Host& host) : resolver(io), socket(io), reader(deckwire::Framing::responses), host(host) {}

    NetworkDeck* owner = nullptr;
    asio::ip::tcp::resolver resolver;
    asio::ip::tcp::socket socket;

    std::array<char, 4096> input{};
    deckwire::BlockReader reader;
    std::vector<deckwire::ReadItem> items;
    std::deque<std::string> outbox;  // the write in progress first
    bool writing = false;

    // One task of the Host for the phase the link is in: the back-off wait,
    // the deadline of connecting and greeting, then the keep-alive and poll.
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
constexpr std::size_t kMostWaiting = 64;

std::string quoted(const std::string& text) {
    // Control characters shown, not sent to the console; long texts cut.
    constexpr std::size_t longest = 80;
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == longest) {
            out += "...";
            break;
        }
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20 || c == 0x7f) {
            static const char digits[] = "0123456789abcdef";
            out += "\\x";
            out += digits[c >> 4];
            out += digits[c & 0xf];
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string responseText(const deckwire::Response& response) {
    std::string text = std::to_string(response.code);
    if (!response.text.empty()) text += " " + response.text;
    return text;
}

bool blankOrControl(unsigned char c) { return c <= 0x20 || c == 0x7f; }

// Every deck its own jitter, the same from run to run.
uint32_t seedFor(const DeckAddress& address, int32_t device, int32_t offset) {
    uint32_t hash = 2166136261u;
    const auto mix = [&hash](unsigned char byte) {
        hash ^= byte;
        hash *= 16777619u;
    };
    for (char c : address.host) mix(static_cast<unsigned char>(c));
    for (int shift = 0; shift < 16; shift += 8) mix(static_cast<unsigned char>(address.port >> shift));
    for (int shift = 0; shift < 32; shift += 8) {
        mix(static_cast<unsigned char>(static_cast<uint32_t>(device) >> shift));
        mix(static_cast<unsigned char>(static_cast<uint32_t>(offset) >> shift));
    }
    return hash;
}

DeckTiming checkedTiming(const DeckTiming& timing) {
    if (timing.firstRetryMs < 1 || timing.longestRetryMs < timing.firstRetryMs) {
        throw std::invalid_argument("the deck's retry times must be 1 ms or more, the longest not below the first");
    }
    if (timing.retryJitterPercent < 0 || timing.retryJitterPercent > 50) {
        throw std::invalid_argument("the deck's retry jitter must be 0 to 50 percent");
    }
    if (timing.watchdogSeconds < 1) throw std::invalid_argument("the deck's watchdog period must be 1 s or more");
    if (timing.connectTimeoutMs < 1) throw std::invalid_argument("the deck's connect timeout must be 1 ms or more");
    if (timing.pollMs < 1) throw std::invalid_argument("the deck's poll period must be 1 ms or more");
    if (timing.silenceMs < 0) throw std::invalid_argument("the deck's silence time may not be negative");
    if (timing.stableMs < 0) throw std::invalid_argument("the deck's stable time may not be negative");
    return timing;
}

bool isPowerOfTen(uint64_t n) {
    while (n >= 10 && n % 10 == 0) n /= 10;
    return n == 1;
}

}  // namespace

// ---- Addresses ---------------------------------------------------------------

DeckAddress parseDeckAddress(const std::string& text) {
    const auto fail = [&text](const std::string& why) {
        throw std::invalid_argument("deck address " + quoted(text) + ": " + why);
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
            fail("the host " + quoted(host) + " holds a blank, a bracket or a control character");
        }
    }
    DeckAddress address;
    address.host = host;
    if (port) {
        const bool digits = !port->empty() && port->size() <= 5 &&
                            std::all_of(port->begin(), port->end(), [](char c) { return c >= '0' && c <= '9'; });
        const long number = digits ? std::stol(*port) : 0;
        if (number < 1 || number > 65535) fail("the port " + quoted(*port) + " is not a number from 1 to 65535");
        address.port = static_cast<uint16_t>(number);
    }
    return address;
}

std::string formatDeckAddress(const DeckAddress& address) {
    const std::string host =
        address.host.find(':') == std::string::npos ? address.host : "[" + address.host + "]";
    return host + ":" + std::to_string(address.port);
}

// ---- Construction ------------------------------------------------------------

NetworkDeck::NetworkDeck(Host& host, asio::io_context& io, int32_t device, int32_t offset, DeckAddress address,
                           DeckTiming timing, DeckOptions options)
    : host_(host),
      io_(io),
      device_(device),
      offset_(offset),
      address_(std::move(address)),
      timing_(checkedTiming(timing)),
      options_(std::move(options)),
      control_(host, device, *this),
      retry_(timing_.firstRetryMs, timing_.longestRetryMs, timing_.retryJitterPercent,
             seedFor(address_, device, offset)),
      deck_(options_.shownSlots[0], options_.shownSlots[1]),
      connectionText_(hyperdeck::text(Connection::disconnected)),
      faults_(makeFaults()) {
    checkSlotMapPlace("deck", device, offset);
    if (address_.host.empty()) throw std::invalid_argument("the deck's address has no host");
    if (address_.port == 0) throw std::invalid_argument("the deck's port may not be 0");
}

FaultCapability NetworkDeck::makeFaults() {
    return FaultCapability(kDeckRecorder, {
        {"disconnect", [this](const FaultCall&) { return disconnect(); }},
        {"reconnect", [this](const FaultCall&) { return reconnect(); }},
        {"active-disk", [this](const FaultCall& call) { return setActiveDisk(static_cast<int>(call.number(0))); }},
        {"no-answer", [this](const FaultCall& call) { return setAnswering(!call.on(0)); }},
        {"lose-control", [this](const FaultCall&) { return loseControl(); }},
        {"regain-control", [this](const FaultCall&) { return regainControl(); }},
        {"operate", [this](const FaultCall& call) { return operate(*hyperdeck::transportFromText(call.text(0))); }},
    });
}

NetworkDeck::~NetworkDeck() {
    try {
        dropLink();
    } catch (...) {
        // Teardown goes on; the host is being taken down with us.
    }
}

int64_t NetworkDeck::silenceMs() const {
    return timing_.silenceMs > 0 ? timing_.silenceMs : int64_t{timing_.watchdogSeconds} * 1000;
}

int64_t NetworkDeck::pingIntervalMs() const {
    // Half of either keeps an idle, healthy deck answering well inside both.
    return std::max<int64_t>(1, std::min(int64_t{timing_.watchdogSeconds} * 1000, silenceMs()) / 2);
}

template <typename Work>
void NetworkDeck::guarded(Work&& work) noexcept {
    try {
        work();
    } catch (const std::exception& error) {
        try {
            narrate(std::string("internal error: ") + error.what());
        } catch (...) {
        }
    } catch (...) {
    }
}

void NetworkDeck::start() {
    control_.take([this](const std::string& line) { narrate(line); });
    publishSlot(hyperdeck::connectionSlot, connectionText_);
    publishDeck();
    if (phase_ == Phase::idle) beginAttempt(0);
}

std::string NetworkDeck::clockText() const {
    if (options_.clockText) return options_.clockText();
    const int64_t ms = now();
    std::string millis = std::to_string(ms % 1000);
    millis.insert(0, 3 - millis.size(), '0');
    return std::to_string(ms / 1000) + "." + millis + " s on the host's clock";
}

// ---- The link's life -----------------------------------------------------------

void NetworkDeck::beginAttempt(int64_t delayMs) {
    dropLink();
    link_ = std::make_shared<Link>(io_, host_);
    link_->owner = this;
    if (delayMs <= 0) {
        startConnect();
        return;
    }
    phase_ = Phase::waiting;
    armTimer(*link_, now() + delayMs);
}

void NetworkDeck::startConnect() {
    phase_ = Phase::connecting;
    if (announceRetries_) setConnection(hyperdeck::text(Connection::reconnecting));
    if (!quietAttempt_) narrate("connecting");
    quietAttempt_ = false;
    Link& link = *link_;
    armTimer(link, now() + timing_.connectTimeoutMs);
    // An address needs no lookup, which would go by a thread of Asio's own
    // and leave this turn of the event loop.
    std::error_code notAnAddress;
    const asio::ip::address literal = asio::ip::make_address(address_.host, notAnAddress);
    if (!notAnAddress) {
        link.socket.async_connect(asio::ip::tcp::endpoint(literal, address_.port),
                                  [self = link.shared_from_this()](const std::error_code& failure) {
                                      if (NetworkDeck* owner = self->owner) {
                                          owner->guarded([&] { owner->onConnected(*self, failure); });
                                      }
                                  });
        return;
    }
    link.resolver.async_resolve(
        address_.host, std::to_string(address_.port), asio::ip::tcp::resolver::numeric_service,
        [self = link.shared_from_this()](const std::error_code& error,
                                         const asio::ip::tcp::resolver::results_type& results) {
            if (NetworkDeck* owner = self->owner) owner->guarded([&] { owner->onResolved(*self, error, results); });
        });
}

template <typename Endpoints>
void NetworkDeck::onResolved(Link& link, const std::error_code& error, const Endpoints& results) {
    if (error) {
        lose("cannot find " + address_.host + ": " + error.message());
        return;
    }
    asio::async_connect(link.socket, results,
                        [self = link.shared_from_this()](const std::error_code& failure, const asio::ip::tcp::endpoint&) {
                            if (NetworkDeck* owner = self->owner) {
                                owner->guarded([&] { owner->onConnected(*self, failure); });
                            }
                        });
}

void NetworkDeck::onConnected(Link& link, const std::error_code& error) {
    if (error) {
        lose("cannot connect: " + error.message());
        return;
    }
    phase_ = Phase::greeting;
    std::error_code ignored;
    link.socket.set_option(asio::ip::tcp::no_delay(true), ignored);
    lastReceivedMs_ = now();
    startRead(link);
}

void NetworkDeck::startRead(Link& link) {
    link.socket.async_read_some(asio::buffer(link.input),
                                [self = link.shared_from_this()](const std::error_code& error, std::size_t bytes) {
                                    if (NetworkDeck* owner = self->owner) {
                                        owner->guarded([&] { owner->onRead(*self, error, bytes); });
                                    }
                                });
}

void NetworkDeck::onRead(Link& link, const std::error_code& error, std::size_t bytes) {
    if (error) {
        lose(error == asio::error::eof ? std::string("the deck closed the connection")
                                       : "the link to the deck failed: " + error.message());
        return;
    }
    lastReceivedMs_ = now();
    std::vector<deckwire::ReadItem> items;
    items.swap(link.items);
    items.clear();
    link.reader.feed(std::string_view(link.input.data(), bytes), items);
    for (const deckwire::ReadItem& item : items) {
        if (link.owner != this) break;  // an earlier message dropped the link
        if (const deckwire::ReadError* failure = std::get_if<deckwire::ReadError>(&item)) {
            switch (*failure) {
            case deckwire::ReadError::overlongLine:
                lose("the deck sent a line longer than " + std::to_string(deckwire::defaultMaxLineLength) +
                     " characters");
                break;
            case deckwire::ReadError::unterminatedBlock:
                lose("the deck sent a reply that did not end with a blank line");
                break;
            case deckwire::ReadError::tooManyParameters:
                lose("the deck sent a reply with too many lines");
                break;
            }
            break;
        }
        const deckwire::Block& block = std::get<deckwire::Block>(item);
        const std::optional<deckwire::Response> response = deckwire::parseResponse(block);
        if (!response) {
            lose("the deck sent " + quoted(block.head) + ", which is no reply");
            break;
        }
        onMessage(*response);
    }
    if (link.owner != this) return;
    items.clear();
    link.items.swap(items);  // keeps the capacity for the next read
    startRead(link);
    scheduleKeepAlive();
}

void NetworkDeck::write(Link& link, std::string bytes) {
    link.outbox.push_back(std::move(bytes));
    if (!link.writing) startWrite(link);
}

void NetworkDeck::startWrite(Link& link) {
    link.writing = true;
    // A deque keeps the front in place while more is queued behind it.
    asio::async_write(link.socket, asio::buffer(link.outbox.front()),
                      [self = link.shared_from_this()](const std::error_code& error, std::size_t) {
                          if (NetworkDeck* owner = self->owner) owner->guarded([&] { owner->onWritten(*self, error); });
                      });
}

void NetworkDeck::onWritten(Link& link, const std::error_code& error) {
    link.writing = false;
    if (error) {
        lose("cannot send to the deck: " + error.message());
        return;
    }
    link.outbox.pop_front();
    if (!link.outbox.empty()) startWrite(link);
}

void NetworkDeck::armTimer(Link& link, int64_t atMs) {
    link.cancelTask();
    link.timerAt = atMs;
    link.task = host_.scheduleAfter(std::max<int64_t>(0, atMs - now()), [self = link.shared_from_this()] {
        self->task.reset();
        self->timerAt.reset();
        if (NetworkDeck* owner = self->owner) owner->guarded([&] { owner->onTimer(*self); });
    });
}

void NetworkDeck::onTimer(Link& link) {
    switch (phase_) {
    case Phase::waiting:
        startConnect();
        return;
    case Phase::connecting:
        lose("no connection within " + std::to_string(timing_.connectTimeoutMs) + " ms");
        return;
    case Phase::greeting:
        lose("connected, but the deck did not greet within " + std::to_string(timing_.connectTimeoutMs) + " ms");
        return;
    case Phase::settingUp:
    case Phase::up:
        break;
    case Phase::idle:
    case Phase::held:
        return;
    }
    const int64_t at = now();
    const int64_t silence = silenceMs();
    if (at - lastReceivedMs_ >= silence) {
        lose("the deck has been silent for " + std::to_string(silence) + " ms");
        return;
    }
    if (inFlight_ && at - sentAtMs_ >= silence) {
        lose("the deck left " + inFlight_->text + " unanswered for " + std::to_string(silence) + " ms");
        return;
    }
    if (phase_ == Phase::up && at >= nextPollMs_) poll();
    if (!inFlight_ && queue_.empty() && at - lastSentMs_ >= pingIntervalMs()) send(deckcommands::ping());
    if (link.owner == this) scheduleKeepAlive();
}

void NetworkDeck::scheduleKeepAlive() {
    if (!linkOpen() || !link_) return;
    const int64_t silence = silenceMs();
    int64_t at = lastReceivedMs_ + silence;
    if (inFlight_) {
        at = std::min(at, sentAtMs_ + silence);
    } else if (queue_.empty()) {
        at = std::min(at, lastSentMs_ + pingIntervalMs());
    }
    if (phase_ == Phase::up) at = std::min(at, nextPollMs_);
    // A later deadline is checked when the earlier wait ends.
    if (!link_->timerAt || at < *link_->timerAt) armTimer(*link_, at);
}

void NetworkDeck::lose(const std::string& why) {
    const bool wasUp = phase_ == Phase::up;
    const bool proven = wasUp && now() - upSinceMs_ >= timing_.stableMs;
    dropLink();
    // Down before anything is published: a write the automatic makes in
    // answer to "disconnected" is dropped, not kept for the next link.
    phase_ = Phase::waiting;
    dropCommands("the link was lost");
    if (wasUp) {
        announceRetries_ = true;
        lostAt_ = clockText();
        setConnection(hyperdeck::text(Connection::disconnected));
    }
    // Only a link that stayed up starts the waits afresh: a deck that greets
    // and fails at once is tried at the longest wait, not every second.
    if (proven) retry_.reset();
    const int64_t delay = retry_.nextWaitMs();
    narrateLoss(why, delay);
    beginAttempt(delay);
}

void NetworkDeck::narrateLoss(const std::string& why, int64_t delayMs) {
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
    narrate(line + "; next attempt in " + std::to_string(delayMs) + " ms");
    lastLoss_ = why;
    lastLossNarratedMs_ = at;
    lossesUntold_ = 0;
}

void NetworkDeck::dropLink() {
    if (!link_) return;
    link_->close();
    link_.reset();
}

void NetworkDeck::dropCommands(const std::string& why) {
    if (inFlight_ && inFlight_->purpose == Purpose::user) {
        narrate(why + " before the deck answered " + inFlight_->text);
    }
    for (const DeckCommand& command : queue_) {
        if (command.purpose == Purpose::user) narrate(why + ": " + command.text + " was not sent");
    }
    inFlight_.reset();
    queue_.clear();
}

// ---- What the deck said --------------------------------------------------------

void NetworkDeck::onMessage(const deckwire::Response& response) {
    if (response.code == 120) {
        lose("the deck rejected the connection: " + responseText(response));
        return;
    }
    if (phase_ == Phase::greeting) {
        if (response.code == 500) {
            onGreeting(response);
        } else {
            lose("the peer did not greet as a deck does, it sent " + quoted(responseText(response)));
        }
        return;
    }
    if (response.code >= 500 && response.code <= 599) {
        onNotification(response);
    } else if (response.code >= 100 && response.code <= 299) {
        onReply(response);
    } else {
        narrate("ignores the deck's " + quoted(responseText(response)) + ", a reply of no known kind");
    }
}

void NetworkDeck::onGreeting(const deckwire::Response& response) {
    // A new link learns the deck afresh: what stands after its set-up is
    // what the deck says now, nothing left over from before.
    deck_ = DeckState(options_.shownSlots[0], options_.shownSlots[1]);
    shownOutside_.reset();
    deck_.mergeGreeting(response.parameters);
    queue_.clear();
    inFlight_.reset();
    slotsAsked_ = false;
    strayReplies_ = 0;
    phase_ = Phase::settingUp;
    lastReceivedMs_ = lastSentMs_ = now();
    link_->cancelTask();  // the greeting's deadline is over

    if (options_.enableRemote) send(deckcommands::enableRemote());
    send(deckcommands::watchdog(timing_.watchdogSeconds));
    send(deckcommands::notify());
    DeckCommand remote = deckcommands::remoteInfo();
    remote.purpose = Purpose::setUp;
    send(remote);
    send(deckcommands::deviceInfo());
    scheduleKeepAlive();
}

// The set-up's second half, once the slot count is known (or the deck would
// not say): the transport, every slot, the clips and the configuration.
void NetworkDeck::askForSlots() {
    slotsAsked_ = true;
    const auto setUp = [this](DeckCommand command) {
        command.purpose = Purpose::setUp;
        send(std::move(command));
    };
    setUp(deckcommands::transportInfo());
    const int count = deck_.slotCount().value_or(2);
    for (int slot = 1; slot <= count; ++slot) setUp(deckcommands::slotInfo(slot));
    for (int disk : {1, 2}) {
        const int chosen = deck_.chosenSlot(disk);
        if (chosen <= count) continue;
        narrate("disk " + std::to_string(disk) + " shows slot " + std::to_string(chosen) + ", but the deck has " +
                std::to_string(count) + (count == 1 ? " slot" : " slots"));
        setUp(deckcommands::slotInfo(chosen));
    }
    setUp(deckcommands::clipsCount());
    setUp(deckcommands::configuration());
}

void NetworkDeck::finishSetUpWhenAnswered() {
    if (phase_ != Phase::settingUp || !slotsAsked_) return;
    if (inFlight_ && inFlight_->purpose == Purpose::setUp) return;
    for (const DeckCommand& command : queue_) {
        if (command.purpose == Purpose::setUp) return;
    }
    phase_ = Phase::up;
    upSinceMs_ = now();
    nextPollMs_ = upSinceMs_ + timing_.pollMs;
    std::string about;
    if (!deck_.protocolVersion().empty()) about += "protocol version " + deck_.protocolVersion();
    if (!deck_.model().empty()) about += (about.empty() ? "" : ", ") + std::string("model ") + deck_.model();
    if (deck_.slotCount()) {
        about += (about.empty() ? "" : ", ") + std::to_string(*deck_.slotCount()) +
                 (*deck_.slotCount() == 1 ? " slot" : " slots");
    }
    narrate("connected" + (about.empty() ? std::string() : " (" + about + ")"));
    // Every slot as it now stands, changed or not, the connection last: the
    // automatic learns the deck as it is before it learns the link is back.
    publishDeck(true);
    narrateShownSlots();
    connectionText_ = upText();
    publishSlot(hyperdeck::connectionSlot, connectionText_, true);
    if (deck_.remoteEnabled() == false) narrate("remote control is off at the deck: it will refuse commands");
    scheduleKeepAlive();
}

void NetworkDeck::poll() {
    // Made up for within a poll: a notification the deck never sent, lost,
    // or that notify was refused for.
    nextPollMs_ = now() + timing_.pollMs;
    query(deckcommands::transportInfo());
    if (deck_.activeSlot()) query(deckcommands::slotInfo(*deck_.activeSlot()));
    if (deck_.remoteEnabled() == false) query(deckcommands::remoteInfo());
}

void NetworkDeck::onReply(const deckwire::Response& response) {
    if (!inFlight_ || !inFlight_->answeredBy(response.code)) {
        onStrayReply(response);
        return;
    }
    const DeckCommand command = std::move(*inFlight_);
    inFlight_.reset();
    if (response.code < 200) {
        onRefusal(command, response);
    } else {
        if (!command.clip.empty()) clipName_ = command.clip;
        if (command.purpose == Purpose::user) narrate("the deck took " + command.text);
        // What the deck did is asked at once, not left to a notification.
        if (command.movesTransport) query(deckcommands::transportInfo());
        takeData(response, command.slot, false);
    }
    if (phase_ == Phase::settingUp && !slotsAsked_ && command.answerCode == 204) askForSlots();
    finishSetUpWhenAnswered();
    pump();
}

void NetworkDeck::onStrayReply(const deckwire::Response& response) {
    // Dropped, data and all: it answers nothing that was asked, and the
    // command in flight still waits for its own answer.
    ++strayReplies_;
    if (strayReplies_ > 5 && !isPowerOfTen(strayReplies_)) return;
    std::string line = "ignores the deck's " + quoted(responseText(response)) + ", which answers no command";
    if (inFlight_) line += " (" + inFlight_->text + " waits for its answer)";
    if (strayReplies_ > 5) line += "; " + std::to_string(strayReplies_) + " such replies on this link";
    narrate(line);
}

void NetworkDeck::onRefusal(const DeckCommand& command, const deckwire::Response& response) {
    narrate("the deck refused " + command.text + ": " + responseText(response));
    // A name refused is no file on the deck: the next may have it.
    if (!command.requested.empty() && command.requested == lastRecordName_ && recordRepeats_ > 0) --recordRepeats_;
    if (response.code == 111 && deck_.setRemoteEnabled(false)) remoteChanged();
}

void NetworkDeck::remoteChanged() {
    const bool enabled = deck_.remoteEnabled().value_or(true);
    narrate(enabled ? "remote control is on at the deck" : "remote control is off at the deck: it will refuse commands");
    if (phase_ == Phase::up) setConnection(upText());
}

void NetworkDeck::onNotification(const deckwire::Response& response) {
    if (response.code == 500) {
        deck_.mergeGreeting(response.parameters);
        return;
    }
    takeData(response, std::nullopt, true);
}

void NetworkDeck::takeData(const deckwire::Response& response, std::optional<int> askedSlot, bool notification) {
    switch (response.code) {
    case 208:
    case 508:
        followUp(deck_.mergeTransport(response.parameters), notification, std::nullopt);
        break;
    case 202:
    case 502:
        followUp(deck_.mergeSlot(response.parameters, askedSlot), notification, notification ? std::nullopt : askedSlot);
        break;
    case 204:
        deck_.mergeDeviceInfo(response.parameters);
        break;
    case 214:
        deck_.mergeClipCount(response.parameters);
        break;
    case 211:
    case 511:
        deck_.mergeConfiguration(response.parameters);
        break;
    case 210:
    case 510:
        if (deck_.mergeRemote(response.parameters) && (phase_ == Phase::up || notification)) remoteChanged();
        break;
    default:
        return;  // 200 ok and replies that carry nothing of the slot map
    }
    publishDeck();
    narrateShownSlots();
}

void NetworkDeck::followUp(const DeckFollowUps& followUps, bool notification, std::optional<int> answeredSlot) {
    // A reply is the fullest answer to its own query: asking it again would bring the same.
    if (notification && followUps.transportInfo) query(deckcommands::transportInfo());
    for (int slot : followUps.slotInfo) {
        if (slot != answeredSlot) query(deckcommands::slotInfo(slot));
    }
    if (followUps.clipCount) query(deckcommands::clipsCount());
}

// ---- What goes to the deck -----------------------------------------------------

void NetworkDeck::send(DeckCommand command) {
    // A deck that answers slowly is dropped within the silence time, but a
    // writer faster than that must not pile commands up meanwhile.
    if (command.purpose == Purpose::user && queue_.size() >= kMostWaiting) {
        narrate(std::to_string(queue_.size()) + " commands already wait for the deck: drops " + command.text);
        return;
    }
    queue_.push_back(std::move(command));
    pump();
}

void NetworkDeck::query(DeckCommand command) {
    // One waiting copy of a query serves every reason to ask it.
    for (const DeckCommand& waiting : queue_) {
        if (waiting.text == command.text) return;
    }
    send(std::move(command));
}

void NetworkDeck::pump() {
    if (!linkOpen() || !link_ || inFlight_ || queue_.empty()) return;
    inFlight_ = std::move(queue_.front());
    queue_.pop_front();
    sentAtMs_ = lastSentMs_ = now();
    write(*link_, inFlight_->text + "\r\n");
    scheduleKeepAlive();
}

std::string NetworkDeck::nextClipName(const std::string& name) {
    if (name == lastRecordName_) {
        ++recordRepeats_;
    } else {
        lastRecordName_ = name;
        recordRepeats_ = 1;
    }
    return recordRepeats_ == 1 ? name : name + "-" + std::to_string(recordRepeats_);
}

void NetworkDeck::onWrite(Host&, int32_t device, int32_t slotNumber, const std::string& value, bool) {
    const std::string what = quoted(value) + " in slot " + std::to_string(slotNumber);
    if (device != device_) {
        narrate("ignores " + what + " of device " + std::to_string(device) + ", not its own");
        return;
    }
    // In control of the infodriver: the watchdog word is never sent back.
    if (slotNumber == hyperdeck::watchdogSlot) return;
    const int64_t relative = int64_t{slotNumber} - offset_;
    const bool record = relative == hyperdeck::recordSlot;
    if (!record && !(relative == hyperdeck::transportSlot && value == hyperdeck::stopCommand)) {
        narrate("ignores " + what + ": no command there");
        return;
    }
    if (!answering_) {
        narrate("does not answer: ignores " + what);
        return;
    }
    if (!linkOpen()) {
        narrate("deck " + connectionText_ + ": drops " + what);
        return;
    }
    if (!record) {
        send(deckcommands::stop());
        return;
    }
    std::string problem = clipNameProblem(value);
    const std::string clip = problem.empty() ? nextClipName(value) : value;
    if (problem.empty() && clip != value) problem = clipNameProblem(clip);
    if (!problem.empty()) {
        narrate("refuses the clip name " + quoted(clip) + ": " + problem + "; sends nothing");
        return;
    }
    DeckCommand command = deckcommands::record(clip);
    command.requested = value;
    send(std::move(command));
}

FaultAnswer NetworkDeck::sendForFault(DeckCommand command, const std::string& what) {
    if (!linkOpen()) {
        return FaultAnswer::refused("the deck is " + connectionText_ + ", so it cannot be told to " + what);
    }
    send(std::move(command));
    return FaultAnswer::done();
}

// ---- Faults --------------------------------------------------------------------

FaultAnswer NetworkDeck::disconnect() {
    if (phase_ == Phase::held) return FaultAnswer::done();
    const bool wasUp = phase_ == Phase::up;
    dropLink();
    dropCommands("disconnected");
    phase_ = Phase::held;
    if (wasUp) lostAt_ = clockText();
    setConnection(hyperdeck::text(Connection::disconnected));
    narrate("drops the link to the deck and holds it down");
    return FaultAnswer::done();
}

FaultAnswer NetworkDeck::reconnect() {
    if (phase_ != Phase::waiting && phase_ != Phase::held) return FaultAnswer::done();
    announceRetries_ = true;
    quietAttempt_ = false;
    retry_.reset();
    beginAttempt(0);
    return FaultAnswer::done();
}

FaultAnswer NetworkDeck::setActiveDisk(int disk) {
    if (disk != 1 && disk != 2) throw std::invalid_argument("a deck has disks 1 and 2, not " + std::to_string(disk));
    const int slot = deck_.chosenSlot(disk);
    return sendForFault(deckcommands::selectSlot(slot),
                        "select disk " + std::to_string(disk) + " (slot " + std::to_string(slot) + ")");
}

FaultAnswer NetworkDeck::setAnswering(bool answering) {
    if (answering_ == answering) return FaultAnswer::done();
    answering_ = answering;
    narrate(answering ? "passes commands to the deck again" : "stops passing commands to the deck");
    return FaultAnswer::done();
}

FaultAnswer NetworkDeck::loseControl() {
    control_.lose([this](const std::string& line) { narrate(line); });
    return FaultAnswer::done();
}

FaultAnswer NetworkDeck::regainControl() {
    if (!control_.regain([this](const std::string& line) { narrate(line); })) return FaultAnswer::done();
    publishSlot(hyperdeck::connectionSlot, connectionText_);
    publishDeck();
    return FaultAnswer::done();
}

FaultAnswer NetworkDeck::operate(Transport state) {
    DeckCommand command;
    switch (state) {
    case Transport::record: command = deckcommands::record(std::string()); break;
    case Transport::stopped: command = deckcommands::stop(); break;
    case Transport::play: command = deckcommands::play(); break;
    case Transport::playLoop: command = deckcommands::play("loop", "true"); break;
    case Transport::forward: command = deckcommands::play("speed", "200"); break;
    case Transport::rewind: command = deckcommands::play("speed", "-200"); break;
    case Transport::preview: command = deckcommands::preview(); break;
    }
    return sendForFault(std::move(command), std::string("go to ") + hyperdeck::text(state));
}

// ---- State and publishing ------------------------------------------------------

Transport NetworkDeck::transport() const { return deck_.transport().value_or(Transport::stopped); }

std::string NetworkDeck::transportText() const { return deck_.transportText().value_or(std::string()); }

std::optional<std::string> NetworkDeck::lastKnownSince() const {
    if (phase_ == Phase::up) return std::nullopt;
    return lostAt_;
}

std::string NetworkDeck::summary() const {
    std::string text = name() + ": " + connectionText_;
    if (linkUp() && !deck_.protocolVersion().empty()) text += " (protocol " + deck_.protocolVersion() + ")";
    const std::optional<std::string> since = lastKnownSince();
    // What stands while the link is down is only what the deck said before.
    text += since ? "; last known when the link was lost at " + *since + ": " : std::string(", ");
    const std::optional<std::string> transportNow = deck_.transportText();
    text += transportNow ? *transportNow : std::string("transport not known");
    if (transportNow && *transportNow == "record" && !clipName_.empty()) text += " " + quoted(clipName_);
    if (deck_.activeDisk()) text += " on disk " + std::to_string(*deck_.activeDisk());
    text += ";";
    for (int disk : {1, 2}) {
        const std::optional<std::string> media = deck_.slotText(hyperdeck::mediaSlot(disk));
        const std::optional<std::string> seconds = deck_.slotText(hyperdeck::remainingSlot(disk));
        text += std::string(disk == 1 ? " disk 1" : ", disk 2");
        if (deck_.shownSlot(disk) != disk) text += " (slot " + std::to_string(deck_.shownSlot(disk)) + ")";
        text += " " + (media ? *media + " " + seconds.value_or("0") + " s" : std::string("not known"));
    }
    if (deck_.clipCount()) text += "; " + std::to_string(*deck_.clipCount()) + (*deck_.clipCount() == 1 ? " clip" : " clips");
    if (linkUp() && deck_.remoteEnabled() == false) text += "; remote control off";
    if (phase_ == Phase::held) text += "; held disconnected";
    if (!answering_) text += "; not passing commands";
    if (!inControl()) text += "; infodriver internal";
    return text;
}

std::string NetworkDeck::upText() const {
    return deck_.remoteEnabled() == false ? std::string("remote control disabled")
                                          : std::string(hyperdeck::text(Connection::connected));
}

void NetworkDeck::setConnection(const std::string& text) {
    connectionText_ = text;
    publishSlot(hyperdeck::connectionSlot, connectionText_);
}

void NetworkDeck::publishDeck(bool everySlot) {
    if (phase_ != Phase::up) return;
    // In slot order: the speed goes out before the transport it belongs to.
    for (int32_t relative : {hyperdeck::speedSlot, hyperdeck::transportSlot, hyperdeck::fileFormatSlot,
                             hyperdeck::activeDiskSlot, hyperdeck::disk1MediaSlot, hyperdeck::disk1RemainingSlot,
                             hyperdeck::disk2MediaSlot, hyperdeck::disk2RemainingSlot, hyperdeck::clipCountSlot}) {
        if (const std::optional<std::string> value = deck_.slotText(relative)) publishSlot(relative, *value, everySlot);
    }
}

void NetworkDeck::publishSlot(int32_t relative, const std::string& value, bool always) {
    if (!inControl()) return;
    const int32_t absolute = slot(relative);
    if (!always && host_.slotValue(device_, absolute) == value) return;
    host_.publish(device_, absolute, value);
}

void NetworkDeck::narrateShownSlots() {
    if (phase_ != Phase::up) return;
    const std::optional<int> outside = deck_.activeOutsideChosen();
    if (outside == shownOutside_) return;
    const std::string chosen =
        std::to_string(deck_.chosenSlot(1)) + " and " + std::to_string(deck_.chosenSlot(2));
    if (outside) {
        narrate("the deck's active slot is slot " + std::to_string(*outside) + ", neither of the slots shown (" +
                chosen + "): disk 2 shows slot " + std::to_string(*outside) + " while it is active" +
                (deck_.recording() ? ", and the deck records there" : ""));
    } else {
        narrate("the deck's active slot is one of the slots shown (" + chosen + ") again");
    }
    shownOutside_ = outside;
}

void NetworkDeck::narrate(const std::string& line) const {
    if (narrator_) narrator_(name() + ": " + line);
}

std::string NetworkDeck::name() const {
    std::string text = "HyperDeck " + std::to_string(device_);
    if (offset_ != 0) text += "+" + std::to_string(offset_);
    return text + " at " + formatDeckAddress(address_);
}

}  // namespace panelhost
