// The network deck: the kind of Recorder (recorder.h) that drives a real deck
// for one recorder's infodriver, from a deck on the network, over the deck's
// line-based text protocol on TCP (the wire format: panelhost/hyperdeck/).
//
// Time. Every wait of the driver (the back-off, the deadline of connecting
// and greeting, the silence that counts as a lost deck, the keep-alive and
// the poll) is a task of the Host (Host::scheduleAfter) on the Host's clock,
// never the machine's own: in panelhost run that is the real clock, and a
// test, or a facility whose deck lives in the same process on the same
// clock, can drive it in virtual time without waiting.
//
// The link. start() takes control of the infodriver and connects. Once the
// deck has greeted with "500 connection info" the driver sets the link up,
// one command at a time (each waits for its reply):
//   remote: enable: true       (only with DeckOptions::enableRemote)
//   watchdog: period: N        (DeckTiming::watchdogSeconds)
//   notify: transport: true slot: true remote: true configuration: true
//   remote, device info        (remote control on or off; the slot count)
//   transport info, slot info: slot id: K for every slot K of the deck,
//   clips count, configuration
// The link is up when the last of these is answered (or refused): then
// every slot of the map is published again as it now stands, changed or
// not, and the connection slot last, so that whoever sees the link come
// back sees the deck as it is. While up, a poll asks for the transport and
// the active slot (and, while remote control is off, for the remote state)
// every DeckTiming::pollMs, so a notification the deck never sent or that
// was lost is made up for within that time; the transport is asked for as
// well after every record or stop the deck takes. A ping goes out whenever
// nothing went out for half the watchdog period (or half the silence time,
// if that is shorter). Notifications (5xx) are taken whenever they come,
// between a command and its reply too.
//
// Replies are matched to the command in flight by their code: its own
// success code (200 for an acknowledgement, 208 for transport info, ...) or
// a refusal (1xx). Any other reply (a stray 202 before a record's 200 ok, a
// reply when nothing waits) is narrated and dropped, and neither its data
// nor its place is taken: the real answer still answers the command.
// Responses are framed by their code (block_reader.h), so a notification
// right after a reply that lost its blank line is not lost.
//
// Connection slot: "disconnected" before the first connection and from the
// moment a link that was up is lost; "reconnecting" from the next attempt
// after such a loss until the link is up again; "connected" once up, or
// "remote control disabled" while the deck says its remote control is off
// (the 210 of set-up, a 510, or a 111 refusal), which the automatic reports
// as the comms failure it is. A link is lost when the socket closes or
// fails, when the deck rejects the connection ("120 connection rejected"),
// when it is silent for DeckTiming::silenceMs (by default the watchdog
// period) or leaves a command unanswered that long, when connecting and the
// greeting take longer than connectTimeoutMs, and when it sends what cannot
// be read (an overlong line, a line that is no reply, a block without its
// blank line). Every loss is narrated (the same loss again within a minute
// only once, with the count), and the driver tries again after a wait from
// its RetrySchedule (retry_schedule.h): firstRetryMs, doubled after every
// attempt up to longestRetryMs, each wait shortened by up to
// retryJitterPercent. The waits start again from the first only after a
// link was up for stableMs: a deck that greets and then fails, again and
// again, is tried at the longest wait, not every second, and since its link
// never comes up the connection slot does not flap. It keeps trying for as
// long as it exists, unless disconnect() holds the link down.
//
// What it publishes (hyperdeck_slot_map.h), each only when it differs from
// what the infodriver holds (but all of them when a link comes up): the
// connection (1), the speed (2), the transport (3; mapped from the deck's
// status by publishedTransport, deck_state.h:
//   preview->preview, stopped->stopped, record->record, play->play or
//   playloop with the transport's loop on, forward->forward, rewind->rewind,
//   jog->play, shuttle->forward above speed 0, rewind below it, play at 0,
//   any other status as it stands), the file format (8), the active disk
//   (9: "1" or "2"), each disk's status (12, 15: the deck's text; an empty
//   slot reads "empty") and its remaining record time in seconds (14, 17:
//   "0" when not mounted), and the clip count (50). Disk 1 and disk 2 are
//   the deck slots of DeckOptions::shownSlots; the active slot, when it is
//   neither, is shown in disk 2's place (narrated). Texts reach the slots
//   with their control characters made blanks. The watchdog slot (4096) is
//   never published. While the link is down only the connection slot
//   changes; the rest keeps what the deck last said, and summary() marks it
//   as last known, with the time of the loss.
//
// The automatic's writes: a clip name in offset+5 becomes
// "record: name: {name}", "stop" in offset+3 becomes "stop"; anything else
// is ignored (narrated). While no link is open a write is dropped
// (narrated), and so is a command past the 64 already waiting for a slow
// deck; a link lost drops the commands it had not sent. A clip name a deck
// could not take (clip_name_rules.h: empty, a line end or another control
// character, a colon, a character file names cannot hold, too long) is
// refused, narrated with the reason, and nothing is sent, so the automatic's
// wait for "record" fails where it can be seen. A name the same as the last
// record command's goes out as "NAME-2", "NAME-3", ... (a retry within the
// second the name was made for), so that no two record commands a deck
// takes carry one name; one the deck refused does not count. A deck's
// refusal (1xx: 104 disk full, 105 no disk, 110 no input, 111 remote control
// disabled, 150 invalid state, ...) is narrated with its command ("the deck
// refused record: name: X: 104 disk full"); the automatic learns of it from
// a transport that does not change.
//
// Faults (the table's rows for the "deck" kind, fault_table.h):
// disconnect() drops the link for real and holds it down; reconnect() connects again at once ("reconnecting", then
// "connected" once the link is up). operate() and a recognised
// setTransportText() send the deck the command that puts it in that state
// (record, stop, play, play: loop: true, play: speed: 200, play: speed:
// -200, preview: enable: true); setActiveDisk() sends "slot select: slot
// id: N" for the slot shown as that disk; each is refused while no link is
// open and the deck's refusal is narrated. setAnswering(false) makes the
// driver ignore the automatic's writes; loseControl() and regainControl()
// let go of the infodriver and take it back (republishing what differs).
// What only the deck itself could do is refused with a sentence:
// setConnectionText, setMedia, setRemaining, setInputVideo, setRecordDelay,
// and setTransportText with another text.
//
// Made of: the link (deck_link.h: connecting, reading, writing, the waits
// between attempts), the command queue (deck_command_queue.h), the merge of
// the deck's replies into what is known of it (deck_reply_merge.h,
// deck_state.h) and the publishing of that (deck_publisher.h); the network
// deck holds the set-up, the poll and keep-alive, the automatic's writes
// and the faults, and decides what a lost link means.
//
// Threads: everything runs in handlers of the io_context given and in the
// Host's tasks, both on the host's thread (the one that calls into the
// Host), or in calls made on that thread (start, onWrite, faults). Nothing
// blocks: name lookup, connecting, reading and writing are asynchronous.
// Ownership: the driver keeps references to the Host and the io_context,
// both of which must outlive it. Its destructor closes the socket, cancels
// its tasks, lets go of the infodriver if it holds it and leaves nothing of
// it that could run: handlers still queued in the io_context find the
// driver gone and do nothing.
#ifndef PANELHOST_FACILITY_NETWORK_DECK_H
#define PANELHOST_FACILITY_NETWORK_DECK_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "panelhost/core/host.h"
#include "panelhost/facility/deck_address.h"
#include "panelhost/facility/deck_command.h"
#include "panelhost/facility/deck_command_queue.h"
#include "panelhost/facility/deck_link.h"
#include "panelhost/facility/deck_publisher.h"
#include "panelhost/facility/deck_state.h"
#include "panelhost/facility/fault_capability.h"
#include "panelhost/facility/infodriver_control.h"
#include "panelhost/facility/recorder.h"
#include "panelhost/hyperdeck/message.h"

namespace panelhost {

struct DeckTiming {                    // on the Host's clock; tests shorten them
    int64_t firstRetryMs = 1000;       // reconnect back-off starts here, doubles ...
    int64_t longestRetryMs = 3000;     // ... up to this: short enough for a studio on air
    int retryJitterPercent = 20;       // each wait shortened by up to this share, at random
    int64_t stableMs = 10000;          // a link up this long starts the back-off afresh when lost
    int64_t pollMs = 3000;             // transport and active slot asked for this often while up
    int32_t watchdogSeconds = 10;      // sent as "watchdog: period: N"; pings well within it
    int64_t connectTimeoutMs = 3000;   // connect + banner
    int64_t silenceMs = 0;             // 0: derived from the watchdog period; a deck silent this long counts as lost
};

struct DeckOptions {
    // Sends "remote: enable: true" first on every link. Off by default: a
    // deck's remote switch is how someone at the deck keeps it for local use,
    // and the automatic reports "remote control disabled" for a person to
    // decide, rather than taking the deck from them.
    bool enableRemote = false;
    // The deck slots shown as disk 1 and disk 2 (two different slots, 1 to
    // kMostDeckSlots).
    int shownSlots[2] = {1, 2};
    // The local time now, for the time a link was lost ("09:14:03.120");
    // empty: the Host's clock in seconds.
    std::function<std::string()> clockText;
};

class NetworkDeck final : public Recorder, private DeckLink::Events {
public:
    // Connects to nothing yet: start() does. Throws std::invalid_argument
    // for a device below 1, an offset that puts the slot map outside the
    // host's slots or onto the watchdog slot, an empty host or port 0,
    // timings out of range (retries and the connect timeout of 1 ms or more,
    // the longest retry not below the first, a jitter of 0 to 50 percent, a
    // watchdog period of 1 s or more, a poll of 1 ms or more, a silence and
    // stable time not negative) and shown slots that are not two different
    // slots of a deck.
    NetworkDeck(Host& host, asio::io_context& io, int32_t device, int32_t offset, DeckAddress address,
                 DeckTiming timing = {}, DeckOptions options = {});
    ~NetworkDeck() override;
    NetworkDeck(const NetworkDeck&) = delete;
    NetworkDeck& operator=(const NetworkDeck&) = delete;

    const char* kind() const override { return kDeckRecorder; }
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
    // on disk 1; disk 1 mounted 14399 s, disk 2 empty 0 s; 3 clips"; while
    // the link is down, "HyperDeck 101 at ...: reconnecting; last known when
    // the link was lost at 09:14:03.120: record on disk 1; ...".
    std::string summary() const override;
    void setNarrator(Narrator narrator) override { narrator_ = std::move(narrator); }

    const std::string& connectionText() const { return publisher_.connectionText(); }
    // The link is up: set up, the deck's state published.
    bool linkUp() const { return phase_ == Phase::up; }
    // While the link is not up after one was: when it was lost, in the
    // words of DeckOptions::clockText. What the deck last said stands as
    // last known since then.
    std::optional<std::string> lastKnownSince() const override;
    std::optional<std::string> networkAddress() const override { return formatDeckAddress(address_); }
    const DeckState& deck() const { return deck_; }
    const DeckAddress& address() const { return address_; }
    const DeckTiming& timing() const { return timing_; }
    const DeckOptions& options() const { return options_; }
    // The silence after which the deck counts as lost, and the idle time
    // after which a ping goes out.
    int64_t silenceMs() const;
    int64_t pingIntervalMs() const;
    bool inControl() const { return control_.inControl(); }

    // --- Faults -------------------------------------------------------------
    FaultCapability* faults() override { return &faults_; }
    FaultAnswer disconnect();
    FaultAnswer reconnect();
    // Disk 1 or 2 (else std::invalid_argument).
    FaultAnswer setActiveDisk(int disk);
    FaultAnswer setAnswering(bool answering);
    FaultAnswer loseControl();
    FaultAnswer regainControl();
    FaultAnswer operate(hyperdeck::Transport state);

private:
    // idle: never started; linking: the link's attempts, up to the deck's
    // greeting (DeckLink::State says which step); settingUp: the set-up
    // commands are out; up: set up and published; held: disconnect().
    enum class Phase { idle, linking, settingUp, up, held };

    // What the link tells.
    void onAttempt() override;
    void onResponse(const deckwire::Response& response) override;
    void afterReading() override { scheduleKeepAlive(); }
    void onWake() override;
    void onFailed(const std::string& why) override { lose(why); }
    void narrate(const std::string& line) override { narrateLine(line); }

    void lose(const std::string& why);
    void scheduleKeepAlive();
    bool linkOpen() const { return phase_ == Phase::settingUp || phase_ == Phase::up; }
    int64_t now() const { return host_.clock().nowMs(); }
    std::string clockText() const;

    // What the deck said.
    void onGreeting(const deckwire::Response& response);
    void onReply(const deckwire::Response& response);
    void onStrayReply(const deckwire::Response& response);
    void onRefusal(const DeckCommand& command, const deckwire::Response& response);
    void merge(const deckwire::Response& response, std::optional<int> askedSlot, bool notification);
    void askForSlots();
    void finishSetUpWhenAnswered();
    void poll();
    void remoteChanged();

    // What goes to the deck.
    void send(DeckCommand command);
    void query(DeckCommand command);
    void pump();
    FaultAnswer sendForFault(DeckCommand command, const std::string& what);
    std::string nextClipName(const std::string& name);

    // Publishing, while up.
    std::string upText() const;
    void publishDeck(bool everySlot = false);
    void narrateShownSlots();
    void narrateLine(const std::string& line) const;
    std::string name() const;
    FaultCapability makeFaults();

    Host& host_;
    const int32_t device_;
    const int32_t offset_;
    const DeckAddress address_;
    const DeckTiming timing_;
    const DeckOptions options_;
    Narrator narrator_;

    Phase phase_ = Phase::idle;
    bool announceRetries_ = false;  // attempts show "reconnecting" (after a lost link, or asked to)
    InfodriverControl control_;
    bool answering_ = true;
    DeckLink link_;
    DeckCommandQueue queue_;
    DeckPublisher publisher_;

    bool slotsAsked_ = false;       // the set-up's second half is out
    int64_t upSinceMs_ = 0;
    int64_t nextPollMs_ = 0;
    uint64_t strayReplies_ = 0;     // on this link
    std::optional<std::string> lostAt_;  // when the last link was lost, for the last-known marking

    DeckState deck_;
    std::string clipName_;
    std::string lastRecordName_;    // the name of the last record command, as asked
    int recordRepeats_ = 0;         // how often in a row it went out and was not refused
    FaultCapability faults_;
};

}  // namespace panelhost

#endif
