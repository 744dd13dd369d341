/*
 * Carries out the steps of one run against a Host and the facility simulated on it, and reads back
 * what the steps and expectations look at. The constructor starts the host and facility; after
 * that perform() dispatches each action and runUntil() moves the time on. Steps about a recorder
 * or studio go through target(), which picks the composite, and steps about a slot go through
 * resolve(). A step that cannot be carried out ends in a StepError, while a failed load comes out
 * as the host's own error.
 */
#include "panelhost/scenario/run_session.h"

#include <fstream>
#include <stdexcept>

#include "panelhost/scenario/scenario_text.h"

namespace panelhost::scenario {

namespace {

// The plug-in path is not among these: the host gets it only when a load step runs.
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

// Every text but the two tested gives mounted, so a misspelt word is not noticed here.
hyperdeck::Media mediaOf(const std::string& text) {
    if (text == "empty") return hyperdeck::Media::empty;
    if (text == "mounting") return hyperdeck::Media::mounting;
    return hyperdeck::Media::mounted;
}

}  // namespace

RunSession::RunSession(Clock& clock, const SessionSettings& settings)
    : settings_(settings), host_(clock, hostSettings(settings)) {
    // Added before the facility is built, so that whatever the host reports while the facility is
    // set up and started is recorded too.
    host_.addObserver(record_);
    facility_ = std::make_unique<Facility>(host_);
    facility_->start();
}

RunSession::~RunSession() {
    try {
        // Asked first because the automatic may never have been loaded, or a destroy step may have
        // ended it already. An exception must not leave a destructor, hence the catch around both
        // calls.
        if (automaticAlive()) host_.destroyScript(*automatic_);
    } catch (...) {
        // The host reports what went wrong through its observers; nothing
        // more can be done while the run ends.
    }
    // Comes after the destruction, so that what the host reports about it still reaches the
    // record.
    host_.removeObserver(record_);
}

// An automatic counts only with both a recorder and a studio, so the two always belong to the same
// composite, and recorder() and studio() are either both null or both set. A named composite that
// lacks one of them is passed over for the first complete one.
const FacilityAutomatic* RunSession::target() const {
    const FacilityAutomatic* named = named_.empty() ? nullptr : facility_->find(named_);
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

// The id stays in automatic_ after a destroy, so having one is not enough: the host must still
// know the script as alive.
bool RunSession::automaticAlive() const { return automatic_ && host_.isAlive(*automatic_); }

// `what` completes the message: "destroy" gives "no automatic is loaded to destroy (add a "load"
// step first)".
ScriptId RunSession::requireAutomatic(const char* what) const {
    if (!automaticAlive()) {
        throw StepError(std::string("no automatic is loaded to ") + what + " (add a \"load\" step first)");
    }
    return *automatic_;
}

Recorder& RunSession::requireRecorder() const {
    Recorder* deck = recorder();
    if (deck == nullptr) {
        std::string why;
        // Each note of what the facility passed over is appended after "; ", so the error itself
        // tells why there is no recorder.
        for (const std::string& note : facility_->notes()) why += "; " + note;
        throw StepError("the facility simulates no recorder and studio" + why);
    }
    return *deck;
}

void RunSession::perform(const Action& action, std::ostream& out) {
    switch (action.kind) {
        case Action::Kind::load:
            // Only a living automatic stands in the way; after a destroy step another can be
            // loaded, and its id replaces the old one.
            if (automaticAlive()) throw StepError("an automatic is loaded already (add a \"destroy\" step first)");
            automatic_ = host_.loadScript(settings_.pluginPath, action.text);
            break;
        case Action::Kind::destroy:
            host_.destroyScript(requireAutomatic("destroy"));
            break;
        case Action::Kind::message:
            // The 9 characters of "instance=" are cut off, so "instance=A" makes A the composite
            // that target() looks for first from now on.
            if (action.text.rfind("instance=", 0) == 0) named_ = action.text.substr(9);
            lastReply_ = host_.sendParentMessage(requireAutomatic("send a parent message to"), action.text);
            break;
        case Action::Kind::press:
            host_.pressButton(requireAutomatic("press a button of"), action.word, action.text);
            break;
        case Action::Kind::studio: {
            // Called for its exception alone: once a recorder is found, target() guarantees that
            // studio() is not null.
            requireRecorder();
            StudioStatusSource& source = *studio();
            const std::optional<int32_t> number = wholeNumber(action.text);
            const std::optional<StudioStatus> status =
                number ? studioStatusFromNumber(*number) : std::optional<StudioStatus>();
            // Only a number written in its plain form is set as a status. "2" equals to_string(2),
            // whereas "02" would not, so such a text is published exactly as the scenario wrote
            // it.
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
                // A slot the host refuses is the step's mistake, so it is reported like the other
                // steps that cannot be carried out.
                throw StepError(error.what());
            }
            break;
        }
        case Action::Kind::mark:
            record_.mark();
            // The number of lines so far is also the index of the next one: with 12 lines in the
            // log, what follows the mark starts at lines[12].
            logMark_ = logLines().size();
            break;
        case Action::Kind::say:
            break;
        case Action::Kind::show:
            show(action, out);
            break;
    }
}

void RunSession::applyFault(const Fault& fault) {
    // The host's own fault: it needs the automatic, not the recorder.
    if (fault.kind == FaultKind::lateTick) {
        host_.armLateTick(requireAutomatic("give a late tick to"), fault.number);
        return;
    }
    Recorder& deck = requireRecorder();
    FaultAnswer answer = FaultAnswer::done();
    switch (fault.kind) {
        case FaultKind::lateTick: break;  // above
        case FaultKind::disconnect: answer = deck.disconnect(); break;
        case FaultKind::reconnect: answer = deck.reconnect(); break;
        case FaultKind::connection: answer = deck.setConnectionText(fault.text); break;
        case FaultKind::transport: answer = deck.setTransportText(fault.text); break;
        case FaultKind::disk: answer = deck.setMedia(fault.number, mediaOf(fault.text)); break;
        case FaultKind::remaining: answer = deck.setRemaining(fault.number, fault.seconds); break;
        // The fault says what is broken and the recorder is told what works, so `on` is inverted
        // here and in the next case.
        case FaultKind::stuckInPreview: answer = deck.setInputVideo(!fault.on); break;
        case FaultKind::noAnswer: answer = deck.setAnswering(!fault.on); break;
        case FaultKind::loseControl: answer = deck.loseControl(); break;
        case FaultKind::regainControl: answer = deck.regainControl(); break;
        case FaultKind::recordDelay: answer = deck.setRecordDelay(fault.ms); break;
        case FaultKind::activeDisk: answer = deck.setActiveDisk(fault.number); break;
        case FaultKind::operate: {
            const std::optional<hyperdeck::Transport> state = hyperdeck::transportFromText(fault.text);
            // An unknown word is refused before the recorder is touched.
            if (!state) throw StepError("the recorder refuses the operator's " + fault.text);
            answer = deck.operate(*state);
            break;
        }
    }
    // The recorder's own reason, whether it refuses now or its kind never can.
    if (!answer) throw StepError(answer.why());
}

void RunSession::show(const Action& action, std::ostream& out) {
    if (action.word == "panel") {
        // Asks whether one was ever loaded, not whether it lives, so a panel can still be asked
        // for after a destroy step.
        if (!automatic_) {
            out << "(no automatic has been loaded, so there is no panel)\n";
        } else {
            out << host_.panels(*automatic_).render("1");
        }
    } else if (action.word == "log") {
        const std::vector<std::string> lines = logLines();
        const size_t first = lines.size() > static_cast<size_t>(action.number) ? lines.size() - action.number : 0;
        if (lines.empty()) out << "(the log " << logPath() << " is empty or missing)\n";
        for (size_t i = first; i < lines.size(); ++i) out << "  | " << lines[i] << '\n';
    } else if (action.word == "recorder") {
        if (recorder() == nullptr) out << "(no simulated recorder)\n";
        out << facility_->summary();
    } else {
        const std::pair<int32_t, int32_t> slot = resolve(action.slot);
        out << describe(action.slot) << " = " << visible(host_.slotValue(slot.first, slot.second)) << '\n';
    }
}

void RunSession::runUntil(int64_t ms) {
    const int64_t now = host_.clock().nowMs();
    // A time already passed runs the host for 0 ms, never for a negative time: at 500, a target of
    // 2000 runs 1500 ms and a target of 300 runs none.
    host_.runFor(ms > now ? ms - now : 0);
}

std::string RunSession::logPath() const { return host_.settings().facilityDir + "/logs/Deckcue/Deckcue.log"; }

// Reads the whole file anew at each call. A missing file simply yields no lines.
std::vector<std::string> RunSession::logLines() const {
    std::vector<std::string> lines;
    std::ifstream file(logPath(), std::ios::binary);
    for (std::string line; std::getline(file, line);) {
        // The file is opened as binary, so a line ended by CR LF still carries its CR here.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::pair<int32_t, int32_t> RunSession::resolve(const SlotRef& ref) const {
    // 64 bits: an offset plus a large number passes the 32-bit range.
    std::pair<int64_t, int64_t> slot{ref.device, ref.slot};
    if (!ref.instance.empty()) {
        const std::optional<std::string> answer = host_.instanceAnswer(ref.instance);
        const std::optional<InstancePlace> place = answer ? parseInstanceAnswer(*answer) : std::nullopt;
        if (!place) {
            throw StepError("the facility has no instance " + ref.instance +
                            " with a device and an offset (config/instances.xml)");
        }
        // With an instance, the slot is counted from its offset: offset 100 and plus 5 give slot
        // 105 of its device.
        slot = {place->device, int64_t{place->offset} + ref.plus};
    }
    // Checked before the narrowing below, so a sum too large for 32 bits is reported with its true
    // value instead of wrapping round.
    if (slot.first < 1 || slot.second < kFirstSlot || slot.second > kLastSlot) {
        throw StepError("there is no slot " + std::to_string(slot.second) + " of device " +
                        std::to_string(slot.first) + " (devices from 1, slots " + std::to_string(kFirstSlot) +
                        " to " + std::to_string(kLastSlot) + ")");
    }
    return {static_cast<int32_t>(slot.first), static_cast<int32_t>(slot.second)};
}

// An instance A at device 1, offset 100, with plus 5 reads "slot 1:105 (A+5)". Throws as resolve()
// does.
std::string RunSession::describe(const SlotRef& ref) const {
    const std::pair<int32_t, int32_t> slot = resolve(ref);
    std::string text = "slot " + std::to_string(slot.first) + ":" + std::to_string(slot.second);
    if (!ref.instance.empty()) {
        text += " (" + ref.instance + (ref.plus != 0 ? "+" + std::to_string(ref.plus) : "") + ")";
    }
    return text;
}

}  // namespace panelhost::scenario
