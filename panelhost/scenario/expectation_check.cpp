#include "panelhost/scenario/expectation_check.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "deckcue/hyperdeck_slot_map.h"
#include "panelhost/core/clock.h"
#include "panelhost/scenario/duration_text.h"
#include "panelhost/scenario/scenario_text.h"

namespace panelhost::scenario {

using session::RunSession;
using session::StepError;

namespace {

std::string matcherWords(const TextMatcher& matcher) {
    switch (matcher.kind) {
        case TextMatcher::Kind::is: return "is " + visible(matcher.text);
        case TextMatcher::Kind::contains: return "contains " + visible(matcher.text);
        case TextMatcher::Kind::starts: return "starts with " + visible(matcher.text);
        case TextMatcher::Kind::ends: return "ends with " + visible(matcher.text);
        case TextMatcher::Kind::below: return "below " + std::to_string(matcher.number);
        case TextMatcher::Kind::above: return "above " + std::to_string(matcher.number);
        case TextMatcher::Kind::atLeast: return "at least " + std::to_string(matcher.number);
        case TextMatcher::Kind::atMost: return "at most " + std::to_string(matcher.number);
    }
    return "";
}

// A single value: met when the matcher holds (or does not, with "not"). A
// number comparison with a value that is no number fails either way: "not
// below 5" asks for a number of 5 or more.
Outcome single(const std::string& what, const Expectation& e, const std::optional<std::string>& found,
               const std::string& absent) {
    Outcome outcome;
    const bool matches = found && e.matcher->matches(*found);
    const bool comparable = !e.matcher->numeric() || (found && integerValue(*found));
    outcome.met = comparable && (e.negated ? !matches : matches);
    outcome.expected = what + (e.matcher->numeric() ? " is a number" : "") + (e.negated ? " not " : " ") +
                       matcherWords(*e.matcher);
    outcome.found = found ? visible(*found) : absent;
    if (found && !comparable) outcome.found += ", which is not a number";
    return outcome;
}

int32_t slotOf(RecorderField field) {
    namespace map = hyperdeck_slot_map;
    switch (field) {
        case RecorderField::connection: return map::connectionSlot;
        case RecorderField::transport: return map::transportSlot;
        case RecorderField::speed: return map::speedSlot;
        case RecorderField::fileFormat: return map::fileFormatSlot;
        case RecorderField::activeDisk: return map::activeDiskSlot;
        case RecorderField::disk1Media: return map::disk1MediaSlot;
        case RecorderField::disk2Media: return map::disk2MediaSlot;
        case RecorderField::disk1Remaining: return map::disk1RemainingSlot;
        case RecorderField::disk2Remaining: return map::disk2RemainingSlot;
        case RecorderField::clips: return map::clipCountSlot;
    }
    return map::connectionSlot;
}

struct ListView {
    const char* singular;  // "log line"
    const char* plural;    // "log lines"
    std::vector<std::string> items;  // since the mark, still kept
    size_t unkept;                   // since the mark, no longer kept (counted only)
    size_t window;                   // how many items the list keeps
    bool sinceStart;                 // no mark in effect: say "in the run" rather than "since the mark"
};

std::string countOf(size_t n, const ListView& list) {
    return std::to_string(n) + " " + (n == 1 ? list.singular : list.plural);
}

// What a list expectation says when it would have to look past the window:
// it fails saying so rather than guessing.
std::string pastTheWindow(const ListView& list, const std::string& window) {
    return countOf(list.unkept, list) + " before " + (list.items.empty() ? "now" : "these") + window +
           " are no longer kept (a run keeps its last " + std::to_string(list.window) + "), so it cannot be told";
}

Outcome overList(const Expectation& e, const ListView& list) {
    const std::string window = list.sinceStart ? " so far" : " since the mark";
    const std::string condition = e.matcher ? " that " + matcherWords(*e.matcher) : "";
    size_t matching = 0;
    const std::string* firstMatch = nullptr;
    for (const std::string& item : list.items) {
        if (!e.matcher || e.matcher->matches(item)) {
            if (firstMatch == nullptr) firstMatch = &item;
            ++matching;
        }
    }
    const bool past = list.unkept > 0;
    const size_t all = list.items.size() + list.unkept;  // since the mark, kept or not
    const std::string firstWords = past ? ", the first still kept " : ", the first ";
    Outcome outcome;
    const std::string lastText =
        list.items.empty() ? "" : " (the last: " + visible(list.items.back()) + ")";
    switch (e.quantity) {
        case Expectation::Quantity::any:
            if (e.negated) {
                outcome.expected = std::string("no ") + list.singular + condition + window;
                if (!e.matcher) {
                    // An empty list is told by the count alone.
                    outcome.met = all == 0;
                    outcome.found = all == 0           ? "none"
                                    : list.items.empty() ? countOf(all, list) + ", none of them still kept"
                                                         : countOf(all, list) + firstWords + visible(list.items.front());
                } else if (matching > 0) {
                    outcome.met = false;
                    outcome.found = countOf(matching, list) + firstWords + visible(*firstMatch);
                } else {
                    outcome.met = !past;
                    outcome.found = past ? "none among the last " + countOf(list.items.size(), list) + "; " +
                                               pastTheWindow(list, window)
                                         : "none";
                }
            } else {
                outcome.met = matching > 0;
                outcome.expected = std::string("a ") + list.singular + condition + window;
                outcome.found = matching > 0 ? countOf(matching, list)
                                             : "none among " + (past ? std::string("the last ") : std::string()) +
                                                   countOf(list.items.size(), list) + lastText +
                                                   (past ? "; " + pastTheWindow(list, window) : "");
            }
            break;
        case Expectation::Quantity::last: {
            outcome.expected = std::string("the last ") + list.singular + window + (e.negated ? " not " : " ") +
                               matcherWords(*e.matcher);
            if (list.items.empty() && past) {
                // The newest item is always kept, but it may be another automatic's.
                outcome.met = false;
                outcome.found = pastTheWindow(list, window);
                break;
            }
            const bool matches = !list.items.empty() && e.matcher->matches(list.items.back());
            outcome.met = e.negated ? !matches : matches;
            outcome.found = list.items.empty() ? std::string("no ") + list.plural + window
                                               : visible(list.items.back());
            break;
        }
        case Expectation::Quantity::count:
            outcome.expected = "exactly " + countOf(static_cast<size_t>(e.count), list) + condition + window;
            if (!e.matcher) {
                outcome.met = all == static_cast<size_t>(e.count);
                outcome.found = countOf(all, list) + (all == 0 ? lastText : "");
            } else if (past && matching <= static_cast<size_t>(e.count)) {
                outcome.met = false;
                outcome.found = countOf(matching, list) + " among the last " + countOf(list.items.size(), list) +
                                "; " + pastTheWindow(list, window);
            } else {
                outcome.met = matching == static_cast<size_t>(e.count);
                outcome.found = countOf(matching, list) + (matching == 0 ? lastText : "");
            }
            break;
    }
    return outcome;
}

// The items since the list's mark that belong to the automatic the steps
// act on: those still kept, and how many more have left the window.
ListView viewOf(const RunList& list, const char* singular, const char* plural, const RunSession& session) {
    const RunList::Owns owns = [&session](ScriptId id) { return session.ownsItem(id); };
    ListView view{singular, plural, {}, 0, list.limits().items, list.markIndex() == 0};
    for (size_t i = std::max(list.markIndex(), list.firstKept()); i < list.size(); ++i) {
        const RunItem& item = list[i];
        if (owns(item.by)) view.items.push_back(item.text);
    }
    view.unkept = list.countSinceMark(owns) - view.items.size();
    return view;
}

ScriptId automaticFor(const RunSession& session, const char* what) {
    if (!session.automatic()) throw StepError(std::string("no automatic has been loaded, so there is no ") + what);
    return *session.automatic();
}

}  // namespace

Outcome checkExpectation(const Expectation& e, const RunSession& session) {
    const RunRecord& record = session.record();
    switch (e.subject) {
        case Expectation::Subject::slot: {
            const std::pair<int32_t, int32_t> slot = session.resolve(e.slot);
            return single(session.describe(e.slot), e, session.host().slotValue(slot.first, slot.second), "");
        }
        case Expectation::Subject::panel: {
            const ScriptId id = automaticFor(session, "panel");
            const std::optional<std::string> value =
                session.host().panels(id).property(e.panel, e.control, e.property);
            // Panel "1" is named as it always was, the others with their name.
            const std::string which = e.panel == "1" ? "" : e.panel + " ";
            return single("panel " + which + e.control + " " + e.property, e, value,
                          "no property " + e.property + " of a control " + e.control + " on panel " + e.panel);
        }
        case Expectation::Subject::recorder: {
            const Recorder& deck = session.requireRecorder();
            const int32_t slot = deck.slot(slotOf(e.recorderField));
            return single(std::string("recorder ") + recorderFieldWords(e.recorderField) + " (slot " +
                              std::to_string(deck.device()) + ":" + std::to_string(slot) + ")",
                          e, session.host().slotValue(deck.device(), slot), "");
        }
        case Expectation::Subject::reply:
            return single("the reply to the last parent message", e, session.lastReply(), "no parent message sent yet");
        case Expectation::Subject::log:
            return overList(e, viewOf(session.allLogLines(), "log line", "log lines", session));
        case Expectation::Subject::sent:
            return overList(e, viewOf(record.sent(), "command sent", "commands sent", session));
        case Expectation::Subject::state:
            return overList(e, viewOf(record.states(), "state reported", "states reported", session));
        case Expectation::Subject::hostError:
            return overList(e, viewOf(record.hostErrors(), "host error", "host errors", session));
        case Expectation::Subject::noHostErrors: {
            // Counted over the whole run, so errors that left the window still count.
            const RunList::Owns owns = [&session](ScriptId id) { return session.ownsItem(id); };
            const size_t errors = record.hostErrors().countInRun(owns);
            Outcome outcome;
            outcome.met = errors == 0;
            outcome.expected = "no host errors in the run";
            outcome.found = errors == 0 ? "none"
                                        : std::to_string(errors) + ", the first: " + record.hostErrors().firstInRun(owns);
            return outcome;
        }
        case Expectation::Subject::timer: {
            const ScriptId id = automaticFor(session, "timer");
            Outcome outcome;
            const bool running = session.automaticAlive() && session.host().timerRunning(id, e.timer);
            outcome.met = running == e.running;
            outcome.expected = "timer " + std::to_string(e.timer) + (e.running ? " running" : " stopped");
            const std::optional<int64_t> period =
                session.automaticAlive() ? session.host().timerPeriod(id, e.timer) : std::nullopt;
            outcome.found = running ? "running" + (period ? " every " + std::to_string(*period) + " ms" : std::string())
                                    : "stopped";
            return outcome;
        }
    }
    return {};
}

Outcome awaitExpectation(const Expectation& e, RunSession& session, const std::function<void()>& beforeCheck) {
    if (!e.withinMs) {
        if (beforeCheck) beforeCheck();
        return checkExpectation(e, session);
    }
    const int64_t start = session.host().clock().nowMs();
    const int64_t end = start + *e.withinMs;
    for (;;) {
        if (beforeCheck) beforeCheck();
        Outcome outcome = checkExpectation(e, session);
        if (outcome.met) return outcome;
        // Nothing changes between two events, so the next moment worth a
        // look is the next event's.
        const std::optional<int64_t> next = session.host().nextDueMs();
        if (!next || *next > end) {
            session.runUntil(end);
            outcome.expected += " at some moment within " + formatDuration(*e.withinMs) + " (from " +
                                formatDuration(start) + " to " + formatDuration(end) + ")";
            outcome.found += " at " + formatDuration(end) + ", the end of the window";
            return outcome;
        }
        session.runUntil(*next);
    }
}

}  // namespace panelhost::scenario
