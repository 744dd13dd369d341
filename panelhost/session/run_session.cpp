/*
 * Carries out the steps of a scenario on a host: it loads and drives scripts, sets the studio,
 * applies faults, publishes slots, moves the clock and shows the state. perform() sends each
 * action to the current automatic, an index into runs_ that use() moves, and the helpers for
 * recorder, studio and slots start from that same automatic. A log follower, itself an observer of
 * the host, reads what the log file has gained around calls into scripts, so that each line can be
 * put down to the script that was running. Steps that cannot be carried out end in a StepError.
 */
#include "panelhost/session/run_session.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "panelhost/scenario/scenario_text.h"

namespace panelhost::session {

using scenario::Action;
using scenario::Fault;
using scenario::RunList;
using scenario::SlotRef;
using scenario::visible;
using scenario::wholeNumber;

namespace {

HostSettings hostSettings(const SessionSettings& settings) {
    HostSettings host;
    host.facilityDir = settings.facilityDir;
    host.year = settings.calendar.year;
    host.month = settings.calendar.month;
    host.day = settings.calendar.day;
    host.hour = settings.calendar.hour;
    host.minute = settings.calendar.minute;
    host.second = settings.calendar.second;
    host.millisecond = settings.calendar.millisecond;
    return host;
}

// Why the plug-in will not be able to write its log at `path`, "" when it
// will. It does what the plug-in does: makes the log's own folder (the
// level below logs/) when missing and opens the file for appending, which
// makes it. The plug-in says nothing when it cannot, so the host must.
std::string logWriteProblem(const std::string& path) {
    namespace fs = std::filesystem;
    const fs::path file(path);
    const fs::path folder = file.parent_path();
    std::error_code error;
    // Only one level is made: when the parent of the folder is missing as well, create_directory
    // fails and its reason is returned.
    if (!fs::is_directory(folder, error)) {
        fs::create_directory(folder, error);
        if (error) return "cannot make " + folder.string() + ": " + error.message();
    }
    // Opened for writing, a FIFO would wait for a reader, and the run with
    // it; a folder is left to the system's reason.
    const fs::file_status status = fs::status(file, error);
    if (fs::exists(status) && !fs::is_regular_file(status) && !fs::is_directory(status)) {
        return "cannot open " + path + " for writing: it is not a regular file";
    }
    // The C standard does not require fopen to set errno, so it is cleared first; a value left by
    // an earlier call would otherwise be given as the reason.
    errno = 0;
    std::FILE* opened = std::fopen(file.string().c_str(), "a");
    if (opened == nullptr) {
        const int why = errno;
        return "cannot open " + path + " for writing: " + (why != 0 ? std::strerror(why) : "reason unknown");
    }
    std::fclose(opened);
    return "";
}

}  // namespace

// Begins at the present end of the file, so lines of earlier runs are not taken for this one's.
// With no readable size it begins at 0.
void RunSession::LogFollower::start(const std::string& path) {
    path_ = path;
    std::error_code error;
    const auto size = std::filesystem::file_size(path_, error);
    offset_ = error ? 0 : static_cast<int64_t>(size);
}

void RunSession::LogFollower::read() {
    // Asked before and after every call into a script: one look at the
    // file's size, and the file opened only when it changed. Something
    // other than a file in the log's place (a FIFO, a device) would hold the
    // run or never end, and has no size: there is no log to follow then.
    std::error_code error;
    const std::uintmax_t sizeNow = std::filesystem::file_size(path_, error);
    if (error) return;
    const int64_t size = static_cast<int64_t>(sizeNow);
    // With 500 bytes read and a file of 120 now, reading starts over at 0, and the unfinished line
    // is dropped because its rest will not come.
    if (size < offset_) {  // the file was replaced or cut
        offset_ = 0;
        partial_.clear();
        partialLength_ = 0;
    }
    if (size <= offset_) return;
    std::ifstream file(path_, std::ios::binary);
    if (!file) return;
    file.seekg(offset_);
    // In pieces: however much the log grew, memory holds one piece and the window.
    char buffer[64 * 1024];
    // Reads up to the size seen above, not to the end of the file; what is appended meanwhile
    // waits for the next call. The offset moves by the bytes really read, so a short read loses
    // nothing.
    while (offset_ < size) {
        const int64_t want = std::min<int64_t>(static_cast<int64_t>(sizeof buffer), size - offset_);
        file.read(buffer, static_cast<std::streamsize>(want));
        const std::streamsize got = file.gcount();
        if (got <= 0) break;
        offset_ += got;
        take(buffer, static_cast<size_t>(got));
    }
}

// Splits a piece into lines. A line may span several pieces or several reads, so its beginning
// stays in partial_ until the newline arrives.
void RunSession::LogFollower::take(const char* data, size_t size) {
    while (size > 0) {
        const char* end = static_cast<const char*>(std::memchr(data, '\n', size));
        const size_t piece = end != nullptr ? static_cast<size_t>(end - data) : size;
        // The text stops growing at kLongestLogLine while partialLength_ goes on counting, which
        // is how endLine() knows that a line was cut.
        if (partial_.size() < kLongestLogLine) partial_.append(data, std::min(piece, kLongestLogLine - partial_.size()));
        partialLength_ += piece;
        if (end == nullptr) return;
        endLine();
        data = end + 1;
        size -= piece + 1;
    }
}

// Finishes the line and files it under the caller of this moment. A cut line gets its full length
// in bytes appended; a whole one loses the '\r' of a Windows line end.
void RunSession::LogFollower::endLine() {
    std::string text = std::move(partial_);
    if (partialLength_ > text.size()) {
        text += "... (" + std::to_string(partialLength_) + " characters)";
    } else if (!text.empty() && text.back() == '\r') {
        text.pop_back();
    }
    partial_.clear();
    partialLength_ = 0;
    lines_.add(caller_, std::move(text));
}

// Reads first and switches after: what is in the file by now was written under the previous
// caller.
void RunSession::LogFollower::before(ScriptId next) {
    read();
    caller_ = next;
}

// The reverse order of before(): the call is over, so the lines it wrote belong to this script,
// whose id may not have been known while it ran.
void RunSession::LogFollower::after(ScriptId id) {
    caller_ = id;
    read();
}

void RunSession::LogFollower::onCommand(ScriptId id, const std::string&, int32_t) {
    // Commands can come in numbers from within one call. While the caller stays the same nothing
    // needs to be attributed anew, and the look at the file is spared.
    if (id != kNoScript && id != caller_) before(id);
}

void RunSession::LogFollower::onRevertive(ScriptId id, int32_t, int32_t, const std::string&) { before(id); }

void RunSession::LogFollower::onTimerTick(ScriptId id, int32_t) { before(id); }

void RunSession::LogFollower::onScriptEvent(ScriptId id, const std::string& what) {
    // "loaded" and "destroyed" come after their call, the others before it.
    if (what.rfind("loaded ", 0) == 0 || what.rfind("load failed", 0) == 0 || what == "destroyed") {
        after(id);
    } else if (what.rfind("parent message ", 0) == 0 || what.rfind("button ", 0) == 0 ||
               what.rfind("late tick ", 0) == 0) {
        before(id);
    }
}

RunSession::RunSession(Clock& clock, const SessionSettings& settings, RunList::Limits listLimits,
                       const std::optional<FacilitySettings>& facility)
    : settings_(settings), record_(listLimits), log_(listLimits), host_(clock, hostSettings(settings)) {
    // The observers are added before the facility is made, so they are there for whatever its
    // start does on the host.
    host_.addObserver(record_);
    host_.addObserver(log_);
    // Comes before the follower's start because the check creates a missing log file; the follower
    // then takes its size as the starting point.
    logProblem_ = logWriteProblem(logPath());
    log_.start(logPath());
    if (facility) {
        facility_ = std::make_unique<Facility>(host_, *facility);
    } else {
        facility_ = std::make_unique<Facility>(host_);
        facility_->start();
    }
}

RunSession::~RunSession() {
    // The scripts go first, while the observers are still attached, so that the events of their
    // end are still recorded. The observers are taken off before the members they refer to are
    // destroyed.
    destroyAutomatics();
    host_.removeObserver(log_);
    host_.removeObserver(record_);
}

void RunSession::destroyAutomatics() {
    for (const AutomaticRun& run : runs_) {
        try {
            if (run.id && host_.isAlive(*run.id)) {
                // Lines already in the file are put down to the earlier caller before this script
                // writes its last ones.
                log_.before(*run.id);
                host_.destroyScript(*run.id);
            }
        } catch (...) {
            // The host reports what went wrong through its observers; nothing
            // more can be done while the run ends.
        }
    }
}

// Makes the automatic of a composite the current one, creating its entry on first use without
// loading anything. An unknown name throws before any state changes, with the known composites in
// the message.
void RunSession::use(const std::string& composite) {
    if (facility_->find(composite) == nullptr) {
        std::string known;
        for (size_t i = 0; i < facility_->size(); ++i) {
            known += (known.empty() ? "" : ", ") + facility_->automatic(i).composite;
        }
        throw StepError("the facility has no composite instance " + composite + " (" +
                        (known.empty() ? std::string("it has none") : "its composites: " + known) + ")");
    }
    const auto known = runOfComposite_.find(composite);
    if (known != runOfComposite_.end()) {
        current_ = known->second;
        return;
    }
    // The one before any use() becomes this composite's while it has loaded
    // nothing, or when it already acts on this composite (the host's start
    // in a facility of one composite): use NAME then names the automatic
    // that runs, rather than making a second one that has loaded nothing.
    const FacilityAutomatic* target = runs_.size() == 1 ? targetOf(runs_[0]) : nullptr;
    if (runs_.size() == 1 && runs_[0].composite.empty() &&
        (runs_[0].ids.empty() || (target != nullptr && target->composite == composite))) {
        runs_[0].composite = composite;
        runOfComposite_.emplace(composite, 0);
        current_ = 0;
        return;
    }
    AutomaticRun run;
    run.composite = composite;
    runs_.push_back(std::move(run));
    // An index rather than a pointer, since a later push_back may move the runs in memory.
    current_ = runs_.size() - 1;
    runOfComposite_.emplace(composite, current_);
}

// Loads one automatic per composite and tells each its instance, through the same perform() that
// single steps use. The returned note is what the caller prints, "" for nothing. With composites A
// and B it begins "Automatics of A, B; the commands act on A".
std::string RunSession::loadEveryAutomatic() {
    std::ostringstream ignored;
    Action load;
    load.kind = Action::Kind::load;
    Action instance;
    instance.kind = Action::Kind::message;
    // With one composite or none, the current automatic is used as it is, without use(), so its
    // messages stay without a name.
    if (facility_->size() < 2) {
        perform(load, ignored);
        if (composite().empty()) return "The facility simulates no recorder; name an instance with: instance NAME";
        instance.text = "instance=" + composite();
        perform(instance, ignored);
        return "";
    }
    std::string names;
    for (size_t i = 0; i < facility_->size(); ++i) {
        // A facility of thousands takes a while to start: a stop asked for
        // meanwhile is heard between two automatics.
        if (stopRequested_ && stopRequested_()) {
            throw RunStopped("the start was stopped after " + std::to_string(i) + " automatics");
        }
        const std::string name = facility_->automatic(i).composite;
        names += (i == 0 ? "" : ", ") + name;
        // The order matters: use() picks the entry, the load puts a script into it, and the
        // message needs that script alive.
        use(name);
        perform(load, ignored);
        instance.text = "instance=" + name;
        perform(instance, ignored);
    }
    use(facility_->automatic(0).composite);
    return "Automatics of " + names + "; the commands act on " + facility_->automatic(0).composite +
           " (use NAME for another)";
}

// The name given by use() comes first, then the composite the automatic acts on, and last the name
// from its "instance=" message, which may be one the facility does not have.
std::vector<RunSession::AutomaticView> RunSession::automatics() const {
    std::vector<AutomaticView> all;
    for (const AutomaticRun& run : runs_) {
        const FacilityAutomatic* automatic = targetOf(run);
        all.push_back(AutomaticView{!run.composite.empty() ? run.composite
                                    : automatic != nullptr ? automatic->composite
                                                           : run.named,
                                    run.id});
    }
    return all;
}

std::string RunSession::compositeOf(ScriptId id) const {
    // The first run that loaded it, or that is loading it now.
    size_t first = runs_.size();
    const auto loaded = runOfScript_.find(id);
    if (loaded != runOfScript_.end()) first = loaded->second;
    // The id enters runOfScript_ only after loadScript returns, so events during the load are put
    // down to the current run. Where both are known the lower index wins: an id noted for run 2
    // while run 0 is loading gives run 0.
    if (loading_ && id != kNoScript) first = std::min(first, current_);
    if (first == runs_.size()) return "";
    const AutomaticRun& run = runs_[first];
    if (!run.composite.empty()) return run.composite;
    if (!run.named.empty()) return run.named;
    const FacilityAutomatic* automatic = targetOf(run);
    return automatic != nullptr ? automatic->composite : "";
}

// Names are shown only where they tell something apart: the facility has at least two composites,
// and use() has picked one or there are several runs.
bool RunSession::namesAutomatics() const {
    if (facility_->size() < 2) return false;
    return runs_.size() > 1 || !runs_[0].composite.empty();
}

// Items without a script belong to everyone, and with a single run all of them are its own.
// Otherwise ids decides, which keeps destroyed scripts too, so the lines from before a reload
// still count.
bool RunSession::ownsItem(ScriptId id) const {
    if (id == kNoScript || runs_.size() == 1) return true;
    const std::vector<ScriptId>& ids = current().ids;
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

const FacilityAutomatic* RunSession::target() const { return targetOf(current()); }

// A name from use() is decisive, even if that composite lacks a recorder or studio. The name from
// an "instance=" message counts only when both are there; otherwise the first composite with both
// is taken, and nullptr means there is none.
const FacilityAutomatic* RunSession::targetOf(const AutomaticRun& run) const {
    if (!run.composite.empty()) return facility_->find(run.composite);
    const FacilityAutomatic* named = run.named.empty() ? nullptr : facility_->find(run.named);
    if (named != nullptr && named->recorder != nullptr && named->studio != nullptr) return named;
    for (size_t i = 0; i < facility_->size(); ++i) {
        const FacilityAutomatic& automatic = facility_->automatic(i);
        if (automatic.recorder != nullptr && automatic.studio != nullptr) return &automatic;
    }
    return nullptr;
}

Recorder* RunSession::recorder() const {
    const FacilityAutomatic* automatic = target();
    return automatic != nullptr ? automatic->recorder : nullptr;
}

StudioStatusSource* RunSession::studio() const {
    const FacilityAutomatic* automatic = target();
    return automatic != nullptr ? automatic->studio : nullptr;
}

std::string RunSession::composite() const {
    const FacilityAutomatic* automatic = target();
    return automatic != nullptr ? automatic->composite : "";
}

void RunSession::setRecorderNarrator(Recorder::Narrator narrator) { facility_->setNarrator(narrator); }

// The id stays set after a destroy, so having one is not enough and the host is asked whether the
// script still lives.
bool RunSession::automaticAlive() const { return current().id && host_.isAlive(*current().id); }

// `what` completes the sentence: "destroy" gives "no automatic is loaded for A to destroy", the
// "for A" only after a use().
ScriptId RunSession::requireAutomatic(const char* what) const {
    if (!automaticAlive()) {
        const std::string whose = current().composite.empty() ? "" : " for " + current().composite;
        throw StepError(std::string("no automatic is loaded") + whose + " to " + what + " (add a \"load\" step first)");
    }
    return *current().id;
}

Recorder& RunSession::requireRecorder() const {
    Recorder* deck = recorder();
    if (deck == nullptr) {
        std::string why;
        for (const std::string& note : facility_->notes()) why += "; " + note;
        // After use() the composite is known to the facility, since use() refuses other names, so
        // its own problem can be given instead of the general notes.
        if (!current().composite.empty()) {
            const FacilityAutomatic* chosen = target();
            throw StepError("the facility simulates no recorder and studio for " + current().composite + ": " +
                            (chosen->recorder == nullptr ? chosen->recorderProblem : chosen->studioProblem));
        }
        throw StepError("the facility simulates no recorder and studio" + why);
    }
    return *deck;
}

void RunSession::perform(const Action& action, std::ostream& out) {
    switch (action.kind) {
        case Action::Kind::start: {
            const std::string note = loadEveryAutomatic();
            if (!note.empty()) out << note << '\n';
            break;
        }
        case Action::Kind::load: {
            if (automaticAlive()) throw StepError("an automatic is loaded already (add a \"destroy\" step first)");
            // Settles earlier lines under their caller first. Lines written during the load have
            // no script until the "loaded" event files them under the new id.
            log_.before(kNoScript);
            loading_ = true;
            ScriptId id = kNoScript;
            try {
                id = host_.loadScript(settings_.pluginPath, action.text);
            } catch (...) {
                // Cleared on failure as well; otherwise compositeOf() would go on counting foreign
                // ids as part of a load.
                loading_ = false;
                throw;
            }
            loading_ = false;
            current().id = id;
            current().ids.push_back(id);
            // emplace keeps an existing entry, so an id stays with the first run that loaded it.
            runOfScript_.emplace(id, current_);
            break;
        }
        case Action::Kind::destroy: {
            const ScriptId id = requireAutomatic("destroy");
            log_.before(id);
            host_.destroyScript(id);
            break;
        }
        case Action::Kind::message: {
            const ScriptId id = requireAutomatic("send a parent message to");
            // Noted before the message is sent, so that events during the call already carry the
            // name. "instance=" has 9 characters: "instance=A" gives "A".
            if (action.text.rfind("instance=", 0) == 0) current().named = action.text.substr(9);
            current().lastReply = host_.sendParentMessage(id, action.text);
            break;
        }
        case Action::Kind::use:
            use(action.word);
            break;
        case Action::Kind::press:
            host_.pressButton(requireAutomatic("press a button of"), action.word, action.text);
            break;
        case Action::Kind::studio: {
            requireRecorder();
            StudioStatusSource& source = *studio();
            const std::optional<int32_t> number = wholeNumber(action.text);
            const std::optional<StudioStatus> status =
                number ? studioStatusFromNumber(*number) : std::optional<StudioStatus>();
            // Only the plain spelling of a known status is set as a status. "02" differs from "2"
            // and goes in as text, so the slot gets exactly what the step wrote.
            if (status && action.text == std::to_string(*number)) {
                source.set(*status);
            } else {
                source.setText(action.text);
            }
            break;
        }
        case Action::Kind::fault:
            applyFault(action.fault);
            break;
        case Action::Kind::publish: {
            const std::pair<int32_t, int32_t> slot = resolve(action.slot);
            try {
                host_.publish(slot.first, slot.second, action.text);
            } catch (const HostError& error) {
                throw StepError(error.what());
            }
            break;
        }
        case Action::Kind::mark:
            record_.mark();
            // Read before the mark, so that lines already in the file count as older than it.
            log_.read();
            log_.lines().mark();
            break;
        // Nothing to do on the host; the text is for the observers of the run.
        case Action::Kind::say:
            break;
        case Action::Kind::show:
            show(action, out);
            break;
    }
}

void RunSession::applyFault(const Fault& fault) {
    // The host's own faults need the automatic, not the recorder.
    const FaultCapability hostFaults(kHostFaults, {
        {"late-tick", [this](const FaultCall& call) {
             host_.armLateTick(requireAutomatic("give a late tick to"), static_cast<int32_t>(call.number(0)));
             return FaultAnswer::done();
         }},
    });
    // Asked first, so a fault of the host works in a facility without a simulated recorder.
    if (hostFaults.takes(*fault.spec)) {
        hostFaults.apply(fault);
        return;
    }
    FaultCapability* faults = requireRecorder().faults();
    if (faults == nullptr) throw StepError("the recorder takes no faults");
    // The recorder's own reason, whether it refuses now or its kind never can.
    const FaultAnswer answer = faults->apply(fault);
    if (!answer) throw StepError(answer.why());
}

void RunSession::show(const Action& action, std::ostream& out) {
    // With several automatics, what is shown says whose it is.
    const bool named = namesAutomatics();
    if (action.word == "panel") {
        if (!automatic()) {
            out << "(no automatic has been loaded, so there is no panel)\n";
        } else {
            if (named) out << "The panel of " << compositeOf(*automatic()) << ":\n";
            out << host_.panels(*automatic()).render("1");
        }
    } else if (action.word == "log") {
        const std::vector<std::string> lines = logLines();
        // The index of the first line to show: of 50 lines with number 20 it is 30, and with 15
        // lines it is 0.
        const size_t first = lines.size() > static_cast<size_t>(action.number) ? lines.size() - action.number : 0;
        if (lines.empty()) {
            out << "(the log " << logPath() << " has no line of this run"
                << (logProblem_.empty() ? "" : ": " + logProblem_) << ")\n";
        }
        // Said only when the listing reaches back to the oldest kept line. The number counts lines
        // of the whole run, not just those of the current automatic.
        if (first == 0 && allLogLines().firstKept() > 0) {
            out << "  (the first " << allLogLines().firstKept() << " lines of the run are no longer kept)\n";
        }
        for (size_t i = first; i < lines.size(); ++i) out << "  | " << lines[i] << '\n';
    } else if (action.word == "recorder") {
        if (recorder() == nullptr) {
            out << "(no simulated recorder)\n" << facility_->summary();
        } else if (named) {
            out << "The recorder and studio of " << composite() << ":\n"
                << recorder()->summary() << '\n' << studio()->summary() << '\n';
        } else {
            out << facility_->summary();
        }
    } else {
        const std::pair<int32_t, int32_t> slot = resolve(action.slot);
        out << describe(action.slot) << " = " << visible(host_.slotValue(slot.first, slot.second)) << '\n';
    }
}

// Moves the clock to `ms`; a time already past becomes a run of 0 ms. With a stop function the way
// is split at each due moment, so that a stop is heard between two of them.
void RunSession::runUntil(int64_t ms) {
    if (!stopRequested_) {
        const int64_t now = host_.clock().nowMs();
        host_.runFor(ms > now ? ms - now : 0);
        return;
    }
    // One moment at a time: each runFor fires everything due at its end, so
    // the events come in the order one runFor to `ms` would fire them.
    for (;;) {
        const int64_t now = host_.clock().nowMs();
        if (stopRequested_()) throw RunStopped("the run was stopped at " + std::to_string(now) + " ms");
        const std::optional<int64_t> due = host_.nextDueMs();
        // From 0 to 100 with events at 40 and 250, the first round runs 40 ms; the second finds
        // 250 beyond the target, runs the remaining 60 ms and returns.
        const int64_t to = due && *due <= ms ? *due : ms;
        host_.runFor(to > now ? to - now : 0);
        // `due` is the value from before this round. An event exactly at `ms` therefore leads to
        // another round, which also picks up what it scheduled for the same moment.
        if (!due || *due > ms) return;
    }
}

std::string RunSession::logPath() const { return host_.settings().facilityDir + "/logs/Deckcue/Deckcue.log"; }

// Reads the file first, so the list also holds lines written since the last event of the host.
const RunList& RunSession::allLogLines() const {
    log_.read();
    return log_.lines();
}

std::vector<std::string> RunSession::logLines(size_t from) const {
    const RunList& all = allLogLines();
    std::vector<std::string> lines;
    // `from` is an index into the whole run, counting lines no longer kept and those of other
    // automatics. With the first 300 lines gone, a `from` of 0 begins at 300.
    for (size_t i = std::max(from, all.firstKept()); i < all.size(); ++i) {
        const LogLine& line = all[i];
        if (ownsItem(line.by)) lines.push_back(line.text);
    }
    return lines;
}

std::string RunSession::member(const std::string& composite, scenario::MemberRole role) const {
    // Read at the first question and kept, so later changes to the facility's files are not seen
    // in this session.
    if (!composites_) composites_ = readCompositeInstances(settings_.facilityDir).composites;
    const auto found = std::find_if(composites_->begin(), composites_->end(),
                                    [&](const CompositeInstance& one) { return one.name == composite; });
    if (found == composites_->end()) return "";
    switch (role) {
        case scenario::MemberRole::none: break;
        case scenario::MemberRole::recorder: return found->hyperdeck;
        case scenario::MemberRole::studio: return found->studio;
        case scenario::MemberRole::errorFlag: return found->errorFlag;
        case scenario::MemberRole::errorMessage: return found->errorMessage;
    }
    return "";
}

// Takes the composite of the current automatic, so the same role can lead to another instance
// after a use(). No composite at all and a missing member give different errors.
std::string RunSession::roleInstance(scenario::MemberRole role) const {
    const std::string whose = composite();
    if (whose.empty()) {
        throw StepError(std::string("no composite instance to take the ") + scenario::roleWord(role) +
                        " of: the facility simulates none");
    }
    const std::string instance = member(whose, role);
    if (instance.empty()) {
        const char* id = role == scenario::MemberRole::recorder     ? "Hyperdeck"
                         : role == scenario::MemberRole::studio     ? "RehTxStat"
                         : role == scenario::MemberRole::errorFlag  ? "ErrorStat"
                                                                     : "ErrorMsg";
        throw StepError("the composite instance " + whose + " has no " + scenario::roleWord(role) +
                        " (no member with the id " + id + " in config/instances.xml)");
    }
    return instance;
}

std::pair<int32_t, int32_t> RunSession::resolve(const SlotRef& ref) const {
    // 64 bits: an offset plus a large number passes the 32-bit range.
    std::pair<int64_t, int64_t> slot{ref.device, ref.slot};
    // A role goes before an instance name, and with neither the device and slot numbers stand as
    // given.
    const std::string instance = ref.role != scenario::MemberRole::none ? roleInstance(ref.role) : ref.instance;
    if (!instance.empty()) {
        const std::optional<std::string> answer = host_.instanceAnswer(instance);
        // No answer from the host and one that cannot be parsed end in the same error.
        const std::optional<InstancePlace> place = answer ? parseInstanceAnswer(*answer) : std::nullopt;
        if (!place) {
            throw StepError("the facility has no instance " + instance +
                            " with a device and an offset (config/instances.xml)");
        }
        // `plus` is applied to named places only: offset 100 with plus 5 gives slot 105.
        slot = {place->device, int64_t{place->offset} + ref.plus};
    }
    // Checked while still 64 bits wide, so that a sum past the 32-bit range is compared as it is
    // and not after wrapping round.
    if (slot.first < 1 || slot.second < kFirstSlot || slot.second > kLastSlot) {
        throw StepError("there is no slot " + std::to_string(slot.second) + " of device " +
                        std::to_string(slot.first) + " (devices from 1, slots " + std::to_string(kFirstSlot) +
                        " to " + std::to_string(kLastSlot) + ")");
    }
    return {static_cast<int32_t>(slot.first), static_cast<int32_t>(slot.second)};
}

// Resolves first, so a reference that leads nowhere throws here too. An instance X at device 5,
// offset 100, with plus 2 reads "slot 5:102 (X+2)"; for a role, its word stands before the
// instance.
std::string RunSession::describe(const SlotRef& ref) const {
    const std::pair<int32_t, int32_t> slot = resolve(ref);
    std::string text = "slot " + std::to_string(slot.first) + ":" + std::to_string(slot.second);
    const std::string plus = ref.plus != 0 ? "+" + std::to_string(ref.plus) : "";
    if (ref.role != scenario::MemberRole::none) {
        text += " (" + std::string(scenario::roleWord(ref.role)) + plus + ": " + roleInstance(ref.role) + plus + ")";
    } else if (!ref.instance.empty()) {
        text += " (" + ref.instance + plus + ")";
    }
    return text;
}

}  // namespace panelhost::session
