// The driver of a real deck: the kind of Recorder (recorder.h) that keeps
// one recorder's infodriver from a deck on the network, over the deck's
// line-based text protocol on TCP (the wire format: panelhost/hyperdeck/).
//
// The link. start() takes control of the infodriver and connects. The link
// counts as up only once the deck has greeted with "500 connection info";
// then the driver sends, one command at a time (each waits for its reply):
//   watchdog: period: N        (DeckTiming::watchdogSeconds)
//   notify: transport: true slot: true remote: true configuration: true
//   transport info, slot info: slot id: 1, slot info: slot id: 2,
//   clips count, configuration
// and afterwards a ping whenever nothing went out for half the watchdog
// period (or half the silence time, if that is shorter). Notifications (5xx)
// are taken whenever they come, between a command and its reply too.
//
// Connection slot: "disconnected" before the first connection and from the
// moment a link is lost; "reconnecting" from the next attempt after a lost
// link until the deck greets; "connected" from the greeting. A link is lost
// when the socket closes or fails, when the deck rejects the connection
// ("120 connection rejected"), when it is silent for DeckTiming::silenceMs
// (by default the watchdog period) or leaves a command unanswered that long,
// when connecting and the greeting take longer than connectTimeoutMs, and
// when it sends what cannot be read (an overlong line, a line that is no
// reply, a reply no command asked for). Every loss is narrated, and the
// driver tries again after firstRetryMs, doubling the wait after each failed
// attempt up to longestRetryMs; a greeting resets the wait. It keeps trying
// for as long as it exists, unless disconnect() holds the link down.
//
// What it publishes (hyperdeck_slot_map.h), each only when it differs from
// what the infodriver holds: the connection (1), the speed (2), the
// transport (3; mapped from the deck's status by publishedTransport,
// deck_state.h:
//   preview->preview, stopped->stopped, record->record, play->play or
//   playloop with the transport's loop on, forward->forward, rewind->rewind,
//   jog->play, shuttle->forward above speed 0, rewind below it, play at 0,
//   any other status as it stands), the file format (8), the active disk
//   (9: "1" or "2"), each disk's status (12, 15: the deck's text; an empty
//   slot reads "empty") and its remaining record time in seconds (14, 17:
//   "0" when not mounted), and the clip count (50). The watchdog slot (4096)
//   is never published. While the link is down only the connection slot
//   changes; the rest keeps what the deck last said until it says more.
//
// The automatic's writes: a clip name in offset+5 becomes
// "record: name: {name}", "stop" in offset+3 becomes "stop"; anything else
// is ignored (narrated). While the link is down a write is dropped
// (narrated), and so is a command past the 64 already waiting for a slow
// deck; a link lost drops the commands it had not sent. A clip name that could be read as more than one name is
// refused and nothing is sent: empty, holding a line end or any other
// control character (it would end the command and start another), holding a
// colon (the deck would read what follows as another parameter), or making
// a line longer than the wire format allows. A deck's refusal (1xx: 104 disk
// full, 105 no disk, 110 no input, 111 remote control disabled, 150 invalid
// state, ...) is narrated with its command ("the deck refused record: name:
// X: 104 disk full"); the automatic learns of it from a transport that does
// not change, so nothing else is published for it.
//
// Faults (recorder.h): disconnect() drops the link for real and holds it
// down; reconnect() connects again at once ("reconnecting", then
// "connected" once the deck greets). operate() and a recognised
// setTransportText() send the deck the command that puts it in that state
// (record, stop, play, play: loop: true, play: speed: 200, play: speed:
// -200, preview: enable: true); setActiveDisk() sends "slot select: slot
// id: N"; each is refused while the link is down and the deck's refusal is
// narrated. setAnswering(false) makes the driver ignore the automatic's
// writes; loseControl() and regainControl() let go of the infodriver and
// take it back (republishing what differs). What only the deck itself could
// do is refused with a sentence: setConnectionText, setMedia, setRemaining,
// setInputVideo, setRecordDelay, and setTransportText with another text.
//
// Threads: everything runs in handlers of the io_context given, which must
// run on the host's thread (the one that calls into the Host), or in calls
// made on that thread (start, onWrite, faults). Nothing blocks: name lookup,
// connecting, reading and writing are asynchronous. Ownership: the driver
// keeps references to the Host and the io_context, both of which must
// outlive it. Its destructor closes the socket, lets go of the infodriver
// if it holds it and leaves nothing of it that could run: handlers still
// queued in the io_context find the driver gone and do nothing.
#ifndef PANELHOST_FACILITY_DECK_RECORDER_H
#define PANELHOST_FACILITY_DECK_RECORDER_H

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "panelhost/core/host.h"
#include "panelhost/facility/deck_state.h"
#include "panelhost/facility/recorder.h"
#include "panelhost/hyperdeck/message.h"

// Named only: the header stays free of Asio's own (which on Windows want
// the system version chosen before they are read); deck_recorder.cpp has them.
namespace asio {
class io_context;
}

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

struct DeckTiming {                    // real time; tests shorten them
    int64_t firstRetryMs = 1000;       // reconnect back-off starts here, doubles ...
    int64_t longestRetryMs = 10000;    // ... up to this
    int32_t watchdogSeconds = 10;      // sent as "watchdog: period: N"; pings well within it
    int64_t connectTimeoutMs = 3000;   // connect + banner
    int64_t silenceMs = 0;             // 0: derived from the watchdog period; a deck silent this long counts as lost
};

class DeckRecorder final : public Recorder {
public:
    // Connects to nothing yet: start() does. Throws std::invalid_argument
    // for a device below 1, an offset that puts the slot map outside the
    // host's slots or onto the watchdog slot, an empty host or port 0, and
    // timings out of range (retries and the connect timeout of 1 ms or more,
    // the longest retry not below the first, a watchdog period of 1 s or
    // more, a silence time not negative).
    DeckRecorder(Host& host, asio::io_context& io, int32_t device, int32_t offset, DeckAddress address,
                 DeckTiming timing = {});
    ~DeckRecorder() override;
    DeckRecorder(const DeckRecorder&) = delete;
    DeckRecorder& operator=(const DeckRecorder&) = delete;

    int32_t device() const override { return device_; }
    int32_t offset() const override { return offset_; }

    // Takes control of the infodriver and publishes the connection state,
    // and connects the first time. Again: republishes what differs.
    void start() override;

    void onWrite(Host& host, int32_t device, int32_t slot, const std::string& value, bool flag) override;

    // --- State --------------------------------------------------------------
    // The published transport; stopped before the deck reported one and for
    // a status the automatic does not recognise (transportText has it).
    hyperdeck::Transport transport() const override;
    std::string transportText() const;
    // The last name the deck accepted a record command under.
    const std::string& clipName() const override { return clipName_; }
    int clipCount() const override { return deck_.clipCount().value_or(0); }
    // e.g. "HyperDeck 101 at 10.0.0.5:9993: connected (protocol 1.11), record
    // on disk 1; disk 1 mounted 14399 s, disk 2 empty 0 s; 3 clips".
    std::string summary() const override;
    void setNarrator(Narrator narrator) override { narrator_ = std::move(narrator); }

    const std::string& connectionText() const { return connectionText_; }
    bool linkUp() const { return phase_ == Phase::up; }
    const DeckState& deck() const { return deck_; }
    const DeckAddress& address() const { return address_; }
    const DeckTiming& timing() const { return timing_; }
    // The silence after which the deck counts as lost, and the idle time
    // after which a ping goes out.
    int64_t silenceMs() const;
    int64_t pingIntervalMs() const;
    bool inControl() const { return inControl_; }

    // --- Faults -------------------------------------------------------------
    FaultAnswer disconnect() override;
    FaultAnswer reconnect() override;
    FaultAnswer setConnectionText(const std::string& text) override;
    FaultAnswer setMedia(int disk, hyperdeck::Media state) override;
    FaultAnswer setRemaining(int disk, int64_t seconds) override;
    FaultAnswer setActiveDisk(int disk) override;
    FaultAnswer setInputVideo(bool present) override;
    FaultAnswer setAnswering(bool answering) override;
    FaultAnswer loseControl() override;
    FaultAnswer regainControl() override;
    FaultAnswer operate(hyperdeck::Transport state) override;
    FaultAnswer setTransportText(const std::string& text) override;
    FaultAnswer setRecordDelay(int64_t ms) override;
    // What only the deck itself could do is never taken (above); a transport
    // text counts among those, since operate() sends the states it knows.
    bool takes(RecorderFault fault) const override;

    // Why a clip name may not go out in a record command, or "" when it may.
    static std::string clipNameProblem(const std::string& name);

private:
    using TimePoint = std::chrono::steady_clock::time_point;
    struct Link;  // one connection attempt's socket, timer and buffers (deck_recorder.cpp)

    enum class Phase { idle, waiting, connecting, greeting, up, held };
    enum class Purpose { setup, query, user };
    struct Outgoing {
        std::string text;                  // the command's one line, without its line end
        Purpose purpose = Purpose::query;
        std::optional<int> disk;           // the disk a slot info asks about
        std::string clip;                  // the name of a record command, "" for any other
    };

    // Runs a handler's work; an exception (a host or narrator that throws)
    // is narrated instead of leaving the io_context's run.
    template <typename Work>
    void guarded(Work&& work) noexcept;

    // The link's life.
    void beginAttempt(int64_t delayMs);
    void startConnect();
    template <typename Endpoints>
    void onResolved(Link& link, const std::error_code& error, const Endpoints& endpoints);
    void onConnected(Link& link, const std::error_code& error);
    void startRead(Link& link);
    void onRead(Link& link, const std::error_code& error, std::size_t bytes);
    void startWrite(Link& link);
    void onWritten(Link& link, const std::error_code& error);
    void onTimer(Link& link);
    void armTimer(Link& link, TimePoint at);
    void scheduleKeepAlive();
    void lose(const std::string& why);
    void dropLink();
    void dropCommands(const std::string& why);

    // What the deck said.
    void onMessage(Link& link, const deckwire::Response& response);
    void onGreeting(const deckwire::Response& response);
    void onReply(const deckwire::Response& response);
    void onNotification(const deckwire::Response& response);
    void takeData(const deckwire::Response& response, std::optional<int> askedDisk, bool notification);
    void followUp(const DeckFollowUps& followUps, bool notification);

    // What goes to the deck.
    void send(Outgoing command);
    void query(const std::string& text, std::optional<int> disk = std::nullopt);
    void pump();
    void write(Link& link, std::string bytes);
    FaultAnswer sendForFault(const std::string& text, const std::string& what);

    // Publishing.
    void setConnection(const char* text);
    void publishDeck();
    void publishSlot(int32_t relative, const std::string& value);
    void narrate(const std::string& line) const;
    std::string name() const;

    Host& host_;
    asio::io_context& io_;
    const int32_t device_;
    const int32_t offset_;
    const DeckAddress address_;
    const DeckTiming timing_;
    Narrator narrator_;

    Phase phase_ = Phase::idle;
    bool everConnected_ = false;
    bool announceRetries_ = false;  // attempts show "reconnecting" (after a lost link, or asked to)
    bool inControl_ = false;
    bool answering_ = true;
    int64_t nextRetryMs_;
    std::shared_ptr<Link> link_;

    std::deque<Outgoing> queue_;
    std::optional<Outgoing> inFlight_;
    TimePoint sentAt_{};
    TimePoint lastSent_{};
    TimePoint lastReceived_{};

    DeckState deck_;
    std::string connectionText_;
    std::string clipName_;
};

}  // namespace panelhost

#endif
