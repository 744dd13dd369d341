// The commands of `panelhost run`: the input's lines as typed at the run
// console, each through what the console does with a line (its own words
// quit, help, stay and sleep; the scenario language's commands through
// scenario::parseCommand, then RunSession::perform or checkExpectation), on
// a virtual clock over a scratch copy of the example facility with an
// automatic started as the run starts it. A first byte 0x01 picks the
// two-studio facility instead (two automatics, "use NAME").
//
// A line may be refused (ScenarioSyntaxError) or not be carried out
// (StepError), as the console says; nothing else may escape, and the
// automatics keep the host contract throughout: no host error, but for the
// one a user can cause, a panel file not found for a load with a panel
// path of the user's.
#include <dlfcn.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/host_trace.h"
#include "panelhost/core/host.h"
#include "panelhost/scenario/duration_text.h"
#include "panelhost/scenario/expectation_check.h"
#include "panelhost/scenario/scenario_parser.h"
#include "panelhost/session/run_session.h"
#include "panelhost/session/scratch_facility.h"

namespace {

using namespace panelhost;
using namespace panelhost::scenario;
using namespace panelhost::session;

// Bounds that keep one input quick: lines, and facility time in all.
constexpr std::size_t mostLines = 64;
constexpr int64_t mostRunMs = 10 * 60 * 1000;

struct Facilities {
    ScratchFacility example{DECKCUE_EXAMPLE_FACILITY_DIR};
    ScratchFacility twoStudios{DECKCUE_EXAMPLE_FACILITY_DIR};
    Facilities() {
        twoStudios.replaceFile("config/instances.xml", DECKCUE_TWO_STUDIOS_INSTANCES);
        // A script's library is closed with the script; libFuzzer keeps the
        // plug-in's coverage counters, which must stay mapped.
        if (::dlopen(DECKCUE_PLUGIN_PATH, RTLD_NOW) == nullptr) {
            std::fprintf(stderr, "cannot load %s: %s\n", DECKCUE_PLUGIN_PATH, ::dlerror());
            std::abort();
        }
    }
};

std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The console's short forms of show.
std::string expanded(const std::string& line) {
    for (const std::string word : {"panel", "log", "recorder", "slot"}) {
        if (line == word || line.rfind(word + " ", 0) == 0) return "show " + line;
    }
    return line;
}

// The host contract: a host error, but for the one a user may cause, stops
// the run.
class ContractWatch final : public HostObserver {
public:
    void onHostError(ScriptId, const std::string& message) override {
        if (userPanelPath_ && message.find("panel file ") != std::string::npos &&
            message.find(" not found in ") != std::string::npos) {
            return;
        }
        std::fprintf(stderr, "host error: %s\n", message.c_str());
        std::abort();
    }
    // A load with a panel path of the user's: its panel may not exist.
    void loading(bool userPanelPath) { userPanelPath_ = userPanelPath; }

private:
    bool userPanelPath_ = false;
};

// One line as the console takes it; false for the end (quit).
bool handle(const std::string& raw, RunSession& session, ContractWatch& watch, const VirtualClock& clock,
            int64_t& ranMs) {
    const std::string line = trimmed(raw);
    if (line.empty() || line[0] == '#') return true;
    if (line == "quit" || line == "exit") return false;
    if (line == "help" || line == "?" || line == "stay") return true;
    if (line == "sleep" || line.rfind("sleep ", 0) == 0 || line.rfind("sleep\t", 0) == 0) {
        if (const std::optional<int64_t> ms = parseDuration(trimmed(line.substr(5)))) {
            const int64_t step = std::min(*ms, mostRunMs - ranMs);
            ranMs += step;
            session.runUntil(clock.nowMs() + step);
        }
        return true;
    }
    Step step;
    try {
        step = parseCommand(expanded(line));
    } catch (const ScenarioSyntaxError&) {
        return true;
    }
    std::ostringstream out;
    try {
        if (const auto* action = std::get_if<Action>(&step.what)) {
            watch.loading(action->kind == Action::Kind::load && !action->text.empty());
            session.perform(*action, out);
            watch.loading(false);
        } else if (const auto* expectation = std::get_if<Expectation>(&step.what)) {
            const Outcome outcome = checkExpectation(*expectation, session);
            check(!outcome.expected.empty());
            check(outcome.met || !outcome.found.empty() || expectation->subject == Expectation::Subject::noHostErrors);
        }
    } catch (const StepError& error) {
        watch.loading(false);
        check(*error.what() != '\0');
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static Facilities facilities;
    std::string input(reinterpret_cast<const char*>(data), size);
    const bool twoStudios = !input.empty() && input[0] == '\x01';
    if (twoStudios) input.erase(0, 1);
    const std::string dir = twoStudios ? facilities.twoStudios.dir() : facilities.example.dir();

    VirtualClock clock;
    {
        ContractWatch watch;
        HostTrace trace(clock);
        RunSession session(clock, SessionSettings{DECKCUE_PLUGIN_PATH, dir, {}});
        session.addObserver(watch);
        if (HostTrace::wanted()) session.addObserver(trace);
        session.facility().start();
        static_cast<void>(session.loadEveryAutomatic());

        std::istringstream lines(input);
        int64_t ranMs = 0;
        std::size_t count = 0;
        for (std::string line; count < mostLines && std::getline(lines, line); ++count) {
            if (!handle(line, session, watch, clock, ranMs)) break;
        }
    }
    // The automatics' shared log would grow for the whole run otherwise.
    std::error_code error;
    std::filesystem::remove_all(std::filesystem::path(dir) / "logs" / "Deckcue", error);
    return 0;
}
