/*
 * Drives one remote deck as a state machine fed by link events, host writes and fault calls. A
 * reply goes from onResponse to the queue, which names the command it answers, then through merge
 * into deck_ and on to the publisher. Commands enter the queue through send or query, and pump
 * writes the next one when the queue releases it. phase_ gates both directions: pump, onWrite and
 * the fault commands need an open link, and deck slots are published in Phase::up alone. lose and
 * disconnect leave the open phases before they publish, because a publish can bring a write
 * straight back.
 */
#include "panelhost/facility/network_deck.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "panelhost/facility/clip_name_rules.h"
#include "panelhost/facility/deck_reply_merge.h"
#include "panelhost/facility/narrated_text.h"

namespace panelhost {

using hyperdeck::Connection;
using hyperdeck::Transport;
using Purpose = DeckCommand::Purpose;

namespace {

// Every deck its own jitter, the same from run to run.
uint32_t seedFor(const DeckAddress& address, int32_t device, int32_t offset) {
    // FNV-1a over host, port, device and offset. Integers are fed in by shifting, low byte first,
    // so the seed does not depend on the machine's byte order.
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

// Runs in the constructor's initialiser list, so bad timings throw before link_ is built from
// them.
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

// True for 1, 10, 100 and so on: 1000 is divided down to 1, while 20 stops at 2. Zero skips the
// loop and gives false.
bool isPowerOfTen(uint64_t n) {
    while (n >= 10 && n % 10 == 0) n /= 10;
    return n == 1;
}

// The link gets the retry and connect times; silence, poll and stable time are judged in this
// class.
DeckLink::Timing linkTiming(const DeckTiming& timing, uint32_t seed) {
    DeckLink::Timing link;
    link.firstRetryMs = timing.firstRetryMs;
    link.longestRetryMs = timing.longestRetryMs;
    link.retryJitterPercent = timing.retryJitterPercent;
    link.retrySeed = seed;
    link.connectTimeoutMs = timing.connectTimeoutMs;
    return link;
}

}  // namespace

// ---- Construction ------------------------------------------------------------

NetworkDeck::NetworkDeck(Host& host, asio::io_context& io, int32_t device, int32_t offset, DeckAddress address,
                         DeckTiming timing, DeckOptions options)
    : host_(host),
      device_(device),
      offset_(offset),
      address_(std::move(address)),
      timing_(checkedTiming(timing)),
      options_(std::move(options)),
      control_(host, device, *this),
      link_(host, io, address_, linkTiming(timing_, seedFor(address_, device, offset)), *this),
      queue_([this](const std::string& line) { narrateLine(line); }),
      publisher_(host, device, offset, control_, hyperdeck::text(Connection::disconnected),
                 [this](const std::string& line) { narrateLine(line); }),
      deck_(options_.shownSlots[0], options_.shownSlots[1]),
      faults_(makeFaults()) {
    // By now the members exist, but control_ has not taken the device, so a throw from these
    // checks has nothing to detach.
    checkSlotMapPlace("deck", device, offset);
    if (address_.host.empty()) throw std::invalid_argument("the deck's address has no host");
    if (address_.port == 0) throw std::invalid_argument("the deck's port may not be 0");
}

// The handlers capture this, which stays valid because the class can be neither copied nor moved.
// "no-answer" switched on means answering off, hence the negation.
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

// The link closes first, while what its handlers may still reach stands.
NetworkDeck::~NetworkDeck() { link_.close(); }

// With the default silenceMs of 0 and a watchdog period of 10 s this gives 10000 ms.
int64_t NetworkDeck::silenceMs() const {
    return timing_.silenceMs > 0 ? timing_.silenceMs : int64_t{timing_.watchdogSeconds} * 1000;
}

int64_t NetworkDeck::pingIntervalMs() const {
    // Half of either keeps an idle, healthy deck answering well inside both.
    return std::max<int64_t>(1, std::min(int64_t{timing_.watchdogSeconds} * 1000, silenceMs()) / 2);
}

// A second call publishes again but leaves the link alone, since it connects from idle only; a
// link held down by disconnect() stays down. publishDeck does nothing until the link is up.
void NetworkDeck::start() {
    control_.take([this](const std::string& line) { narrateLine(line); });
    publisher_.publishConnection();
    publishDeck();
    if (phase_ == Phase::idle) {
        phase_ = Phase::linking;
        link_.connectAfter(0);
    }
}

std::string NetworkDeck::clockText() const {
    if (options_.clockText) return options_.clockText();
    const int64_t ms = now();
    std::string millis = std::to_string(ms % 1000);
    // Pads to three digits: 5007 ms has the remainder 7, which becomes "007" and reads "5.007 s".
    millis.insert(0, 3 - millis.size(), '0');
    return std::to_string(ms / 1000) + "." + millis + " s on the host's clock";
}

// ---- The link's life -----------------------------------------------------------

void NetworkDeck::onAttempt() {
    // Until a link that was up is lost, or reconnect() is called, failed attempts leave the slot
    // at "disconnected".
    if (announceRetries_) publisher_.setConnection(hyperdeck::text(Connection::reconnecting));
}

// One wake-up serves the silence limit, the answer limit, the poll and the ping, so each is tested
// again against the clock here. The loss checks come first and return, as nothing may be sent on a
// link just closed.
void NetworkDeck::onWake() {
    if (!linkOpen()) return;
    const int64_t at = now();
    const int64_t silence = silenceMs();
    if (at - link_.lastReceivedMs() >= silence) {
        lose("the deck has been silent for " + std::to_string(silence) + " ms");
        return;
    }
    // Needed beside the silence check: notifications keep lastReceivedMs fresh even while a
    // command goes unanswered.
    if (queue_.inFlight() && at - queue_.sentAtMs() >= silence) {
        lose("the deck left " + queue_.inFlight()->text + " unanswered for " + std::to_string(silence) + " ms");
        return;
    }
    // Poll before ping, so the ping test below already sees what the poll put in the queue.
    if (phase_ == Phase::up && at >= nextPollMs_) poll();
    if (queue_.idle() && at - queue_.lastSentMs() >= pingIntervalMs()) send(deckcommands::ping());
    scheduleKeepAlive();
}

// Asks for a wake-up at the earliest deadline. With the default timings, an idle queue, the last
// receipt and last send at 20000 and the next poll at 22000, the candidates are 30000, 25000 and
// 22000, so it wakes at 22000. Whatever moves one of these times has to lead back here.
void NetworkDeck::scheduleKeepAlive() {
    if (!linkOpen()) return;
    const int64_t silence = silenceMs();
    int64_t at = link_.lastReceivedMs() + silence;
    if (queue_.inFlight()) {
        at = std::min(at, queue_.sentAtMs() + silence);
    } else if (queue_.idle()) {
        at = std::min(at, queue_.lastSentMs() + pingIntervalMs());
    }
    if (phase_ == Phase::up) at = std::min(at, nextPollMs_);
    link_.wakeBy(at);
}

void NetworkDeck::lose(const std::string& why) {
    // Both values are read before phase_ changes below; afterwards it could no longer tell whether
    // the link had been up.
    const bool wasUp = phase_ == Phase::up;
    const bool proven = wasUp && now() - upSinceMs_ >= timing_.stableMs;
    link_.close();
    // Down before anything is published: a write the automatic makes in
    // answer to "disconnected" is dropped, not kept for the next link.
    phase_ = Phase::linking;
    queue_.drop("the link was lost");
    // A link that fails during set-up was not shown as up, so the connection slot and the earlier
    // time of loss stay as they are.
    if (wasUp) {
        announceRetries_ = true;
        lostAt_ = clockText();
        publisher_.setConnection(hyperdeck::text(Connection::disconnected));
    }
    // proven tells the link whether this connection lasted stableMs, 10000 ms by default, which
    // decides whether the waits start afresh.
    link_.retryAfter(why, proven);
}

// ---- What the deck said --------------------------------------------------------

void NetworkDeck::onResponse(const deckwire::Response& response) {
    // Tested before the state, because a rejection can arrive in place of the greeting as well as
    // later.
    if (response.code == 120) {
        lose("the deck rejected the connection: " + responseText(response));
        return;
    }
    if (link_.state() == DeckLink::State::greeting) {
        if (response.code == 500) {
            onGreeting(response);
        } else {
            lose("the peer did not greet as a deck does, it sent " + narratedText(responseText(response)));
        }
        return;
    }
    // Notifications bypass the queue, so one that arrives between a command and its reply leaves
    // that command waiting.
    if (response.code >= 500 && response.code <= 599) {
        merge(response, std::nullopt, true);
    } else if (response.code >= 100 && response.code <= 299) {
        onReply(response);
    } else {
        narrateLine("ignores the deck's " + narratedText(responseText(response)) + ", a reply of no known kind");
    }
}

void NetworkDeck::onGreeting(const deckwire::Response& response) {
    // A new link learns the deck afresh: what stands after its set-up is
    // what the deck says now, nothing left over from before.
    deck_ = DeckState(options_.shownSlots[0], options_.shownSlots[1]);
    publisher_.forgetShownSlots();
    deck_.mergeGreeting(response.parameters);
    queue_.restart(now());
    slotsAsked_ = false;
    strayReplies_ = 0;
    // Must come before the sends below: pump writes nothing unless the phase counts as open.
    phase_ = Phase::settingUp;
    link_.greeted();

    if (options_.enableRemote) send(deckcommands::enableRemote());
    send(deckcommands::watchdog(timing_.watchdogSeconds));
    send(deckcommands::notify());
    DeckCommand remote = deckcommands::remoteInfo();
    // Marked as set-up so that finishSetUpWhenAnswered waits for its answer or refusal.
    remote.purpose = Purpose::setUp;
    send(remote);
    // Last of the first half, because its answer, code 204, is what makes onReply call
    // askForSlots.
    send(deckcommands::deviceInfo());
    scheduleKeepAlive();
}

// The set-up's second half, once the slot count is known (or the deck would
// not say): the transport, every slot, the clips and the configuration.
void NetworkDeck::askForSlots() {
    // Set before anything is sent, so a later answer of the same kind cannot start this half
    // twice.
    slotsAsked_ = true;
    const auto setUp = [this](DeckCommand command) {
        command.purpose = Purpose::setUp;
        send(std::move(command));
    };
    setUp(deckcommands::transportInfo());
    // A deck that did not give its slot count is treated as having two.
    const int count = deck_.slotCount().value_or(2);
    for (int slot = 1; slot <= count; ++slot) setUp(deckcommands::slotInfo(slot));
    for (int disk : {1, 2}) {
        const int chosen = deck_.chosenSlot(disk);
        // The loop above has already asked for slots up to count. With 2 slots and disk 2 set to
        // slot 3, slot 3 is narrated and asked for as well.
        if (chosen <= count) continue;
        narrateLine("disk " + std::to_string(disk) + " shows slot " + std::to_string(chosen) +
                    ", but the deck has " + std::to_string(count) + (count == 1 ? " slot" : " slots"));
        setUp(deckcommands::slotInfo(chosen));
    }
    setUp(deckcommands::clipsCount());
    setUp(deckcommands::configuration());
}

// Called after each matched reply. slotsAsked_ is tested because, between the two halves, no
// set-up command may be pending although the slots have not been asked for.
void NetworkDeck::finishSetUpWhenAnswered() {
    if (phase_ != Phase::settingUp || !slotsAsked_) return;
    if (queue_.setUpPending()) return;
    // Must precede the publishing below, since publishDeck and narrateShownSlots do nothing in
    // another phase.
    phase_ = Phase::up;
    upSinceMs_ = now();
    nextPollMs_ = upSinceMs_ + timing_.pollMs;
    // Collects what the deck told of itself, leaving out unknown parts, for example "connected
    // (protocol version 1.11, 2 slots)".
    std::string about;
    if (!deck_.protocolVersion().empty()) about += "protocol version " + deck_.protocolVersion();
    if (!deck_.model().empty()) about += (about.empty() ? "" : ", ") + std::string("model ") + deck_.model();
    if (deck_.slotCount()) {
        about += (about.empty() ? "" : ", ") + std::to_string(*deck_.slotCount()) +
                 (*deck_.slotCount() == 1 ? " slot" : " slots");
    }
    narrateLine("connected" + (about.empty() ? std::string() : " (" + about + ")"));
    // Every slot as it now stands, changed or not, the connection last: the
    // automatic learns the deck as it is before it learns the link is back.
    publishDeck(true);
    narrateShownSlots();
    publisher_.setConnection(upText(), true);
    // An unknown remote state does not compare equal to false, so it brings no warning.
    if (deck_.remoteEnabled() == false) narrateLine("remote control is off at the deck: it will refuse commands");
    scheduleKeepAlive();
}

// The next poll time is moved on before the queries go out, because sending one reaches
// scheduleKeepAlive, which would otherwise ask for a wake-up at the time already past.
void NetworkDeck::poll() {
    // Made up for within a poll: a notification the deck never sent, lost,
    // or that notify was refused for.
    nextPollMs_ = now() + timing_.pollMs;
    query(deckcommands::transportInfo());
    if (deck_.activeSlot()) query(deckcommands::slotInfo(*deck_.activeSlot()));
    // Asked while off, so that switching it back on is noticed even without a notification.
    if (deck_.remoteEnabled() == false) query(deckcommands::remoteInfo());
}

// Settles the command in flight, then lets the next one out. The optional holds its own copy of
// the command, so the reference stays valid while further queries change the queue.
void NetworkDeck::onReply(const deckwire::Response& response) {
    const std::optional<DeckCommand> answered = queue_.answer(response.code);
    if (!answered) {
        onStrayReply(response);
        return;
    }
    const DeckCommand& command = *answered;
    if (response.code < 200) {
        onRefusal(command, response);
    } else {
        // The name is taken over on acceptance, so a refused record leaves clipName_ as it was.
        if (!command.clip.empty()) clipName_ = command.clip;
        if (command.purpose == Purpose::user) narrateLine("the deck took " + command.text);
        // What the deck did is asked at once, not left to a notification.
        if (command.movesTransport) query(deckcommands::transportInfo());
        merge(response, command.slot, false);
    }
    // Outside the success branch on purpose: a refused device info must also start the second
    // half, or the set-up would stop here. It runs before the finish check, which needs
    // slotsAsked_ and the commands queued by it.
    if (phase_ == Phase::settingUp && !slotsAsked_ && command.answerCode == 204) askForSlots();
    finishSetUpWhenAnswered();
    // Without this the queue would stall, since commands wait for the reply before them.
    pump();
}

void NetworkDeck::onStrayReply(const deckwire::Response& response) {
    // Dropped, data and all: it answers nothing that was asked, and the
    // command in flight still waits for its own answer.
    ++strayReplies_;
    // The first five are narrated one by one, then the 10th, the 100th, the 1000th and so on, so a
    // chattering peer cannot flood the narration.
    if (strayReplies_ > 5 && !isPowerOfTen(strayReplies_)) return;
    std::string line = "ignores the deck's " + narratedText(responseText(response)) + ", which answers no command";
    if (queue_.inFlight()) line += " (" + queue_.inFlight()->text + " waits for its answer)";
    if (strayReplies_ > 5) line += "; " + std::to_string(strayReplies_) + " such replies on this link";
    narrateLine(line);
}

// Takes back the count nextClipName made: if "A" was taken and "A-2" refused, the count drops from
// 2 to 1 and the next "A" goes out as "A-2" again. The comparison uses the name as requested,
// without its suffix.
void NetworkDeck::onRefusal(const DeckCommand& command, const deckwire::Response& response) {
    narrateLine("the deck refused " + command.text + ": " + responseText(response));
    // A name refused is no file on the deck: the next may have it.
    if (!command.requested.empty() && command.requested == lastRecordName_ && recordRepeats_ > 0) --recordRepeats_;
    if (response.code == 111 && deck_.setRemoteEnabled(false)) remoteChanged();
}

// An unknown state counts as on. Before the link is up the slot is left alone, as
// finishSetUpWhenAnswered publishes it.
void NetworkDeck::remoteChanged() {
    const bool enabled = deck_.remoteEnabled().value_or(true);
    narrateLine(enabled ? "remote control is on at the deck"
                        : "remote control is off at the deck: it will refuse commands");
    if (phase_ == Phase::up) publisher_.setConnection(upText());
}

void NetworkDeck::merge(const deckwire::Response& response, std::optional<int> askedSlot, bool notification) {
    const ReplyMerge merged = mergeResponse(deck_, response, askedSlot, notification);
    for (const DeckCommand& command : merged.queries) query(command);
    // During set-up a change found in a reply stays quiet, because the end of set-up reports the
    // remote state; a notification is narrated at once.
    if (merged.remoteChanged && (phase_ == Phase::up || notification)) remoteChanged();
    if (!merged.slotMapChanged) return;
    publishDeck();
    narrateShownSlots();
}

// ---- What goes to the deck -----------------------------------------------------

void NetworkDeck::send(DeckCommand command) {
    if (queue_.push(std::move(command))) pump();
}

void NetworkDeck::query(DeckCommand command) {
    // One waiting copy of a query serves every reason to ask it.
    if (queue_.query(std::move(command))) pump();
}

// Writes at most one command per call; a null from startNext means there is nothing to send now.
// The keep-alive is set again because the command just sent has its own answer deadline.
void NetworkDeck::pump() {
    if (!linkOpen()) return;
    const DeckCommand* next = queue_.startNext(now());
    if (next == nullptr) return;
    link_.write(next->text + "\r\n");
    scheduleKeepAlive();
}

// Asked for "A" three times in a row it gives "A", "A-2", "A-3"; another name starts again at 1.
// After a refusal brought the count to 0, the same name goes out plain once more.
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
    const std::string what = narratedText(value) + " in slot " + std::to_string(slotNumber);
    if (device != device_) {
        narrateLine("ignores " + what + " of device " + std::to_string(device) + ", not its own");
        return;
    }
    // In control of the infodriver: the watchdog word is never sent back.
    if (slotNumber == hyperdeck::watchdogSlot) return;
    // Subtracted in 64 bits so that it cannot overflow. With offset 100, slot 105 is relative 5, a
    // record, and slot 103 is relative 3, which counts only with the exact text "stop".
    const int64_t relative = int64_t{slotNumber} - offset_;
    const bool record = relative == hyperdeck::recordSlot;
    if (!record && !(relative == hyperdeck::transportSlot && value == hyperdeck::stopCommand)) {
        narrateLine("ignores " + what + ": no command there");
        return;
    }
    // Comes after the checks for foreign slots, so this narration is kept for writes that would
    // have been commands.
    if (!answering_) {
        narrateLine("does not answer: ignores " + what);
        return;
    }
    if (!linkOpen()) {
        narrateLine("deck " + connectionText() + ": drops " + what);
        return;
    }
    if (!record) {
        send(deckcommands::stop());
        return;
    }
    std::string problem = clipNameProblem(value);
    // The repeat counter is touched only for a name that passed, so a bad one does not disturb the
    // numbering.
    const std::string clip = problem.empty() ? nextClipName(value) : value;
    // The suffix lengthens the name, so one that just fitted can be too long as "-2" and has to be
    // checked again.
    if (problem.empty() && clip != value) problem = clipNameProblem(clip);
    if (!problem.empty()) {
        narrateLine("refuses the clip name " + narratedText(clip) + ": " + problem + "; sends nothing");
        return;
    }
    DeckCommand command = deckcommands::record(clip);
    // Keeps the name without its suffix, which onRefusal compares with lastRecordName_.
    command.requested = value;
    send(std::move(command));
}

// done() means the command was handed to the queue; a refusal by the deck comes later and is only
// narrated.
FaultAnswer NetworkDeck::sendForFault(DeckCommand command, const std::string& what) {
    if (!linkOpen()) {
        return FaultAnswer::refused("the deck is " + connectionText() + ", so it cannot be told to " + what);
    }
    send(std::move(command));
    return FaultAnswer::done();
}

// ---- Faults --------------------------------------------------------------------

FaultAnswer NetworkDeck::disconnect() {
    if (phase_ == Phase::held) return FaultAnswer::done();
    const bool wasUp = phase_ == Phase::up;
    link_.close();
    queue_.drop("disconnected");
    phase_ = Phase::held;
    // Taken only from a link that was up; otherwise the time of the earlier loss still marks the
    // last known state.
    if (wasUp) lostAt_ = clockText();
    publisher_.setConnection(hyperdeck::text(Connection::disconnected));
    narrateLine("drops the link to the deck and holds it down");
    return FaultAnswer::done();
}

FaultAnswer NetworkDeck::reconnect() {
    // At once only where the link is held down or waits for its next attempt.
    const bool waiting = phase_ == Phase::linking && link_.state() == DeckLink::State::waiting;
    // Before start(), while connecting or greeting, and on an open link this does nothing and
    // still answers done.
    if (!waiting && phase_ != Phase::held) return FaultAnswer::done();
    // Makes the coming attempt show "reconnecting" even if the deck has not been up before.
    announceRetries_ = true;
    phase_ = Phase::linking;
    link_.reconnectNow();
    return FaultAnswer::done();
}

FaultAnswer NetworkDeck::setActiveDisk(int disk) {
    if (disk != 1 && disk != 2) throw std::invalid_argument("a deck has disks 1 and 2, not " + std::to_string(disk));
    const int slot = deck_.chosenSlot(disk);
    return sendForFault(deckcommands::selectSlot(slot),
                        "select disk " + std::to_string(disk) + " (slot " + std::to_string(slot) + ")");
}

// Affects onWrite alone; commands from the fault calls still reach the deck.
FaultAnswer NetworkDeck::setAnswering(bool answering) {
    if (answering_ == answering) return FaultAnswer::done();
    answering_ = answering;
    narrateLine(answering ? "passes commands to the deck again" : "stops passing commands to the deck");
    return FaultAnswer::done();
}

FaultAnswer NetworkDeck::loseControl() {
    control_.lose([this](const std::string& line) { narrateLine(line); });
    return FaultAnswer::done();
}

FaultAnswer NetworkDeck::regainControl() {
    // Publishes again only when control really came back; a call while in control changes nothing.
    if (!control_.regain([this](const std::string& line) { narrateLine(line); })) return FaultAnswer::done();
    publisher_.publishConnection();
    publishDeck();
    return FaultAnswer::done();
}

FaultAnswer NetworkDeck::operate(Transport state) {
    DeckCommand command;
    switch (state) {
    // With no clip name and requested left unset, this record leaves clipName_ and the repeat
    // count alone.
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

// Also empty while the first link has yet to come up, as there has been no loss to date.
std::optional<std::string> NetworkDeck::lastKnownSince() const {
    if (phase_ == Phase::up) return std::nullopt;
    return lostAt_;
}

std::string NetworkDeck::summary() const {
    std::string text = name() + ": " + connectionText();
    if (linkUp() && !deck_.protocolVersion().empty()) text += " (protocol " + deck_.protocolVersion() + ")";
    const std::optional<std::string> since = lastKnownSince();
    // What stands while the link is down is only what the deck said before.
    text += since ? "; last known when the link was lost at " + *since + ": " : std::string(", ");
    const std::optional<std::string> transportNow = deck_.transportText();
    text += transportNow ? *transportNow : std::string("transport not known");
    if (transportNow && *transportNow == "record" && !clipName_.empty()) text += " " + narratedText(clipName_);
    if (deck_.activeDisk()) text += " on disk " + std::to_string(*deck_.activeDisk());
    text += ";";
    for (int disk : {1, 2}) {
        const std::optional<std::string> media = deck_.slotText(hyperdeck::mediaSlot(disk));
        const std::optional<std::string> seconds = deck_.slotText(hyperdeck::remainingSlot(disk));
        text += std::string(disk == 1 ? " disk 1" : ", disk 2");
        // The slot number appears where it differs from the disk number: slot 3 shown as disk 2
        // reads "disk 2 (slot 3)".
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

// Holds back the half-known state of a set-up and keeps the slots unchanged while the link is
// down; finishSetUpWhenAnswered then sends the whole map.
void NetworkDeck::publishDeck(bool everySlot) {
    if (phase_ == Phase::up) publisher_.publishDeck(deck_, everySlot);
}

void NetworkDeck::narrateShownSlots() {
    if (phase_ == Phase::up) publisher_.narrateShownSlots(deck_);
}

void NetworkDeck::narrateLine(const std::string& line) const {
    // An empty std::function throws when called, so without a narrator the line is dropped.
    if (narrator_) narrator_(name() + ": " + line);
}

std::string NetworkDeck::name() const {
    std::string text = "HyperDeck " + std::to_string(device_);
    // Offset 0 is left out: device 101 reads "HyperDeck 101", and with offset 100 "HyperDeck
    // 101+100".
    if (offset_ != 0) text += "+" + std::to_string(offset_);
    return text + " at " + formatDeckAddress(address_);
}

}  // namespace panelhost
