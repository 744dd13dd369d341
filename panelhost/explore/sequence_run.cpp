#include "panelhost/explore/sequence_run.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "panelhost/core/clock.h"
#include "panelhost/core/plugin_library.h"
#include "panelhost/explore/explore_facility.h"
#include "panelhost/explore/explore_stage.h"
#include "panelhost/soak/recorder_state.h"
#include "panelhost/soak/scenario_line.h"

namespace panelhost::explore {

namespace {

using scenario::Action;

// The log a run's automatic writes, in the facility folder.
std::string logPathOf(const std::string& facilityDir) { return facilityDir + "/logs/Deckcue/Deckcue.log"; }

// A run's log is read at most for its last line: past this size the file
// goes before the next run, so that a million runs do not fill the disk.
constexpr std::uintmax_t logLimit = 1024 * 1024;

// One run: everything it makes is its own and goes with it.
class Run {
public:
    Run(const RunSetup& setup, const RunOptions& options) : setup_(setup), options_(options) {}

    SequenceOutcome go(const Sequence& sequence);

private:
    bool setUp();
    // Runs the host to `targetMs`, checking after every moment it fires and
    // at the checker's deadlines; false at a breach.
    bool runTo(int64_t targetMs);
    // Carries out a letter that is not a wait, at the time reached.
    bool take(Letter letter);
    bool perform(const Action& action);
    bool checked();
    void fail(const std::string& problem);

    const RunSetup& setup_;
    const RunOptions& options_;
    SequenceOutcome outcome_;
    VirtualClock clock_;
    // The checker and the recorder's state outlive the stage, whose host
    // they observe; they are taken off the host before it goes.
    std::unique_ptr<soak::InvariantChecker> checker_;
    std::unique_ptr<soak::RecorderState> state_;
    std::unique_ptr<Stage> stage_;
    std::string composite_;  // the composite the automatic was last given
};

SequenceOutcome Run::go(const Sequence& sequence) {
    if (setUp()) {
        int64_t atMs = sequenceStartMs;
        bool going = true;
        for (size_t i = 0; going && i < sequence.size(); ++i) {
            const Letter letter = sequence[i];
            if (const std::optional<int64_t> ms = waitMs(letter)) {
                atMs += *ms;
                continue;
            }
            if (!runTo(atMs)) {
                going = false;
                break;
            }
            if (options_.stopAtNoOps && isNoOp(letter, *stage_->recorder().model())) {
                outcome_.kind = SequenceOutcome::Kind::noOp;
                outcome_.noOpAt = i;
                going = false;
                break;
            }
            going = take(letter);
        }
        if (going && runTo(atMs + settleMsFor(setup_.bounds))) checked();
    }
    outcome_.endMs = clock_.nowMs();
    if (outcome_.kind == SequenceOutcome::Kind::breached && options_.closing != nullptr && stage_) {
        options_.closing->push_back({"", "say " + soak::quotedText(outcome_.breach->message)});
        options_.closing->push_back({"", "# Where the automatic stood at the breach:"});
        for (soak::ReplayWriter::Closing& line : stage_->standing()) options_.closing->push_back(std::move(line));
    }
    if (stage_) stage_->host().removeObserver(*checker_);
    stage_.reset();
    return outcome_;
}

bool Run::setUp() {
    const soak::SoakComposite& composite = exploredComposite();
    checker_ = std::make_unique<soak::InvariantChecker>(clock_, setup_.seed, scenario::CalendarStart{}, setup_.bounds);
    try {
        std::error_code error;
        const std::string log = logPathOf(setup_.facilityDir);
        if (std::filesystem::file_size(log, error) > logLimit && !error) std::filesystem::remove(log, error);
        stage_ = options_.onSession ? makeSessionStage(clock_, setup_.pluginPath, setup_.facilityDir)
                                    : makeBareStage(clock_, setup_.pluginPath, setup_.facilityDir);
    } catch (const std::exception& error) {  // HostError, FacilityError, a facility laid out otherwise
        fail(error.what());
        return false;
    }
    stage_->host().addObserver(*checker_);
    if (options_.onHost) options_.onHost(stage_->host());
    state_ = soak::recorderStateOf(stage_->recorder());
    soak::WatchedAutomatic watched = soak::watchedAutomaticOf(composite);
    watched.recorder = state_.get();
    const size_t index = checker_->watch(watched);

    Action load;
    load.kind = Action::Kind::load;
    if (!perform(load)) return false;
    checker_->bind(index, stage_->automatic());
    if (!checked()) return false;
    composite_ = composite.name;
    Action instance;
    instance.kind = Action::Kind::message;
    instance.text = "instance=" + composite.name;
    return perform(instance) && checked();
}

bool Run::runTo(int64_t targetMs) {
    for (;;) {
        const int64_t now = clock_.nowMs();
        int64_t next = targetMs;
        const std::optional<int64_t> due = stage_->host().nextDueMs();
        if (due && *due < next) next = std::max(*due, now);
        // A deadline passed already has been checked; only one ahead stops the run.
        const std::optional<int64_t> deadline = checker_->nextDeadlineMs();
        const bool deadlineAhead = deadline && *deadline > now;
        if (deadlineAhead && *deadline < next) next = *deadline;
        const bool moment = next < targetMs || (due && *due <= next) || (deadlineAhead && *deadline == next);
        stage_->runUntil(next);
        // The end of a wait with nothing due then is no moment: the letter
        // that follows is checked once it is carried out.
        if (!moment) return true;
        ++outcome_.moments;
        if (!checked()) return false;
        if (next == targetMs) return true;
    }
}

bool Run::take(Letter letter) {
    const Action action = actionOf(letter, otherComposite(composite_));
    const bool wasRecording = state_->recording();
    if (!perform(action)) return false;
    if (letter == Letter::newInstance) composite_ = otherComposite(composite_);
    // A recording the deck began on its own is the operator's.
    if (letter == Letter::deckRecord && !wasRecording && state_->recording()) checker_->operatorRecorded(0);
    return checked();
}

bool Run::perform(const Action& action) {
    const int64_t now = clock_.nowMs();
    try {
        stage_->perform(action);
    } catch (const std::exception& error) {
        fail(soak::scenarioLine(action) + ": " + error.what());
        return false;
    }
    ++outcome_.moments;
    if (options_.replay != nullptr) options_.replay->step(now, exploredComposite().name, action);
    return true;
}

bool Run::checked() {
    checker_->check();
    if (!checker_->breach()) return true;
    outcome_.kind = SequenceOutcome::Kind::breached;
    outcome_.breach = checker_->breach();
    return false;
}

void Run::fail(const std::string& problem) {
    outcome_.kind = SequenceOutcome::Kind::failed;
    outcome_.problem = problem;
}

}  // namespace

int64_t settleMsFor(const soak::InvariantBounds& bounds) {
    const int64_t longest = std::max({bounds.graceMs, bounds.driverDetectionMs + bounds.graceMs,
                                      bounds.newClipGapMs + bounds.failureShownMs, bounds.recordWindowMs,
                                      bounds.startSlackMs + bounds.graceMs});
    return (longest + 1000 + 999) / 1000 * 1000;
}

bool isNoOp(Letter letter, const DeckModel& recorder) {
    const std::string& link = recorder.connectionText();
    switch (letter) {
        case Letter::linkLost: return link == hyperdeck::text(hyperdeck::Connection::disconnected);
        case Letter::linkBack: return recorder.linkUp() || link == hyperdeck::text(hyperdeck::Connection::reconnecting);
        case Letter::watchdogFail: return !recorder.inControl();
        case Letter::watchdogClear: return recorder.inControl();
        default: return false;
    }
}

SequenceRunner::SequenceRunner(RunSetup setup) : setup_(std::move(setup)) {
    library_ = std::make_unique<PluginLibrary>(setup_.pluginPath);
    // The folder the automatic logs to, as a session makes it before the
    // first run; the bare runs make none.
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(logPathOf(setup_.facilityDir)).parent_path(), ignored);
}

SequenceRunner::~SequenceRunner() = default;

SequenceOutcome SequenceRunner::run(const Sequence& sequence, const RunOptions& options) {
    Run run(setup_, options);
    return run.go(sequence);
}

}  // namespace panelhost::explore
