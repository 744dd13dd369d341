// The command channel: what the host does with each text a script sends,
// on its own beside the Host's calls (host.cpp) and its work with the
// scripts (host_scripts.cpp) as the one place that reads commands.
#include "panelhost/core/host_command.h"
#include "panelhost/core/host_impl.h"

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include "panelhost/core/overloaded.h"
#include "panelhost/core/text_assign.h"

namespace panelhost {

using namespace hostdetail;

// Carries out the texts a script sends while the host is in a call to it. command() tells the
// observers, turns away what arrives outside such a call, and passes hand-backs to takeBack() and
// commands to carryOut(). There the text is parsed into views and one lambda per command acts on
// it; revertives and driver writes are put in the pending queue, not delivered from here. Text
// replies go through the ledger, which lets takeBack() tell whose reply a pointer is. Failures are
// reported and answered with null, so no exception reaches the script.
const char* ScriptChannel::hostCommand(const char* text, int32_t mode) { return impl_.command(id_, text, mode); }

namespace {

// The command's text as a std::string for the observers, in the host's own
// buffer (no allocation once it has had room) unless that is in use already.
class ShownText {
public:
    // When a hook leads to another command while the shared buffer still holds the outer text, the
    // inner one keeps its text in own_, and the outer text stays intact for the observers not yet
    // told.
    ShownText(std::string& buffer, bool& inUse, std::string_view text) : inUse_(inUse), mine_(!inUse) {
        text_ = mine_ ? &buffer : &own_;
        assignText(*text_, text);
        // Set after the copy: if assignText() throws, the destructor does not run, and a flag set
        // earlier would stay set for good.
        if (mine_) inUse_ = true;
    }
    ~ShownText() {
        // Only the object that took the buffer frees it; an inner one leaves the outer one's claim
        // standing.
        if (mine_) inUse_ = false;
    }
    // A copy would clear the flag a second time, and its text_ would still point into the object
    // it was copied from.
    ShownText(const ShownText&) = delete;
    ShownText& operator=(const ShownText&) = delete;
    const std::string& text() const { return *text_; }

private:
    bool& inUse_;
    bool mine_;
    std::string own_;
    std::string* text_;
};

}  // namespace

// The order of checks matters: observers hear of a command even when it is then ignored, and the
// call check comes before anything that touches the script's state.
const char* Host::Impl::command(ScriptId id, const char* text, int32_t mode) noexcept {
    // Nothing may unwind into the plug-in: whatever goes wrong here is reported.
    try {
        // A hand-back's pointer is not read as text here, since it may be one the host never gave
        // out or one already handed back. A null command text is shown as "".
        const std::string_view shown = mode == VELK_HOST_RELEASE ? std::string_view() : text != nullptr ? text : "";
        Script* s = findScript(id);
        // Hand-backs are announced by takeBack(), once the ledger has supplied their text. With no
        // observers the copy of the text is saved.
        if (mode != VELK_HOST_RELEASE && !observers.empty()) {
            const ShownText told(commandText, commandTextInUse, shown);
            observers.notify([&](HostObserver& o) { o.onCommand(id, told.text(), mode); });
        }
        // An unknown id and a script that is not the one being called end the same way: reported,
        // nothing carried out.
        if (s == nullptr || inCall != id) {
            report(id, std::string(mode == VELK_HOST_RELEASE ? "a hand-back" : "the command " + quotedForMessage(shown)) +
                           " arrived while the host was not in a call to this script; ignored");
            return nullptr;
        }
        if (mode == VELK_HOST_RELEASE) return takeBack(*s, text);
        if (mode != VELK_HOST_SEND) {
            report(id, "hostCommand with the unknown mode " + std::to_string(mode) + " for " +
                           quotedForMessage(shown) + "; ignored");
            return nullptr;
        }
        if (text == nullptr) {
            report(id, "hostCommand with a null text; ignored");
            return nullptr;
        }
        // `shown` still points into the script's own text, so views parsed from it hold only until
        // this call returns; whatever must last longer has to be copied.
        return carryOut(*s, shown);
    } catch (const std::exception& failure) {
        report(id, std::string("the host failed to carry out a command: ") + failure.what());
    } catch (...) {
        report(id, "the host failed to carry out a command");
    }
    return nullptr;
}

const char* Host::Impl::takeBack(Script& s, const char* pointer) {
    // The PS reply is one fixed pointer, known by its address and not entered in the ledger, so it
    // must be caught before the ledger is asked.
    if (pointer == panelShownReply) {
        observers.notify([&](HostObserver& o) { o.onCommand(s.id, std::string(), VELK_HOST_RELEASE); });
        report(s.id, "handed back the reply to a PS command; only the replies to TG, SD and XI are handed back");
        return nullptr;
    }
    // The ledger is asked before the observers are told, because the text they are shown comes
    // from its record and not from the script's pointer.
    const ReplyLedger::HandBack result = ledger.takeBack(s.id, pointer);
    observers.notify([&](HostObserver& o) { o.onCommand(s.id, result.text, VELK_HOST_RELEASE); });
    switch (result.outcome) {
        case ReplyLedger::Outcome::settled:
            break;
        case ReplyLedger::Outcome::twice:
            report(s.id, "the reply to " + quotedForMessage(result.query) + " was handed back twice");
            break;
        case ReplyLedger::Outcome::otherScript:
            report(s.id, "handed back the reply to " + quotedForMessage(result.query) + ", which was given to " +
                             nameOf(result.owner));
            break;
        case ReplyLedger::Outcome::neverGiven:
            report(s.id, "handed back a pointer the host never gave out");
            break;
        case ReplyLedger::Outcome::null:
            report(s.id, "handed back a null pointer");
            break;
    }
    return nullptr;
}

const char* Host::Impl::reply(Script& s, std::string_view query, const std::string& text) {
    // The query is copied because it is a view of the script's text, and takeBack() may quote it
    // in a report after that text is gone. The call number ties the reply to the call it was given
    // in.
    return ledger.give(s.id, callNumber, std::string(query), text);
}

namespace {

// The comma goes in before a name once there is text: "a" and "b" give "a,b", and an empty list
// gives "".
std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        if (!text.empty()) text += ",";
        text += name;
    }
    return text;
}

}  // namespace

// Each command's checks come before its first change, which is what lets the reports say that
// nothing changed.
const char* Host::Impl::carryOut(Script& s, std::string_view text) {
    const ParsedCommandView parsed = parseHostCommandView(text);
    if (!parsed.command) {
        // The wording hangs on the parser's error text: one that begins with "unknown" is reported
        // as an unknown command, anything else as malformed. Rewording those errors changes the
        // report.
        report(s.id, (parsed.error.rfind("unknown", 0) == 0 ? "unknown host command " : "malformed host command ") +
                         quotedForMessage(text) + " (" + parsed.error + "); nothing changed");
        return nullptr;
    }
    // For commands that parse but name a device or slot that cannot be; it returns null so a
    // lambda can report and leave in one statement.
    const auto refuse = [&](const std::string& why) -> const char* {
        report(s.id, "malformed host command " + quotedForMessage(text) + " (" + why + "); nothing changed");
        return nullptr;
    };
    // Gives the first problem found, or "" when there is none. Slots 5 to 3 pass the single checks
    // and fail on their order; a write passes its one slot as both ends.
    const auto checkRange = [&](int32_t device, int32_t first, int32_t last) -> std::string {
        if (!validDevice(device)) return "device " + std::to_string(device) + " is no infodriver (devices are 1 and up)";
        if (!validSlot(first) || !validSlot(last)) return "slots are " + slotRangeText();
        if (first > last) return "the first slot is after the last";
        return std::string();
    };

    // One lambda per command and no generic one: a command the host does not
    // carry out does not compile.
    return std::visit(
        Overloaded{
            [&](const InfoRegisterCommand& c) -> const char* {
                const std::string problem = checkRange(c.device, c.first, c.last);
                if (!problem.empty()) return refuse(problem);
                Device& d = device(c.device);
                // After a range 1 to 10, a new 20 to 30 without ADD leaves 20 to 30 alone, and
                // with ADD both stand. Other scripts' ranges on the device are not touched.
                if (!c.add) d.dropRanges(s.id);
                addRange(s, d, Registration{s.id, c.first, c.last});
                return nullptr;
            },
            [&](const InfoPollCommand& c) -> const char* {
                const std::string problem = checkRange(c.device, c.first, c.last);
                if (!problem.empty()) return refuse(problem);
                // Every slot has a value, "" until set: a poll answers each of them.
                for (int32_t slot = c.first;; ++slot) {
                    queueRevertive(s.id, c.device, slot, slotValue(c.device, slot), false);
                    // Tested after the slot is queued, so 7 to 7 answers one slot. The loop has no
                    // other end and relies on checkRange() having refused a first slot after the
                    // last.
                    if (slot == c.last) break;
                }
                return nullptr;
            },
            [&](const InfoUnregisterCommand& c) -> const char* {
                if (!validDevice(c.device)) {
                    return refuse("device " + std::to_string(c.device) + " is no infodriver");
                }
                // Found and not created: unregistering from a device nobody has used adds no
                // device.
                if (Device* d = findDevice(c.device)) d->dropRanges(s.id);
                ++registrationChanges;
                // Revertives of that device stop, also those already waiting.
                pending.removeIf([&](const Pending& p) {
                    // Poll answers match too, as they are revertives like the others. Driver
                    // writes and revertives for other scripts or devices keep their places.
                    return p.kind == Pending::revertive && p.script == s.id && p.device == c.device;
                });
                return nullptr;
            },
            [&](const InfoWriteView& c) -> const char* {
                const std::string problem = checkRange(c.device, c.slot, c.slot);
                if (!problem.empty()) return refuse(problem);
                // A write still waiting for this device keeps its turn: one made
                // since the device turned internal may not overtake it.
                Device& d = device(c.device);
                // With two writes still waiting when the driver is detached, a third is queued
                // behind them although the device is internal by now; stored at once, it would be
                // overwritten by the older two.
                if (d.driver != nullptr || d.writesWaiting > 0) {
                    ++d.writesWaiting;
                    // The entry is filled field by field, also where a driver write has no use for
                    // the field, so nothing depends on what pushBack() left in it.
                    Pending& w = pending.pushBack();
                    w.kind = Pending::driverWrite;
                    w.script = kNoScript;
                    w.timer = 0;
                    w.device = c.device;
                    w.slot = c.slot;
                    assignText(w.value, c.value);
                    w.flag = c.flag;
                    w.needsRegistration = false;
                } else {
                    // The view is copied into a string for setSlot(), in a buffer of the host's
                    // that can be used again for the next write.
                    assignText(writtenText, c.value);
                    setSlot(c.device, c.slot, writtenText);
                }
                return nullptr;
            },
            [&](const TimerCommand& c) -> const char* {
                // A period of 250 sent at 1000 ms gives a first tick at 1250; a missing period, 0
                // or -5 stops the timer.
                if (c.period && *c.period > 0) {
                    schedule.startTimer(s.id, c.id, *c.period, clock.nowMs());
                } else {
                    stopTimer(s.id, c.id);
                }
                return nullptr;
            },
            [&](const TextPutView& c) -> const char* {
                s.panels->setProperty(c.panel, c.control, c.property, c.value);
                return nullptr;
            },
            [&](const TextGetView& c) -> const char* {
                // "all" is taken as the request for the whole list, so a property of that name
                // cannot be asked for singly.
                if (c.property == "all") {
                    const std::string panel(c.panel);
                    const std::string control(c.control);
                    const auto all = s.panels->properties(panel, control);
                    const auto names = s.panels->controls(panel);
                    // Tells an unknown control, answered with null, from a known one without
                    // properties, answered with an empty text.
                    if (std::find(names.begin(), names.end(), control) == names.end()) return nullptr;
                    std::vector<std::string> pairs;
                    for (const auto& p : all) pairs.push_back(p.first + "=" + p.second);
                    return reply(s, text, joined(pairs));
                }
                const auto value = s.panels->property(c.panel, c.control, c.property);
                if (!value) return nullptr;
                // The answer repeats the name asked for: property "colour" holding "red" gives
                // "colour=red".
                return reply(s, text, std::string(c.property) + "=" + *value);
            },
            [&](const PanelShowView& c) -> const char* {
                // Answered past the ledger, so the script owes no hand-back for it.
                if (s.panels->show(std::string(c.panel), std::string(c.file))) return panelShownReply;
                report(s.id,
                       "panel file " + quotedForMessage(c.file) + " not found in " + panelsDir + " (PS answered null)");
                return nullptr;
            },
            [&](const StateSetView& c) -> const char* {
                const std::string panel(c.panel);
                // Replaces the panel's earlier state and is stored before the observers are told,
                // so a hook that asks reportedState() already gets the new one.
                const std::string& state = s.states[panel] = std::string(c.state);
                observers.notify([&](HostObserver& o) { o.onStateReported(s.id, panel, state); });
                return nullptr;
            },
            [&](const InstanceLookupView& c) -> const char* {
                const InstanceAnswer answer = instances->lookup(std::string(c.name));
                // A problem is reported apart from the answer; a lookup with neither problem nor
                // reply gives null without a report.
                if (!answer.problem.empty()) report(s.id, answer.problem + " (SD answered null)");
                if (!answer.reply) return nullptr;
                return reply(s, text, *answer.reply);
            },
            [&](const ControlListView& c) -> const char* {
                const std::vector<std::string> names = s.panels->matching(std::string(c.panel), std::string(c.pattern));
                // No match is answered with null and not with an empty text, so the script has
                // nothing to hand back.
                if (names.empty()) return nullptr;
                return reply(s, text, joined(names));
            },
            // The script is going; its destructor call is what ends it.
            [](const AllStopCommand&) -> const char* { return nullptr; },
        },
        *parsed.command);
}

}  // namespace panelhost
