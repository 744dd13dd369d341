// The scenario parser over any text: a whole scenario gives a scenario that
// keeps its own rules (runs with steps, lines in range, time that never runs
// backwards or past 100 days) or a ScenarioFileError whose every problem
// names a line of the text, and nothing else; each line typed at the prompt
// gives an action or an expectation or a ScenarioSyntaxError. A compared text shown as the
// runner shows it reads back as the same text, and durations and whole
// numbers read back from their own rendering. None may crash, hang or read
// out of bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "panelhost/scenario/duration_text.h"
#include "panelhost/scenario/scenario_parser.h"
#include "panelhost/scenario/scenario_text.h"

namespace {

using namespace panelhost::scenario;

const char* const scenarioPath = "fuzz.scenario";

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

void checkExpectation(const Expectation& e) {
    switch (e.subject) {
        case Expectation::Subject::slot:
        case Expectation::Subject::panel:
        case Expectation::Subject::reply:
        case Expectation::Subject::recorder: check(e.matcher.has_value()); break;
        case Expectation::Subject::log:
        case Expectation::Subject::sent:
        case Expectation::Subject::state:
        case Expectation::Subject::hostError:
            if (e.quantity == Expectation::Quantity::last) check(e.matcher.has_value());
            if (e.quantity == Expectation::Quantity::count) check(e.count >= 0 && !e.negated);
            check(!e.matcher || !e.matcher->numeric());  // numbers compare one value, not a list's items
            break;
        case Expectation::Subject::noHostErrors:
        case Expectation::Subject::timer: break;
    }
    if (e.subject == Expectation::Subject::slot && e.slot.instance.empty()) check(e.slot.plus == 0);
    if (e.withinMs) check(*e.withinMs >= 0 && *e.withinMs <= longestDurationMs);
}

void checkStep(const Step& step) {
    if (const Expectation* e = std::get_if<Expectation>(&step.what)) checkExpectation(*e);
}

void checkScenario(const Scenario& scenario, std::size_t lineCount) {
    check(scenario.path == scenarioPath);
    check(!scenario.runs.empty());
    for (const Run& run : scenario.runs) {
        check(!run.steps.empty());
        check(run.line >= 0 && static_cast<std::size_t>(run.line) <= lineCount);
        int64_t before = 0;
        int lineBefore = run.line;
        for (const Step& step : run.steps) {
            check(step.line >= 1 && static_cast<std::size_t>(step.line) <= lineCount);
            check(step.line > lineBefore);
            check(step.atMs >= before && step.atMs <= longestDurationMs);
            before = step.atMs;
            lineBefore = step.line;
            checkStep(step);
        }
        for (const FacilityFile& file : run.files) {
            check(!file.destination.empty() && file.destination[0] != '/');
            check(file.destination.find("..") == std::string::npos);
        }
        if (run.calendar) {
            const CalendarStart& c = *run.calendar;
            check(c.year >= 1601 && c.year <= 30827 && c.month >= 1 && c.month <= 12 && c.day >= 1 && c.day <= 31);
            check(c.hour >= 0 && c.hour <= 23 && c.minute >= 0 && c.minute <= 59 && c.second >= 0 && c.second <= 59);
            check(c.millisecond >= 0 && c.millisecond <= 999);
        }
    }
}

// Whether visible() writes `text` with escapes that the line reader knows.
bool readableWhenVisible(const std::string& text) {
    for (const char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\n' && c != '\t' && c != '\r') || u == 0x7f) return false;
    }
    return true;
}

void checkCommand(const std::string& line) {
    Step step;
    try {
        step = parseCommand(line);
    } catch (const ScenarioSyntaxError&) {
        return;
    }
    check(step.line == 0 && step.atMs == 0);
    check(!std::holds_alternative<std::monostate>(step.what));
    checkStep(step);

    const Expectation* e = std::get_if<Expectation>(&step.what);
    check(e == nullptr || !e->withinMs);  // the prompt checks at once
    if (e == nullptr || !e->matcher || !readableWhenVisible(e->matcher->text)) return;
    const std::string again = std::string("expect reply ") + keywordOf(e->matcher->kind) + " " +
                              (e->matcher->numeric() ? std::to_string(e->matcher->number) : visible(e->matcher->text));
    const Step reread = parseCommand(again);
    const Expectation* r = std::get_if<Expectation>(&reread.what);
    check(r != nullptr && r->matcher.has_value());
    check(r->matcher->kind == e->matcher->kind && r->matcher->text == e->matcher->text &&
          r->matcher->number == e->matcher->number);
}

void checkWords(const std::string& line) {
    if (const std::optional<int64_t> ms = parseDuration(line)) {
        check(*ms >= 0 && *ms <= longestDurationMs);
        check(parseDuration(formatDuration(*ms)) == ms);
    }
    if (const std::optional<int32_t> number = wholeNumber(line)) check(wholeNumber(std::to_string(*number)) == number);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> lines = linesOf(input);

    try {
        checkScenario(parseScenario(input, scenarioPath, ""), lines.size());
    } catch (const ScenarioFileError& error) {
        // No file is ever included here: every problem is the text's own.
        check(!error.problems().empty() && error.problems().size() <= mostListedProblems + 1);
        for (const ScenarioProblem& problem : error.problems()) {
            check(problem.path == scenarioPath);
            check(problem.line >= 0 && static_cast<std::size_t>(problem.line) <= lines.size());
            check(!problem.message.empty());
        }
        check(std::string(error.what()).rfind(scenarioPath, 0) == 0);
    }

    for (const std::string& line : lines) {
        checkCommand(line);
        checkWords(line);
    }
    return 0;
}
