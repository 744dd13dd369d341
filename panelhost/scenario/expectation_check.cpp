#include "panelhost/scenario/expectation_check.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "deckcue/hyperdeck_slot_map.h"
#include "panelhost/core/clock.h"
#include "panelhost/scenario/duration_text.h"
#include "panelhost/scenario/scenario_text.h"

namespace panelhost::scenario {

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
    std::vector<std::string> items;  // since the mark
    bool sinceStart;                 // no mark in effect: say "in the run" rather than "since the mark"
};

std::string countOf(size_t n, const ListView& list) {
    return std::to_string(n) + " " + (n == 1 ? list.singular : list.plural);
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
    Outcome outcome;
    const std::string lastText =
        list.items.empty() ? "" : " (the last: " + visible(list.items.back()) + ")";
    switch (e.quantity) {
        case Expectation::Quantity::any:
            if (e.negated) {
                outcome.met = matching == 0;
                outcome.expected = std::string("no ") + list.singular + condition + window;
                outcome.found = matching == 0 ? "none" : countOf(matching, list) + ", the first " + visible(*firstMatch);
            } else {
                outcome.met = matching > 0;
                outcome.expected = std::string("a ") + list.singular + condition + window;
                outcome.found = matching > 0 ? countOf(matching, list)
                                             : "none among " + countOf(list.items.size(), list) + lastText;
            }
            break;
        case Expectation::Quantity::last: {
            const bool matches = !list.items.empty() && e.matcher->matches(list.items.back());
            outcome.met = e.negated ? !matches : matches;
            outcome.expected = std::string("the last ") + list.singular + window + (e.negated ? " not " : " ") +
                               matcherWords(*e.matcher);
            outcome.found = list.items.empty() ? std::string("no ") + list.plural + window
                                               : visible(list.items.back());
            break;
        }
        case Expectation::Quantity::count:
            outcome.met = matching == static_cast<size_t>(e.count);
            outcome.expected = "exactly " + countOf(static_cast<size_t>(e.count), list) + condition + window;
            outcome.found = countOf(matching, list) + (matching == 0 ? lastText : "");
            break;
    }
    return outcome;
}

// The items from `mark` on that belong to the automatic the steps act on.
std::vector<std::string> from(const std::vector<std::string>& all, const std::vector<ScriptId>& by, size_t mark,
                              const RunSession& session) {
    std::vector<std::string> items;
    for (size_t i = std::min(mark, all.size()); i < all.size(); ++i) {
        if (i >= by.size() || session.ownsItem(by[i])) items.push_back(all[i]);
    }
    return items;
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
            return overList(e, ListView{"log line", "log lines", session.logLines(session.logMark()),
                                        session.logMark() == 0});
        case Expectation::Subject::sent:
            return overList(e, ListView{"command sent", "commands sent",
                                        from(record.sent(), record.sentBy(), record.sentMark(), session),
                                        record.sentMark() == 0});
        case Expectation::Subject::state:
            return overList(e, ListView{"state reported", "states reported",
                                        from(record.states(), record.statesBy(), record.stateMark(), session),
                                        record.stateMark() == 0});
        case Expectation::Subject::hostError:
            return overList(e, ListView{"host error", "host errors",
                                        from(record.hostErrors(), record.hostErrorsBy(), record.hostErrorMark(), session),
                                        record.hostErrorMark() == 0});
        case Expectation::Subject::noHostErrors: {
            Outcome outcome;
            const std::vector<std::string> errors = from(record.hostErrors(), record.hostErrorsBy(), 0, session);
            outcome.met = errors.empty();
            outcome.expected = "no host errors in the run";
            outcome.found = errors.empty() ? "none"
                                           : std::to_string(errors.size()) + ", the first: " + errors.front();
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
