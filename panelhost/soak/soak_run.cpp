#include "panelhost/soak/soak_run.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <utility>
#include <system_error>
#include <vector>

#include "panelhost/core/clock.h"
#include "panelhost/scenario/duration_text.h"
#include "panelhost/session/run_session.h"
#include "panelhost/session/run_setup.h"
#include "panelhost/soak/random_day.h"
#include "panelhost/soak/recorder_state.h"
#include "panelhost/soak/replay_writer.h"
#include "panelhost/soak/scenario_line.h"
#include "panelhost/soak/soak_facility.h"
#include "panelhost/soak/standing_state.h"

namespace panelhost::soak {

namespace fs = std::filesystem;

namespace {

using scenario::Action;

constexpr int64_t hourMs = 3600 * 1000;

bool isOperatorRecord(const Action& action) {
    return action.kind == Action::Kind::fault &&
           (action.fault.name() == "operate" || action.fault.name() == "transport") && action.fault.text(0) == "record";
}

// A new folder for a breach's replay in the temporary folder.
std::string newReplayFolder(uint64_t seed) {
    std::error_code error;
    const fs::path temp = fs::temp_directory_path(error);
    std::random_device random;
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
    return ((error ? fs::path(".") : temp) / ("panelhost-soak-seed" + std::to_string(seed) + "-" + suffix)).string();
}

std::string percentText(double fraction) {
    char text[32];
    std::snprintf(text, sizeof text, "%+.1f %%", fraction * 100);
    return text;
}

// The whole soak, over the objects it needs for its length.
class Soak {
public:
    Soak(const SoakSettings& settings, SoakResult& result)
        : settings_(settings), result_(result), composites_(soakComposites(settings.automatics)) {}

    void run();

private:
    bool setUp();
    bool loadAutomatics();
    // Runs the host to `targetMs`, one moment at a time, checking after
    // each; false when the soak ends there (a breach or a stop).
    bool runTo(int64_t targetMs);
    // Carries out one step of automatic `index`; false when the soak ends.
    bool take(size_t index, const DayStep& step);
    // The counts of the summary, for a step carried out.
    void count(size_t index, const DayStep& step);
    void onTheHour();
    void judgeHeap();
    void writeReplay();
    void tearDown();
    bool ended() const { return result_.outcome != SoakResult::Outcome::held; }

    const SoakSettings& settings_;
    SoakResult& result_;
    const std::vector<SoakComposite> composites_;
    VirtualClock clock_;
    scenario::CalendarStart calendar_;
    // The checker and the recorders' states outlive the session, whose host
    // they observe; the checker is taken off the host before it goes.
    std::unique_ptr<InvariantChecker> checker_;
    std::vector<std::unique_ptr<RecorderState>> states_;
    std::unique_ptr<session::RunSetup> setup_;
    session::RunSession* session_ = nullptr;  // setup_'s
    std::unique_ptr<ReplayWriter> replay_;
    size_t current_ = SIZE_MAX;  // the automatic the session's steps act on
    // Faults carried out and not yet undone, as (automatic, the day's fault
    // number): a refused fault is never in, so its undoing counts for none.
    std::set<std::pair<size_t, uint64_t>> inEffect_;
    int64_t nextHourMs_ = hourMs;
};

void Soak::run() {
    if (!setUp()) return tearDown();
    const auto wallStart = std::chrono::steady_clock::now();
    if (loadAutomatics()) {
        const int64_t endMs = static_cast<int64_t>(std::llround(settings_.hours * static_cast<double>(hourMs)));
        std::vector<RandomDay> days;
        std::vector<DayStep> upcoming;
        for (size_t i = 0; i < composites_.size(); ++i) {
            days.emplace_back(settings_.seed, i);
            upcoming.push_back(days.back().next());
        }
        for (;;) {
            // The earliest step; at the same time, the first automatic's first.
            size_t who = 0;
            for (size_t i = 1; i < upcoming.size(); ++i) {
                if (upcoming[i].atMs < upcoming[who].atMs) who = i;
            }
            if (upcoming[who].atMs >= endMs) {
                runTo(endMs);
                break;
            }
            if (!runTo(upcoming[who].atMs) || !take(who, upcoming[who])) break;
            upcoming[who] = days[who].next();
        }
    }
    result_.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    result_.facilityMs = clock_.nowMs();
    if (checker_) {
        result_.counts = checker_->counts();
        for (size_t i = 0; i < checker_->watched(); ++i) {
            result_.coverage.emplace_back(checker_->name(i), checker_->coverage(i));
        }
        result_.totalCoverage = checker_->totalCoverage();
    }
    result_.heapAtEnd = heapInUse();
    if (result_.outcome == SoakResult::Outcome::held) judgeHeap();
    if (result_.breach) writeReplay();
    tearDown();
}

bool Soak::setUp() {
    checker_ = std::make_unique<InvariantChecker>(clock_, settings_.seed, calendar_, settings_.bounds);
    session::SetupOptions options;
    options.pluginPath = settings_.pluginPath;
    options.facilityDir = settings_.facilityDir;
    options.keep = settings_.keep;
    // The soak's own composites, in the copy's instances document.
    options.texts.emplace_back("config/instances.xml", soakInstancesDocument(composites_));
    options.calendar = calendar_;
    // Nothing in a soak looks back at the run's lists but for the last
    // log line: small windows, full within the first facility minutes,
    // so that the heap from hour 1 on shows what the host and the
    // automatics keep, not lists still filling up.
    options.listLimits = scenario::RunList::Limits{64, 8 * 1024};
    try {
        setup_ = std::make_unique<session::RunSetup>(clock_, options);
    } catch (const session::SetupError& error) {
        result_.outcome = SoakResult::Outcome::notRunnable;
        result_.problem = error.what();
        return false;
    }
    result_.scratchDir = setup_->dir();
    session_ = &setup_->session();
    session_->addObserver(*checker_);
    if (!session_->logProblem().empty()) {
        // Every reported line must be found in the log.
        result_.outcome = SoakResult::Outcome::notRunnable;
        result_.problem = "the automatics' log cannot be written: " + session_->logProblem();
        return false;
    }
    for (const SoakComposite& composite : composites_) {
        const FacilityAutomatic* automatic = session_->facility().find(composite.name);
        if (automatic == nullptr || automatic->recorder == nullptr || automatic->studio == nullptr) {
            result_.outcome = SoakResult::Outcome::notRunnable;
            result_.problem = "the soak's facility cannot simulate " + composite.name +
                              (automatic == nullptr ? std::string()
                                                    : ": " + automatic->recorderProblem + automatic->studioProblem);
            return false;
        }
        states_.push_back(recorderStateOf(*automatic->recorder));
        WatchedAutomatic watched = watchedAutomaticOf(composite);
        watched.recorder = states_.back().get();
        checker_->watch(watched);
    }
    checker_->watchLog(session_->logPath());
    ReplayHeader header;
    header.command = settings_.command;
    header.name = "soak-seed" + std::to_string(settings_.seed);
    header.facility = settings_.facilityGiven ? fs::absolute(settings_.facilityDir).string() : "";
    try {
        replay_ = std::make_unique<ReplayWriter>(
            (fs::path(setup_->dir()).parent_path() / "replay.scenario").string(), header);
    } catch (const std::exception& error) {
        result_.outcome = SoakResult::Outcome::notRunnable;
        result_.problem = error.what();
        return false;
    }
    return true;
}

bool Soak::loadAutomatics() {
    // As a host does at start: every automatic made and given its instance.
    for (size_t i = 0; i < composites_.size(); ++i) {
        Action load;
        load.kind = Action::Kind::load;
        Action instance;
        instance.kind = Action::Kind::message;
        instance.text = "instance=" + composites_[i].name;
        try {
            session_->use(composites_[i].name);
            current_ = i;
            std::ostringstream ignored;
            session_->perform(load, ignored);
            checker_->bind(i, *session_->automatic());
            replay_->step(0, composites_[i].name, load);
            checker_->changed(i);
            checker_->checkChanged();
            if (ended()) return false;
        } catch (const std::exception& error) {  // HostError: a plug-in that cannot be loaded
            result_.outcome = SoakResult::Outcome::notRunnable;
            result_.problem = error.what();
            return false;
        }
        if (!take(i, DayStep{0, DayStep::Kind::studio, instance})) return false;
    }
    return true;
}

bool Soak::runTo(int64_t targetMs) {
    for (;;) {
        if (settings_.stopRequested && settings_.stopRequested()) {
            result_.outcome = SoakResult::Outcome::stopped;
            return false;
        }
        const int64_t now = clock_.nowMs();
        int64_t next = targetMs;
        const std::optional<int64_t> due = session_->host().nextDueMs();
        if (due && *due < next) next = std::max(*due, now);
        // A deadline passed already has been checked; only one ahead stops the run.
        const std::optional<int64_t> deadline = checker_->nextDeadlineMs();
        if (deadline && *deadline > now && *deadline < next) next = *deadline;
        if (nextHourMs_ < next) next = std::max(nextHourMs_, now);
        session_->runUntil(next);
        ++result_.moments;
        // Only the automatics the moment touched, and those due.
        checker_->checkChanged();
        if (clock_.nowMs() >= nextHourMs_) onTheHour();
        if (checker_->breach()) {
            result_.outcome = SoakResult::Outcome::breached;
            result_.breach = checker_->breach();
            return false;
        }
        // At the target everything due then has fired: runUntil fires all
        // that falls due up to the time it runs to.
        if (next == targetMs) return true;
    }
}

bool Soak::take(size_t index, const DayStep& step) {
    const SoakComposite& composite = composites_[index];
    const int64_t now = clock_.nowMs();
    std::ostringstream ignored;
    try {
        if (current_ != index) {
            session_->use(composite.name);
            current_ = index;
        }
        const bool wasRecording = states_[index]->recording();
        try {
            session_->perform(step.action, ignored);
        } catch (const session::StepError& error) {
            // The simulated recorder refuses an active disk while it records
            // (changing nothing) and an operator's record that does not
            // start (whose effect a transport text "record" has too, never
            // refused); the replay does the same.
            ++result_.refused;
            if (isOperatorRecord(step.action)) {
                Action same = step.action;
                same.fault = scenario::Fault::make("transport", {{0, "record"}});
                replay_->step(now, composite.name, same,
                              std::string("for fault operate record, refused: ") + error.what());
            } else {
                replay_->note(now, "refused: " + scenarioLine(step.action) + ": " + error.what());
            }
            checker_->changed(index);
            checker_->checkChanged();
            return true;
        }
        session_->runUntil(now);  // what falls due at once
        if (isOperatorRecord(step.action) && !wasRecording && states_[index]->recording()) {
            checker_->operatorRecorded(index);
        }
        replay_->step(now, composite.name, step.action);
    } catch (const std::exception& error) {
        result_.outcome = SoakResult::Outcome::failed;
        result_.problem = composite.name + " at " + scenario::formatDuration(now) + ": " +
                          scenarioLine(step.action) + ": " + error.what();
        return false;
    }
    count(index, step);
    ++result_.moments;
    // A step acts on its own automatic's studio or recorder alone.
    checker_->changed(index);
    checker_->checkChanged();
    if (checker_->breach()) {
        result_.outcome = SoakResult::Outcome::breached;
        result_.breach = checker_->breach();
        return false;
    }
    return true;
}

void Soak::count(size_t index, const DayStep& step) {
    if (step.action.kind == Action::Kind::studio) ++result_.studioChanges;
    if (step.action.kind != Action::Kind::fault) return;
    if (step.kind == DayStep::Kind::fault) {
        ++result_.faults;
        inEffect_.emplace(index, step.fault);
        return;
    }
    ++result_.undoSteps;
    // The first of a fault's undoing steps undoes it; a top-up (fault 0)
    // undoes none.
    if (step.fault != 0 && inEffect_.erase({index, step.fault}) != 0) ++result_.undone;
}

void Soak::onTheHour() {
    const int64_t hours = clock_.nowMs() / hourMs;
    if (hours == 1) result_.heapAtHourOne = heapInUse();
    nextHourMs_ = (hours + 1) * hourMs;
    if (!settings_.progress) return;
    const InvariantCounts& counts = checker_->counts();
    const HeapReading heap = heapInUse();
    settings_.progress("hour " + std::to_string(hours) + ": " + std::to_string(counts.recordCommands) +
                       " record commands, " + std::to_string(counts.confirmed) + " recordings confirmed, " +
                       std::to_string(result_.faults) + " faults" +
                       (heap.bytes ? ", heap " + heapText(*heap.bytes) : std::string()));
}

void Soak::judgeHeap() {
    const HeapReading& first = result_.heapAtHourOne;
    const HeapReading& last = result_.heapAtEnd;
    if (!last.bytes) {
        result_.heapVerdict = "not checked: " + last.why;
        return;
    }
    if (settings_.hours < 2 || !first.bytes) {
        result_.heapVerdict = "not checked: the soak ran less than 2 facility hours";
        return;
    }
    const double change = (static_cast<double>(*last.bytes) - static_cast<double>(*first.bytes)) /
                          static_cast<double>(*first.bytes);
    const std::string hours = scenario::formatDuration(result_.facilityMs);
    // Growth is what a leak or an unbounded list shows; less in use at the
    // end than at hour 1 (a recording and its retries in flight then, say)
    // is no fault.
    if (change <= heapTolerance) {
        result_.heapVerdict = percentText(change) + ", at most 10 % above hour 1";
        return;
    }
    result_.heapVerdict = percentText(change) + ", more than 10 % above hour 1";
    result_.outcome = SoakResult::Outcome::breached;
    result_.heapBreach = std::string("memory stays flat: broken at ") + hours + " (seed " +
                         std::to_string(settings_.seed) + "): the heap in use grew from " + heapText(*first.bytes) +
                         " at hour 1 to " + heapText(*last.bytes) + " (" + percentText(change) + ")";
}

void Soak::writeReplay() {
    // The breach, then where every automatic stood: the replay's run must
    // come to the same.
    std::vector<ReplayWriter::Closing> closing;
    closing.push_back({"", "say " + quotedText(result_.breach->message)});
    closing.push_back({"", "# Where every automatic stood at the breach:"});
    for (ReplayWriter::Closing& line : standingExpectations(*session_, composites_)) closing.push_back(std::move(line));
    try {
        const std::string folder = settings_.replayDir.empty() ? newReplayFolder(settings_.seed) : settings_.replayDir;
        result_.replayPath = replay_->finish(clock_.nowMs(), closing, folder, soakInstancesDocument(composites_));
    } catch (const std::exception& error) {
        result_.replayProblem = error.what();
    }
}

void Soak::tearDown() {
    if (session_ && checker_) session_->host().removeObserver(*checker_);
    session_ = nullptr;
    replay_.reset();
    setup_.reset();
}

}  // namespace

SoakResult runFacilitySoak(const SoakSettings& settings) {
    SoakResult result;
    Soak soak(settings, result);
    soak.run();
    return result;
}

}  // namespace panelhost::soak
