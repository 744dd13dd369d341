#include "panelhost/scenario/expectation_check.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "panelhost/scenario/scenario_text.h"

namespace panelhost::scenario {

namespace {

std::string matcherWords(const TextMatcher& matcher) {
    switch (matcher.kind) {
        case TextMatcher::Kind::is: return "is " + visible(matcher.text);
        case TextMatcher::Kind::contains: return "contains " + visible(matcher.text);
        case TextMatcher::Kind::starts: return "starts with " + visible(matcher.text);
        case TextMatcher::Kind::ends: return "ends with " + visible(matcher.text);
    }
    return "";
}

// A single value: met when the matcher holds (or does not, with "not").
Outcome single(const std::string& what, const Expectation& e, const std::optional<std::string>& found,
               const std::string& absent) {
    Outcome outcome;
    const bool matches = found && e.matcher->matches(*found);
    outcome.met = e.negated ? !matches : matches;
    outcome.expected = what + (e.negated ? " not " : " ") + matcherWords(*e.matcher);
    outcome.found = found ? visible(*found) : absent;
    return outcome;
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

std::vector<std::string> from(const std::vector<std::string>& all, size_t mark) {
    return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(std::min(mark, all.size())), all.end());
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
                session.host().panels(id).property("1", e.control, e.property);
            return single("panel " + e.control + " " + e.property, e, value,
                          "no property " + e.property + " of a control " + e.control + " on panel 1");
        }
        case Expectation::Subject::reply:
            return single("the reply to the last parent message", e, session.lastReply(), "no parent message sent yet");
        case Expectation::Subject::log: {
            const std::vector<std::string> lines = session.logLines();
            return overList(e, ListView{"log line", "log lines", from(lines, session.logMark()), session.logMark() == 0});
        }
        case Expectation::Subject::sent:
            return overList(e, ListView{"command sent", "commands sent", from(record.sent(), record.sentMark()),
                                        record.sentMark() == 0});
        case Expectation::Subject::state:
            return overList(e, ListView{"state reported", "states reported", from(record.states(), record.stateMark()),
                                        record.stateMark() == 0});
        case Expectation::Subject::hostError:
            return overList(e, ListView{"host error", "host errors", from(record.hostErrors(), record.hostErrorMark()),
                                        record.hostErrorMark() == 0});
        case Expectation::Subject::noHostErrors: {
            Outcome outcome;
            const std::vector<std::string>& errors = record.hostErrors();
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

}  // namespace panelhost::scenario
