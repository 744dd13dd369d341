// Asio on Windows must know the oldest system it runs on; Windows 7 has
// every socket call it uses. A version the build chose wins.
#if defined(_WIN32) && !defined(_WIN32_WINNT)
#define _WIN32_WINNT 0x0601
#endif

#include "panelhost/facility/deck_recorder.h"

#include <asio.hpp>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>
#include <vector>

#include "panelhost/hyperdeck/block_reader.h"

namespace panelhost {

using hyperdeck::Connection;
using hyperdeck::Transport;
using SteadyClock = std::chrono::steady_clock;

// One connection attempt and, when it succeeds, that connection: everything
// an asynchronous operation may still touch after the driver moved on. Each
// handler holds the Link, so its buffers outlive every operation on them,
// and acts only while `owner` is set: a link the driver dropped (or a
// driver destroyed) leaves its handlers nothing to do.
struct DeckRecorder::Link : std::enable_shared_from_this<DeckRecorder::Link> {
    explicit Link(asio::io_context& io) : resolver(io), socket(io), timer(io) {}

    // Set by beginAttempt and cleared by close(). Each handler reads it before it touches the
    // driver, so this pointer may outlive the driver only as null.
    DeckRecorder* owner = nullptr;
    asio::ip::tcp::resolver resolver;
    asio::ip::tcp::socket socket;
    // One timer for the phase the link is in: the back-off wait, the
    // deadline of connecting and greeting, then the keep-alive.
    asio::steady_timer timer;
    uint64_t timerArm = 0;  // a wait whose arm is not the latest is stale
    // When the latest wait ends; empty once it has ended. scheduleKeepAlive compares against it to
    // see whether an earlier wait already covers a new deadline.
    std::optional<TimePoint> timerAt;

    std::array<char, 4096> input{};
    deckwire::BlockReader reader;
    std::vector<deckwire::ReadItem> items;
    std::deque<std::string> outbox;  // the write in progress first
    bool writing = false;

    // Cancelled operations still run their handlers later, with an error, from the io_context.
    // Clearing `owner` first makes those late handlers do nothing. The handlers hold the Link
    // themselves, so this may be called from inside one of them.
    void close() noexcept {
        owner = nullptr;
        try {
            resolver.cancel();
            timer.cancel();
        } catch (...) {
            // Nothing is left to cancel then.
        }
        // The error code form of close does not throw, which a noexcept function on the
        // destructor's path needs; the link is given up whatever the result.
        std::error_code ignored;
        socket.close(ignored);
    }
};

namespace {

constexpr const char* kRecordCommand = "record";

std::string quoted(const std::string& text) {
    // Control characters shown, not sent to the console; long texts cut.
    constexpr std::size_t longest = 80;
    // `longest` counts bytes of the input, not of the output: a text of exactly 80 bytes is shown
    // whole, one of 81 gets the first 80 and "...".
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == longest) {
            out += "...";
            break;
        }
        // Where char is signed, a byte of 0x80 or more would be negative, count as a control
        // character below and index `digits` out of range. As unsigned it passes through
        // unchanged.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20 || c == 0x7f) {
            static const char digits[] = "0123456789abcdef";
            // Two hex digits, high half first: byte 0x1b gives 1 and 11, so it is shown as \x1b.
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

// A command's one line, without its line end.
std::string commandLine(const std::string& name, const deckwire::Parameters& parameters = {}) {
    // The bare text is what is queued, compared in query() and narrated; pump() adds the line end
    // again when it sends.
    std::string text = deckwire::formatCommand(name, parameters, deckwire::CommandForm::oneLine);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

std::string responseText(const deckwire::Response& response) {
    std::string text = std::to_string(response.code);
    if (!response.text.empty()) text += " " + response.text;
    return text;
}

// Rounds down to whole milliseconds: 999.9 ms counts as 999, so a limit is reached only once its
// last millisecond is complete.
int64_t millisecondsBetween(SteadyClock::time_point from, SteadyClock::time_point to) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

// The space itself is 0x20 and so counts. Bytes of 0x80 and above do not, which lets host names in
// UTF-8 through.
bool blankOrControl(unsigned char c) { return c <= 0x20 || c == 0x7f; }

}  // namespace

// ---- Addresses ---------------------------------------------------------------

DeckAddress parseDeckAddress(const std::string& text) {
    // Always throws, so the code after each call may rely on the condition it checked.
    const auto fail = [&text](const std::string& why) {
        throw std::invalid_argument("deck address " + quoted(text) + ": " + why);
    };
    if (text.empty()) fail("no host given");
    std::string host;
    std::optional<std::string> port;
    // "[fe80::1]:9993" gives host fe80::1 and port 9993; "[fe80::1]" leaves the port at
    // DeckAddress's default. "[]" yields an empty host, which is refused further down.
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
        // The number of colons decides: "deck1:9993" has one and splits into host and port, while
        // "fe80::1" has two and is taken whole. A bare IPv6 address therefore needs brackets to
        // carry a port.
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
        // At most five digits keeps std::stol within range: the largest value it can see is 99999,
        // which the range check then refuses. "deck1:" has an empty port, becomes 0 and is refused
        // too, while "00080" is read as 80.
        const bool digits = !port->empty() && port->size() <= 5 &&
                            std::all_of(port->begin(), port->end(), [](char c) { return c >= '0' && c <= '9'; });
        const long number = digits ? std::stol(*port) : 0;
        if (number < 1 || number > 65535) fail("the port " + quoted(*port) + " is not a number from 1 to 65535");
        address.port = static_cast<uint16_t>(number);
    }
    return address;
}

// The brackets let parseDeckAddress read the result back: fe80::1 with port 9993 becomes
// "[fe80::1]:9993", where without them the port would pass for part of the address.
std::string formatDeckAddress(const DeckAddress& address) {
    const std::string host =
        address.host.find(':') == std::string::npos ? address.host : "[" + address.host + "]";
    return host + ":" + std::to_string(address.port);
}

// ---- Construction ------------------------------------------------------------

DeckRecorder::DeckRecorder(Host& host, asio::io_context& io, int32_t device, int32_t offset, DeckAddress address,
                           DeckTiming timing)
    : host_(host),
      io_(io),
      device_(device),
      offset_(offset),
      address_(std::move(address)),
      timing_(timing),
      nextRetryMs_(timing.firstRetryMs),
      connectionText_(hyperdeck::text(Connection::disconnected)) {
    if (device < 1) throw std::invalid_argument("deck device " + std::to_string(device) + " is not 1 or more");
    // Added in 64 bits, since an offset near either end of int32_t would overflow before the check
    // could refuse it.
    const int64_t first = int64_t{offset} + hyperdeck::connectionSlot;
    const int64_t last = int64_t{offset} + hyperdeck::clipCountSlot;
    // The whole span from the first to the last slot must lie in range, and the watchdog slot may
    // not fall inside it. onWrite ignores writes to that slot whatever the offset is, so a deck
    // slot placed there could never be served.
    if (first < kFirstSlot || last > kLastSlot ||
        (first <= hyperdeck::watchdogSlot && hyperdeck::watchdogSlot <= last)) {
        throw std::invalid_argument("deck offset " + std::to_string(offset) + " puts its slots " +
                                    std::to_string(first) + ".." + std::to_string(last) + " outside " +
                                    std::to_string(kFirstSlot) + ".." + std::to_string(kLastSlot) +
                                    " or onto the watchdog slot " + std::to_string(hyperdeck::watchdogSlot));
    }
    if (address_.host.empty()) throw std::invalid_argument("the deck's address has no host");
    if (address_.port == 0) throw std::invalid_argument("the deck's port may not be 0");
    // A first wait of 0 would stay 0 however often lose() doubles it, and the driver would retry
    // without a pause.
    if (timing_.firstRetryMs < 1 || timing_.longestRetryMs < timing_.firstRetryMs) {
        throw std::invalid_argument("the deck's retry times must be 1 ms or more, the longest not below the first");
    }
    if (timing_.watchdogSeconds < 1) throw std::invalid_argument("the deck's watchdog period must be 1 s or more");
    if (timing_.connectTimeoutMs < 1) throw std::invalid_argument("the deck's connect timeout must be 1 ms or more");
    // 0 is allowed and means that silenceMs() takes the watchdog period instead.
    if (timing_.silenceMs < 0) throw std::invalid_argument("the deck's silence time may not be negative");
}

// The link goes first, so that handlers still queued in the io_context find no owner and never
// reach the destroyed driver. The io_context may run on after this.
DeckRecorder::~DeckRecorder() {
    try {
        dropLink();
        if (inControl_) host_.detachDriver(device_);
    } catch (...) {
        // Teardown goes on; the host is being taken down with us.
    }
}

// How long the deck may stay quiet, or leave a command unanswered, before the link is given up.
// With a watchdog of 5 s and no silence time set, 5000 ms.
int64_t DeckRecorder::silenceMs() const {
    return timing_.silenceMs > 0 ? timing_.silenceMs : int64_t{timing_.watchdogSeconds} * 1000;
}

// With a watchdog of 5 s and a silence time of 2000 ms, the smaller is 2000 and a ping goes out
// after 1000 ms without sending. The floor of 1 matters for a silence time of 1 ms, whose half
// would be 0.
int64_t DeckRecorder::pingIntervalMs() const {
    // Half of either keeps an idle, healthy deck answering well inside both.
    return std::max<int64_t>(1, std::min(int64_t{timing_.watchdogSeconds} * 1000, silenceMs()) / 2);
}

// Every handler enters the driver through here. An exception that left a handler would come out of
// the io_context's run call and stop whatever else runs on it, so it ends as a narrated line, and
// a narrator that throws is silenced as well.
template <typename Work>
void DeckRecorder::guarded(Work&& work) noexcept {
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

// May be called again: control is taken only when not held, and a connection is begun only from
// idle. A link held down by disconnect() is therefore not raised by this.
void DeckRecorder::start() {
    if (!inControl_) {
        host_.attachDriver(device_, *this);
        inControl_ = true;
        narrate("takes control of device " + std::to_string(device_));
    }
    // Must follow the attach, since publishSlot does nothing while the driver is not in control.
    publishSlot(hyperdeck::connectionSlot, connectionText_);
    publishDeck();
    if (phase_ == Phase::idle) beginAttempt(0);
}

// ---- The link's life -----------------------------------------------------------

void DeckRecorder::beginAttempt(int64_t delayMs) {
    // Each attempt gets a fresh Link with its own socket, reader and outbox, so half a reply or an
    // unsent command of the old link cannot leak into the new one. A back-off wait belongs to the
    // link that will connect when it ends.
    dropLink();
    link_ = std::make_shared<Link>(io_);
    link_->owner = this;
    if (delayMs <= 0) {
        startConnect();
        return;
    }
    phase_ = Phase::waiting;
    armTimer(*link_, SteadyClock::now() + std::chrono::milliseconds(delayMs));
}

// Runs on a link that beginAttempt has just made, either at once or when its back-off wait ends.
void DeckRecorder::startConnect() {
    phase_ = Phase::connecting;
    // Until a link has been lost, or reconnect() was called, failed attempts leave the connection
    // text as it was; "reconnecting" is for a deck that is being sought again.
    if (announceRetries_) setConnection(hyperdeck::text(Connection::reconnecting));
    narrate("connecting");
    Link& link = *link_;
    // One deadline covers finding the host, connecting and the greeting. onResolved and
    // onConnected do not renew it, so a slow lookup leaves less time for the rest.
    armTimer(link, SteadyClock::now() + std::chrono::milliseconds(timing_.connectTimeoutMs));
    // The port is already a number, so numeric_service spares a lookup of service names.
    link.resolver.async_resolve(
        address_.host, std::to_string(address_.port), asio::ip::tcp::resolver::numeric_service,
        [self = link.shared_from_this()](const std::error_code& error,
                                         const asio::ip::tcp::resolver::results_type& results) {
            if (DeckRecorder* owner = self->owner) owner->guarded([&] { owner->onResolved(*self, error, results); });
        });
}

template <typename Endpoints>
void DeckRecorder::onResolved(Link& link, const std::error_code& error, const Endpoints& results) {
    if (error) {
        lose("cannot find " + address_.host + ": " + error.message());
        return;
    }
    // Tries the resolved addresses one after another and fails only when none accepts, so a host
    // with both IPv6 and IPv4 addresses is reached by whichever works.
    asio::async_connect(link.socket, results,
                        [self = link.shared_from_this()](const std::error_code& failure, const asio::ip::tcp::endpoint&) {
                            if (DeckRecorder* owner = self->owner) {
                                owner->guarded([&] { owner->onConnected(*self, failure); });
                            }
                        });
}

void DeckRecorder::onConnected(Link& link, const std::error_code& error) {
    if (error) {
        lose("cannot connect: " + error.message());
        return;
    }
    // A TCP connection alone is not "connected": the phase becomes up, and commands may go out,
    // only once the deck has greeted.
    phase_ = Phase::greeting;
    std::error_code ignored;
    // Commands are short lines, which the socket might otherwise hold back to join with later
    // ones. If the option cannot be set the link still works, only slower, so the error is passed
    // over.
    link.socket.set_option(asio::ip::tcp::no_delay(true), ignored);
    lastReceived_ = SteadyClock::now();
    startRead(link);
}

// One read at a time for each link: onRead starts the next after it has handled this one, so
// `input` is never filled while it is being parsed.
void DeckRecorder::startRead(Link& link) {
    link.socket.async_read_some(asio::buffer(link.input),
                                [self = link.shared_from_this()](const std::error_code& error, std::size_t bytes) {
                                    if (DeckRecorder* owner = self->owner) {
                                        owner->guarded([&] { owner->onRead(*self, error, bytes); });
                                    }
                                });
}

void DeckRecorder::onRead(Link& link, const std::error_code& error, std::size_t bytes) {
    if (error) {
        // An orderly close by the deck arrives as an end-of-file error, told apart here only for
        // the wording; both cases lead to a new attempt.
        lose(error == asio::error::eof ? std::string("the deck closed the connection")
                                       : "the link to the deck failed: " + error.message());
        return;
    }
    lastReceived_ = SteadyClock::now();
    std::vector<deckwire::ReadItem> items;
    items.swap(link.items);
    items.clear();
    // One read may complete several replies, or none when a reply is split over reads; the reader
    // keeps what is unfinished until the next feed.
    link.reader.feed(std::string_view(link.input.data(), bytes), items);
    for (const deckwire::ReadItem& item : items) {
        if (link.owner != this) break;  // an earlier message dropped the link
        // An unreadable reply costs the link instead of being skipped: the command it answered
        // would stay in flight and hold back the whole queue.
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
        onMessage(link, *response);
    }
    // After a loss the driver already has another link with its own timer, so nothing more may be
    // started on this one. The handler's own share keeps `link` valid up to here.
    if (link.owner != this) return;
    items.clear();
    link.items.swap(items);  // keeps the capacity for the next read
    startRead(link);
    scheduleKeepAlive();
}

// Asio allows only one async_write on a socket at a time, since two could mix their bytes. Later
// texts wait in the outbox, and onWritten starts the next.
void DeckRecorder::write(Link& link, std::string bytes) {
    link.outbox.push_back(std::move(bytes));
    if (!link.writing) startWrite(link);
}

void DeckRecorder::startWrite(Link& link) {
    link.writing = true;
    // A deque keeps the front in place while more is queued behind it.
    asio::async_write(link.socket, asio::buffer(link.outbox.front()),
                      [self = link.shared_from_this()](const std::error_code& error, std::size_t) {
                          if (DeckRecorder* owner = self->owner) owner->guarded([&] { owner->onWritten(*self, error); });
                      });
}

void DeckRecorder::onWritten(Link& link, const std::error_code& error) {
    link.writing = false;
    if (error) {
        lose("cannot send to the deck: " + error.message());
        return;
    }
    // Removed only now, since the write used the string's own memory until it completed.
    link.outbox.pop_front();
    if (!link.outbox.empty()) startWrite(link);
}

void DeckRecorder::armTimer(Link& link, TimePoint at) {
    link.timerAt = at;
    // Setting a new expiry cancels the old wait, but a wait that has already ended may have its
    // handler queued with no error. That handler carries the older number, say 3 when the latest
    // is 4, and gives up.
    const uint64_t arm = ++link.timerArm;
    link.timer.expires_at(at);
    link.timer.async_wait([self = link.shared_from_this(), arm](const std::error_code& error) {
        if (error || self->timerArm != arm) return;
        DeckRecorder* owner = self->owner;
        if (!owner) return;
        // Cleared before onTimer runs, so that scheduleKeepAlive does not take the wait just ended
        // for one still pending and leave the link without a timer.
        self->timerAt.reset();
        owner->guarded([&] { owner->onTimer(*self); });
    });
}

// What an ended wait means depends on the phase alone. In the up phase the timer may ring early,
// because a newer reply or command has moved the deadline, so every limit is measured again before
// anything is done.
void DeckRecorder::onTimer(Link& link) {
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
    case Phase::up:
        break;
    case Phase::idle:
    case Phase::held:
        return;
    }
    const TimePoint now = SteadyClock::now();
    const int64_t silence = silenceMs();
    if (millisecondsBetween(lastReceived_, now) >= silence) {
        lose("the deck has been silent for " + std::to_string(silence) + " ms");
        return;
    }
    // Checked apart from the silence above: notifications keep lastReceived_ fresh even when the
    // deck never answers the command in flight, and the queue would then stand still.
    if (inFlight_ && millisecondsBetween(sentAt_, now) >= silence) {
        lose("the deck left " + inFlight_->text + " unanswered for " + std::to_string(silence) + " ms");
        return;
    }
    // Any command resets lastSent_, so a ping is needed only when nothing is in flight or waiting.
    // Its answer in turn renews lastReceived_.
    if (!inFlight_ && queue_.empty() && millisecondsBetween(lastSent_, now) >= pingIntervalMs()) {
        send(Outgoing{"ping", Purpose::setup, std::nullopt, std::string()});
    }
    if (link.owner == this) scheduleKeepAlive();
}

void DeckRecorder::scheduleKeepAlive() {
    if (phase_ != Phase::up || !link_) return;
    const std::chrono::milliseconds silence(silenceMs());
    // With a silence time of 5000 ms and pings every 2500, a deck last heard at 10000 and last
    // sent to at 9000 is due at 11500, for a ping. With a command in flight since 9900 it is due
    // at 14900, when that command counts as unanswered.
    TimePoint at = lastReceived_ + silence;
    if (inFlight_) {
        at = std::min(at, sentAt_ + silence);
    } else if (queue_.empty()) {
        at = std::min(at, lastSent_ + std::chrono::milliseconds(pingIntervalMs()));
    }
    // A later deadline is checked when the earlier wait ends.
    if (!link_->timerAt || at < *link_->timerAt) armTimer(*link_, at);
}

// The one way a link fails: drops it, forgets its commands and begins the back-off for the next.
// Callers must return at once, as their Link is no longer the driver's.
void DeckRecorder::lose(const std::string& why) {
    // Read before the phase changes. Only the loss of a greeted link is published as a
    // disconnection; an attempt that fails leaves the connection text alone.
    const bool wasUp = phase_ == Phase::up;
    dropLink();
    // Down before anything is published: a write the automatic makes in
    // answer to "disconnected" is dropped, not kept for the next link.
    phase_ = Phase::waiting;
    dropCommands("the link was lost");
    if (wasUp) {
        announceRetries_ = true;
        setConnection(hyperdeck::text(Connection::disconnected));
    }
    const int64_t delay = nextRetryMs_;
    // With a first wait of 1000 ms and a longest of 5000, failures in a row wait 1000, 2000, 4000,
    // 5000 and then 5000 each time. A greeting or reconnect() starts over from the first.
    nextRetryMs_ = std::min(nextRetryMs_ * 2, timing_.longestRetryMs);
    narrate(why + "; next attempt in " + std::to_string(delay) + " ms");
    beginAttempt(delay);
}

// Gives up only the driver's share; the Link itself goes when the last of its handlers has run.
// Does nothing when there is no link.
void DeckRecorder::dropLink() {
    if (!link_) return;
    link_->close();
    link_.reset();
}

// Only user commands are worth a line, since their effect is lost. Set-up commands and queries are
// issued afresh after the next greeting. The one in flight is worded differently because the deck
// may have carried it out before the link went.
void DeckRecorder::dropCommands(const std::string& why) {
    if (inFlight_ && inFlight_->purpose == Purpose::user) {
        narrate(why + " before the deck answered " + inFlight_->text);
    }
    for (const Outgoing& command : queue_) {
        if (command.purpose == Purpose::user) narrate(why + ": " + command.text + " was not sent");
    }
    inFlight_.reset();
    queue_.clear();
}

// ---- What the deck said --------------------------------------------------------

void DeckRecorder::onMessage(Link&, const deckwire::Response& response) {
    // Tested before the phase and the ranges: it can come in place of the greeting, and later it
    // would pass for a refusal of the command in flight.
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
    // 5xx messages come unasked and must not use up the command in flight; 1xx and 2xx are the
    // answer to it. Any other code is only narrated, and the command goes on waiting.
    if (response.code >= 500 && response.code <= 599) {
        onNotification(response);
    } else if (response.code >= 100 && response.code <= 299) {
        onReply(response);
    } else {
        narrate("ignores the deck's " + quoted(responseText(response)) + ", a reply of no known kind");
    }
}

void DeckRecorder::onGreeting(const deckwire::Response& response) {
    deck_.mergeGreeting(response.parameters);
    queue_.clear();  // a new link starts with its own set-up
    inFlight_.reset();
    // From here on pump() sends and publishDeck() publishes, so the old queue and the old command
    // in flight must be gone before this line.
    phase_ = Phase::up;
    everConnected_ = true;
    nextRetryMs_ = timing_.firstRetryMs;
    lastReceived_ = lastSent_ = SteadyClock::now();
    link_->timerAt.reset();  // the greeting's deadline is over
    std::string about;
    if (!deck_.protocolVersion().empty()) about += "protocol version " + deck_.protocolVersion();
    if (!deck_.model().empty()) about += (about.empty() ? "" : ", ") + std::string("model ") + deck_.model();
    narrate("connected" + (about.empty() ? std::string() : " (" + about + ")"));
    setConnection(hyperdeck::text(Connection::connected));

    // The first command leaves at once, and the six after it wait in the queue, each sent when the
    // one before is answered.
    send(Outgoing{commandLine("watchdog", {{"period", std::to_string(timing_.watchdogSeconds)}}), Purpose::setup,
                  std::nullopt, std::string()});
    // Asked for before the queries below: a change at the deck after its answer then arrives as a
    // notification, where the other order would leave a gap in which it went unseen.
    send(Outgoing{commandLine("notify", {{"transport", "true"},
                                         {"slot", "true"},
                                         {"remote", "true"},
                                         {"configuration", "true"}}),
                  Purpose::setup, std::nullopt, std::string()});
    query(commandLine("transport info"));
    query(commandLine("slot info", {{"slot id", "1"}}), 1);
    query(commandLine("slot info", {{"slot id", "2"}}), 2);
    query(commandLine("clips count"));
    query(commandLine("configuration"));
    scheduleKeepAlive();
}

// Replies carry no mark of the command they answer. The match rests on there being one command in
// flight, so a reply with none means the two sides are out of step, and the link is begun anew.
void DeckRecorder::onReply(const deckwire::Response& response) {
    if (!inFlight_) {
        lose("the deck sent " + quoted(responseText(response)) + ", answering no command");
        return;
    }
    // Taken out first, because takeData may queue a follow-up query, and pump() sends nothing
    // while a command is still in flight.
    const Outgoing command = std::move(*inFlight_);
    inFlight_.reset();
    if (response.code < 200) {
        narrate("the deck refused " + command.text + ": " + responseText(response));
    } else {
        // Only a record written to the record slot carries a clip. The name is kept once the deck
        // has accepted it, so a refused record leaves the earlier name in the summary.
        if (!command.clip.empty()) {
            clipName_ = command.clip;
            narrate("the deck took " + command.text);
        } else if (command.purpose == Purpose::user) {
            narrate("the deck took " + command.text);
        }
        takeData(response, command.disk, false);
    }
    pump();
}

void DeckRecorder::onNotification(const deckwire::Response& response) {
    if (response.code == 500) {
        deck_.mergeGreeting(response.parameters);
        return;
    }
    takeData(response, std::nullopt, true);
}

// Answers and notifications of one kind carry the same data under 2xx and 5xx codes, so 208 and
// 508 share a path. `askedDisk` is the disk a slot query was about, and is empty for
// notifications.
void DeckRecorder::takeData(const deckwire::Response& response, std::optional<int> askedDisk, bool notification) {
    switch (response.code) {
    case 208:
    case 508:
        followUp(deck_.mergeTransport(response.parameters), notification);
        break;
    case 202:
    case 502:
        followUp(deck_.mergeSlot(response.parameters, askedDisk), notification);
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
        // mergeRemote may return true only when the remote state is known, because the flag is
        // read here without a check.
        if (deck_.mergeRemote(response.parameters)) {
            narrate(*deck_.remoteEnabled() ? "remote control is on at the deck"
                                           : "remote control is off at the deck: it will refuse commands");
        }
        break;
    default:
        return;  // 200 ok and replies that carry nothing of the slot map
    }
    publishDeck();
}

void DeckRecorder::followUp(const DeckFollowUps& followUps, bool notification) {
    // A reply is the fullest answer there is: asking again would bring the same.
    if (notification && followUps.transportInfo) query(commandLine("transport info"));
    // Disks are numbered from 1 and the flags from 0, hence the minus one.
    for (int disk : {1, 2}) {
        if (notification && followUps.slotInfo[disk - 1]) {
            query(commandLine("slot info", {{"slot id", std::to_string(disk)}}), disk);
        }
    }
    // Asked after replies as well as notifications. This cannot go round in circles, since the
    // count's own reply, 214, leads to no follow-up.
    if (followUps.clipCount) query(commandLine("clips count"));
}

// ---- What goes to the deck -----------------------------------------------------

void DeckRecorder::send(Outgoing command) {
    // A deck that answers slowly is dropped within the silence time, but a
    // writer faster than that must not pile commands up meanwhile.
    constexpr std::size_t mostWaiting = 64;
    // With 64 waiting, a further user command is dropped and narrated. Set-up commands and queries
    // are not limited here; query() keeps its own from piling up by refusing duplicates.
    if (command.purpose == Purpose::user && queue_.size() >= mostWaiting) {
        narrate(std::to_string(queue_.size()) + " commands already wait for the deck: drops " + command.text);
        return;
    }
    queue_.push_back(std::move(command));
    pump();
}

// Only waiting commands are compared, not the one in flight: the deck may have worked out that
// answer before the change that prompts this question.
void DeckRecorder::query(const std::string& text, std::optional<int> disk) {
    // One waiting copy of a query serves every reason to ask it.
    for (const Outgoing& waiting : queue_) {
        if (waiting.text == text) return;
    }
    send(Outgoing{text, Purpose::query, disk, std::string()});
}

// Sends the next command only when the last one is answered. It does nothing when it cannot send,
// so it may be called after any change to the queue.
void DeckRecorder::pump() {
    if (phase_ != Phase::up || !link_ || inFlight_ || queue_.empty()) return;
    inFlight_ = std::move(queue_.front());
    queue_.pop_front();
    // sentAt_ times the answer to this command; lastSent_ times the next ping and still counts
    // after the answer has come.
    sentAt_ = lastSent_ = SteadyClock::now();
    write(*link_, inFlight_->text + "\r\n");
    scheduleKeepAlive();
}

// Returns the reason a name cannot be sent, or an empty string when it can. Names are refused, not
// repaired, so the deck never records under a name other than the one written.
std::string DeckRecorder::clipNameProblem(const std::string& name) {
    // Also true for an empty name, as all_of finds nothing that differs.
    if (std::all_of(name.begin(), name.end(), [](char c) { return c == ' ' || c == '\t'; })) {
        return "it is empty";
    }
    for (char c : name) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (c == '\r' || c == '\n') return "it holds a line end, which would end the command and start another";
        if (byte < 0x20 || byte == 0x7f) return "it holds a control character";
        if (c == ':') return "it holds a colon, which the deck would read as the start of another parameter";
    }
    // Measures the whole line, with the command and parameter words, so the room left for the name
    // is less than the limit itself.
    if (commandLine(kRecordCommand, {{"name", name}}).size() > deckwire::defaultMaxLineLength) {
        return "it is longer than a command line may be";
    }
    return std::string();
}

void DeckRecorder::onWrite(Host&, int32_t device, int32_t slotNumber, const std::string& value, bool) {
    const std::string what = quoted(value) + " in slot " + std::to_string(slotNumber);
    if (device != device_) {
        narrate("ignores " + what + " of device " + std::to_string(device) + ", not its own");
        return;
    }
    // In control of the infodriver: the watchdog word is never sent back.
    if (slotNumber == hyperdeck::watchdogSlot) return;
    // Subtracted in 64 bits, so a slot number far from the offset cannot overflow: with offset
    // 100, slot 103 is relative slot 3.
    const int64_t relative = int64_t{slotNumber} - offset_;
    const bool record = relative == hyperdeck::recordSlot;
    // Any text in the record slot is a clip name, but the transport slot takes the stop command
    // alone. Other texts there are ignored with a line.
    if (!record && !(relative == hyperdeck::transportSlot && value == hyperdeck::stopCommand)) {
        narrate("ignores " + what + ": no command there");
        return;
    }
    if (!answering_) {
        narrate("does not answer: ignores " + what);
        return;
    }
    // Dropped, not queued: a record carried out after a later reconnection would start at a moment
    // nobody asked for.
    if (!linkUp()) {
        narrate("deck " + connectionText_ + ": drops " + what);
        return;
    }
    if (!record) {
        send(Outgoing{commandLine(hyperdeck::stopCommand), Purpose::user, std::nullopt, std::string()});
        return;
    }
    const std::string problem = clipNameProblem(value);
    if (!problem.empty()) {
        narrate("refuses the clip name " + quoted(value) + ": " + problem + "; sends nothing");
        return;
    }
    send(Outgoing{commandLine(kRecordCommand, {{"name", value}}), Purpose::user, std::nullopt, value});
}

// Does not look at answering_, so an operator can still steer the deck while the automatic's
// writes are ignored. It returns before the deck replies; a refusal by the deck shows up later, in
// the narration.
FaultAnswer DeckRecorder::sendForFault(const std::string& text, const std::string& what) {
    if (!linkUp()) return FaultAnswer::refused("the deck is " + connectionText_ + ", so it cannot be told to " + what);
    send(Outgoing{text, Purpose::user, std::nullopt, std::string()});
    return FaultAnswer::done();
}

// ---- Faults --------------------------------------------------------------------

FaultAnswer DeckRecorder::disconnect() {
    // Held has neither link nor timer, so nothing but reconnect() leaves it.
    if (phase_ == Phase::held) return FaultAnswer::done();
    dropLink();
    dropCommands("disconnected");
    phase_ = Phase::held;
    setConnection(hyperdeck::text(Connection::disconnected));
    narrate("drops the link to the deck and holds it down");
    return FaultAnswer::done();
}

FaultAnswer DeckRecorder::reconnect() {
    // An attempt under way or a working link is left alone, and from idle the first attempt
    // belongs to start(). That leaves held, and waiting, where the rest of the back-off is
    // skipped.
    if (phase_ == Phase::idle || phase_ == Phase::connecting || phase_ == Phase::greeting || phase_ == Phase::up) {
        return FaultAnswer::done();
    }
    announceRetries_ = true;
    nextRetryMs_ = timing_.firstRetryMs;
    beginAttempt(0);
    return FaultAnswer::done();
}

FaultAnswer DeckRecorder::setConnectionText(const std::string&) {
    return FaultAnswer::refused("the connection state of a real deck comes from its link; disconnect and reconnect "
                                "drop and restore the link");
}

FaultAnswer DeckRecorder::setMedia(int disk, hyperdeck::Media) {
    // A disk that does not exist is a mistake of the caller and throws; a proper request that a
    // real deck cannot fulfil is answered with a refusal. The other setters follow the same split.
    if (disk != 1 && disk != 2) throw std::invalid_argument("a deck has disks 1 and 2, not " + std::to_string(disk));
    return FaultAnswer::refused("a real deck's disks are mounted and ejected at the deck, not from here");
}

FaultAnswer DeckRecorder::setRemaining(int disk, int64_t seconds) {
    if (disk != 1 && disk != 2) throw std::invalid_argument("a deck has disks 1 and 2, not " + std::to_string(disk));
    if (seconds < 0) throw std::invalid_argument("the record time may not be negative");
    return FaultAnswer::refused("a real deck's record time is what its disk holds, not set from here");
}

FaultAnswer DeckRecorder::setActiveDisk(int disk) {
    if (disk != 1 && disk != 2) throw std::invalid_argument("a deck has disks 1 and 2, not " + std::to_string(disk));
    return sendForFault(commandLine("slot select", {{"slot id", std::to_string(disk)}}),
                        "select disk " + std::to_string(disk));
}

FaultAnswer DeckRecorder::setInputVideo(bool) {
    return FaultAnswer::refused("a real deck's input video is whatever is plugged into it, not set from here");
}

FaultAnswer DeckRecorder::setAnswering(bool answering) {
    if (answering_ == answering) return FaultAnswer::done();
    // Only onWrite looks at this, so commands already queued still go to the deck.
    answering_ = answering;
    narrate(answering ? "passes commands to the deck again" : "stops passing commands to the deck");
    return FaultAnswer::done();
}

// The link to the deck stays up and its reports are still merged into deck_; only publishing
// stops. That is how regainControl can bring the slots up to date without asking the deck again.
FaultAnswer DeckRecorder::loseControl() {
    if (!inControl_) return FaultAnswer::done();
    host_.detachDriver(device_);
    inControl_ = false;
    narrate("loses control of device " + std::to_string(device_) + ": the infodriver is internal");
    return FaultAnswer::done();
}

FaultAnswer DeckRecorder::regainControl() {
    if (inControl_) return FaultAnswer::done();
    host_.attachDriver(device_, *this);
    inControl_ = true;
    narrate("controls device " + std::to_string(device_) + " again");
    // Changes made while control was away never reached the host. The deck's own values go out
    // only if the link is up; otherwise its slots keep what they hold.
    publishSlot(hyperdeck::connectionSlot, connectionText_);
    publishDeck();
    return FaultAnswer::done();
}

FaultAnswer DeckRecorder::operate(Transport state) {
    // Each state needs a case below: one left out would leave this empty and send the deck a blank
    // line.
    std::string command;
    switch (state) {
    case Transport::record: command = commandLine(kRecordCommand); break;
    case Transport::stopped: command = commandLine(hyperdeck::stopCommand); break;
    case Transport::play: command = commandLine("play"); break;
    case Transport::playLoop: command = commandLine("play", {{"loop", "true"}}); break;
    // Forward and rewind are both the play command, told apart only by the sign of the speed.
    case Transport::forward: command = commandLine("play", {{"speed", "200"}}); break;
    case Transport::rewind: command = commandLine("play", {{"speed", "-200"}}); break;
    case Transport::preview: command = commandLine("preview", {{"enable", "true"}}); break;
    }
    return sendForFault(command, std::string("go to ") + hyperdeck::text(state));
}

FaultAnswer DeckRecorder::setTransportText(const std::string& text) {
    // A text that names a state is carried out as operate() would; the slot itself changes only
    // when the deck reports the new state.
    if (const std::optional<Transport> state = hyperdeck::transportFromText(text)) return operate(*state);
    return FaultAnswer::refused("a real deck's transport text is what the deck reports; " + quoted(text) +
                                " is no state it can be told to go to");
}

bool DeckRecorder::takes(RecorderFault fault) const {
    switch (fault) {
        case RecorderFault::connectionText:
        case RecorderFault::media:
        case RecorderFault::remaining:
        case RecorderFault::inputVideo:
        case RecorderFault::transportText:
        case RecorderFault::recordDelay:
            return false;
        case RecorderFault::disconnect:
        case RecorderFault::reconnect:
        case RecorderFault::activeDisk:
        case RecorderFault::answering:
        case RecorderFault::control:
        case RecorderFault::operate:
            return true;
    }
    // A fault not listed above counts as not taken, so a new RecorderFault needs its place in the
    // switch.
    return false;
}

FaultAnswer DeckRecorder::setRecordDelay(int64_t ms) {
    if (ms < 0) throw std::invalid_argument("the record delay may not be negative");
    return FaultAnswer::refused("a real deck starts recording as fast as it does, not after a delay set from here");
}

// ---- State and publishing ------------------------------------------------------

Transport DeckRecorder::transport() const { return deck_.transport().value_or(Transport::stopped); }

// A transport not yet reported is empty here, while transport() gives stopped for it.
std::string DeckRecorder::transportText() const { return deck_.transportText().value_or(std::string()); }

std::string DeckRecorder::summary() const {
    std::string text = name() + ": " + connectionText_;
    if (linkUp() && !deck_.protocolVersion().empty()) text += " (protocol " + deck_.protocolVersion() + ")";
    // deck_ is not cleared when a link is lost, so with the link down this and the figures after
    // it are the last ones known.
    const std::optional<std::string> transportNow = deck_.transportText();
    text += ", " + (transportNow ? *transportNow : std::string("transport not known"));
    if (transportNow && *transportNow == "record" && !clipName_.empty()) text += " " + quoted(clipName_);
    if (deck_.activeDisk()) text += " on disk " + std::to_string(*deck_.activeDisk());
    text += ";";
    for (int number : {1, 2}) {
        const std::optional<std::string> media = deck_.slotText(hyperdeck::mediaSlot(number));
        const std::optional<std::string> seconds = deck_.slotText(hyperdeck::remainingSlot(number));
        // A disk without a media text is "not known" whatever else is stored for it; one with
        // media but no record time is shown with 0 s.
        text += std::string(number == 1 ? " disk 1 " : ", disk 2 ") +
                (media ? *media + " " + seconds.value_or("0") + " s" : std::string("not known"));
    }
    if (deck_.clipCount()) text += "; " + std::to_string(*deck_.clipCount()) + (*deck_.clipCount() == 1 ? " clip" : " clips");
    if (deck_.remoteEnabled() && !*deck_.remoteEnabled()) text += "; remote control off";
    if (phase_ == Phase::held) text += "; held disconnected";
    if (!answering_) text += "; not passing commands";
    if (!inControl_) text += "; infodriver internal";
    return text;
}

void DeckRecorder::setConnection(const char* text) {
    // Kept even when not in control, where publishSlot does nothing: regainControl publishes it
    // later, and refusals and the summary quote it.
    connectionText_ = text;
    publishSlot(hyperdeck::connectionSlot, connectionText_);
}

void DeckRecorder::publishDeck() {
    // With the link down the slots keep their last values, and the connection slot alone tells
    // that they may be old.
    if (phase_ != Phase::up) return;
    // In slot order: the speed goes out before the transport it belongs to.
    for (int32_t relative : {hyperdeck::speedSlot, hyperdeck::transportSlot, hyperdeck::fileFormatSlot,
                             hyperdeck::activeDiskSlot, hyperdeck::disk1MediaSlot, hyperdeck::disk1RemainingSlot,
                             hyperdeck::disk2MediaSlot, hyperdeck::disk2RemainingSlot, hyperdeck::clipCountSlot}) {
        // A value the deck has not reported yet is skipped, so the slot is not overwritten with a
        // guess.
        if (const std::optional<std::string> value = deck_.slotText(relative)) publishSlot(relative, *value);
    }
}

void DeckRecorder::publishSlot(int32_t relative, const std::string& value) {
    if (!inControl_) return;
    const int32_t absolute = slot(relative);
    // takeData offers all nine deck slots after each message that changes one; this lets through
    // only those whose value differs from what the host holds.
    if (host_.slotValue(device_, absolute) == value) return;
    host_.publish(device_, absolute, value);
}

void DeckRecorder::narrate(const std::string& line) const {
    // The narrator may be unset, and calling an empty std::function would throw.
    if (narrator_) narrator_(name() + ": " + line);
}

std::string DeckRecorder::name() const {
    std::string text = "HyperDeck " + std::to_string(device_);
    // Device 5 with offset 100 reads "HyperDeck 5+100 at deck1:9993"; with offset 0 it is just
    // "HyperDeck 5 at deck1:9993".
    if (offset_ != 0) text += "+" + std::to_string(offset_);
    return text + " at " + formatDeckAddress(address_);
}

}  // namespace panelhost
