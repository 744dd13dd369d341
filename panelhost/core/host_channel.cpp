// The command channel: what the host does with each text a script sends.
#include "panelhost/core/host_impl.h"

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include "panelhost/core/overloaded.h"

namespace panelhost {

using namespace hostdetail;

const char* ScriptChannel::hostCommand(const char* text, int32_t mode) { return impl_.command(id_, text, mode); }

const char* Host::Impl::command(ScriptId id, const char* text, int32_t mode) noexcept {
    // Nothing may unwind into the plug-in: whatever goes wrong here is reported.
    try {
        const std::string shown = mode == VELK_HOST_RELEASE ? std::string() : text != nullptr ? text : "";
        const auto found = scripts.find(id);
        Script* s = found == scripts.end() ? nullptr : found->second.get();
        if (mode != VELK_HOST_RELEASE) {
            forEachObserver([&](HostObserver& o) { o.onCommand(id, shown, mode); });
        }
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
        return carryOut(*s, shown);
    } catch (const std::exception& failure) {
        report(id, std::string("the host failed to carry out a command: ") + failure.what());
    } catch (...) {
        report(id, "the host failed to carry out a command");
    }
    return nullptr;
}

const char* Host::Impl::takeBack(Script& s, const char* pointer) {
    if (pointer == panelShownReply) {
        forEachObserver([&](HostObserver& o) { o.onCommand(s.id, std::string(), VELK_HOST_RELEASE); });
        report(s.id, "handed back the reply to a PS command; only the replies to TG, SD and XI are handed back");
        return nullptr;
    }
    const ReplyLedger::HandBack result = ledger.takeBack(s.id, pointer);
    forEachObserver([&](HostObserver& o) { o.onCommand(s.id, result.text, VELK_HOST_RELEASE); });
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

namespace {

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        if (!text.empty()) text += ",";
        text += name;
    }
    return text;
}

}  // namespace

const char* Host::Impl::carryOut(Script& s, const std::string& text) {
    const ParsedCommand parsed = parseHostCommand(text);
    if (!parsed.command) {
        report(s.id, (parsed.error.rfind("unknown", 0) == 0 ? "unknown host command " : "malformed host command ") +
                         quotedForMessage(text) + " (" + parsed.error + "); nothing changed");
        return nullptr;
    }
    const auto refuse = [&](const std::string& why) -> const char* {
        report(s.id, "malformed host command " + quotedForMessage(text) + " (" + why + "); nothing changed");
        return nullptr;
    };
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
                auto& ranges = devices[c.device].registrations[s.id];
                if (!c.add) ranges.clear();
                ranges.emplace_back(c.first, c.last);
                return nullptr;
            },
            [&](const InfoPollCommand& c) -> const char* {
                const std::string problem = checkRange(c.device, c.first, c.last);
                if (!problem.empty()) return refuse(problem);
                // Every slot has a value, "" until set: a poll answers each of them.
                for (int32_t slot = c.first;; ++slot) {
                    Pending r;
                    r.script = s.id;
                    r.device = c.device;
                    r.slot = slot;
                    r.value = slotValue(c.device, slot);
                    r.needsRegistration = false;
                    pending.push_back(std::move(r));
                    if (slot == c.last) break;
                }
                return nullptr;
            },
            [&](const InfoUnregisterCommand& c) -> const char* {
                if (!validDevice(c.device)) {
                    return refuse("device " + std::to_string(c.device) + " is no infodriver");
                }
                const auto d = devices.find(c.device);
                if (d != devices.end()) d->second.registrations.erase(s.id);
                // Revertives of that device stop, also those already waiting.
                pending.erase(std::remove_if(pending.begin(), pending.end(),
                                             [&](const Pending& p) {
                                                 return p.kind == Pending::revertive && p.script == s.id &&
                                                        p.device == c.device;
                                             }),
                              pending.end());
                return nullptr;
            },
            [&](const InfoWriteCommand& c) -> const char* {
                const std::string problem = checkRange(c.device, c.slot, c.slot);
                if (!problem.empty()) return refuse(problem);
                // A write still waiting for this device keeps its turn: one made
                // since the device turned internal may not overtake it.
                Device& d = devices[c.device];
                if (d.driver != nullptr || d.writesWaiting > 0) {
                    ++d.writesWaiting;
                    Pending w;
                    w.kind = Pending::driverWrite;
                    w.device = c.device;
                    w.slot = c.slot;
                    w.value = c.value;
                    w.flag = c.flag;
                    pending.push_back(std::move(w));
                } else {
                    setSlot(c.device, c.slot, c.value);
                }
                return nullptr;
            },
            [&](const TimerCommand& c) -> const char* {
                if (c.period && *c.period > 0) {
                    schedule.startTimer(s.id, c.id, *c.period, clock.nowMs());
                } else {
                    stopTimer(s.id, c.id);
                }
                return nullptr;
            },
            [&](const TextPutCommand& c) -> const char* {
                s.panels->setProperty(c.panel, c.control, c.property, c.value);
                return nullptr;
            },
            [&](const TextGetCommand& c) -> const char* {
                if (c.property == "all") {
                    const auto all = s.panels->properties(c.panel, c.control);
                    const auto names = s.panels->controls(c.panel);
                    if (std::find(names.begin(), names.end(), c.control) == names.end()) return nullptr;
                    std::vector<std::string> pairs;
                    for (const auto& p : all) pairs.push_back(p.first + "=" + p.second);
                    return reply(s, text, joined(pairs));
                }
                const auto value = s.panels->property(c.panel, c.control, c.property);
                if (!value) return nullptr;
                return reply(s, text, c.property + "=" + *value);
            },
            [&](const PanelShowCommand& c) -> const char* {
                if (s.panels->show(c.panel, c.file)) return panelShownReply;
                report(s.id,
                       "panel file " + quotedForMessage(c.file) + " not found in " + panelsDir + " (PS answered null)");
                return nullptr;
            },
            [&](const StateSetCommand& c) -> const char* {
                s.states[c.panel] = c.state;
                forEachObserver([&](HostObserver& o) { o.onStateReported(s.id, c.panel, c.state); });
                return nullptr;
            },
            [&](const InstanceLookupCommand& c) -> const char* {
                const InstanceAnswer answer = instances->lookup(c.name);
                if (!answer.problem.empty()) report(s.id, answer.problem + " (SD answered null)");
                if (!answer.reply) return nullptr;
                return reply(s, text, *answer.reply);
            },
            [&](const ControlListCommand& c) -> const char* {
                const std::vector<std::string> names = s.panels->matching(c.panel, c.pattern);
                if (names.empty()) return nullptr;
                return reply(s, text, joined(names));
            },
            // The script is going; its destructor call is what ends it.
            [](const AllStopCommand&) -> const char* { return nullptr; },
        },
        *parsed.command);
}

}  // namespace panelhost
