/*
 * Turns a facility folder and its settings into running recorders and studio status sources.
 * build() reads the composites, then places recorders, then studio slots, then checks the error
 * outputs, because the later steps look devices up among the recorders already made. The owning
 * vectors hold the objects, while the automatics and the lookup maps hold plain pointers or
 * indices into them, so these are filled and cleared together. A member that cannot be set up
 * leaves a null pointer, a reason in its automatic and a note, and the build goes on with the
 * next. Nothing is published until start().
 */
#include "panelhost/facility/facility.h"

#include <sstream>
#include <stdexcept>
#include <utility>

#include "panelhost/facility/clip_name_rules.h"
#include "panelhost/facility/clip_name_stem.h"
#include "panelhost/facility/recorder_factory.h"

namespace panelhost {

namespace {

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// A text from a configuration file as a note may show it: control
// characters as \xHH, so that it stays one line, and cut when long.
std::string shown(const std::string& text) {
    // Counts bytes of the input, not of the result: a control character takes one of the 60 but is
    // written as four characters.
    constexpr std::size_t longest = 60;
    static const char digits[] = "0123456789abcdef";
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size() && i < longest; ++i) {
        // Unsigned, because where char is signed a byte of 0x80 or above would be negative, pass
        // the test below 0x20 and be escaped as a control character.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7f) {
            out += "\\x";
            // High half first, then low: a line feed, 0x0a, gives digits[0] and digits[10], so
            // \x0a.
            out += digits[c >> 4];
            out += digits[c & 0xf];
        } else {
            out += static_cast<char>(c);
        }
    }
    out += "\"";
    // A text of exactly 60 bytes is shown whole; one of 61 loses its last byte and ends in "...
    // (61 bytes)".
    if (text.size() > longest) out += "... (" + std::to_string(text.size()) + " bytes)";
    return out;
}

}  // namespace

Facility::Facility(Host& host, FacilitySettings settings) : host_(host), settings_(std::move(settings)) { build(); }

void Facility::reset(FacilitySettings settings) {
    // The device and offset of each recorder are saved before the recorders are destroyed, since
    // the slots can be cleared only afterwards and nothing else remembers where they were.
    std::vector<std::pair<int32_t, int32_t>> maps;
    for (const auto& recorder : recorders_) maps.emplace_back(recorder->device(), recorder->offset());
    // The automatics and the maps point into recorders_ and sources_, so they are emptied before
    // the objects they point to.
    automatics_.clear();
    automaticByComposite_.clear();
    recorderByDevice_.clear();
    sourceBySlot_.clear();
    recorders_.clear();  // each lets go of its device
    sources_.clear();
    notes_.clear();
    // Runs once the recorders have let go of their devices: while a driver controls a device, a
    // write goes to it as a command and is not stored.
    for (const auto& [device, offset] : maps) {
        for (int32_t relative = hyperdeck::connectionSlot; relative <= hyperdeck::clipCountSlot; ++relative) {
            // Slots that are already empty are skipped, so no needless publish is made for them.
            if (!host_.slotValue(device, offset + relative).empty()) host_.publish(device, offset + relative, "");
        }
    }
    // build() reads the folder before it adds anything, so if that read throws, the facility is
    // left empty with the new settings in place.
    settings_ = std::move(settings);
    build();
}

// Expects the containers to be empty, as they are in the constructor and after the clearing in
// reset().
void Facility::build() {
    CompositeInstances read = readCompositeInstances(host_.settings().facilityDir);
    notes_ = std::move(read.notes);
    automatics_.reserve(read.composites.size());
    for (const CompositeInstance& composite : read.composites) {
        FacilityAutomatic automatic;
        automatic.composite = composite.name;
        // The size before the push is the index the automatic is about to get, 0 for the first.
        // With a repeated composite name emplace keeps the earlier entry, so find() gives the
        // first while both stay reachable by index.
        automaticByComposite_.emplace(composite.name, automatics_.size());
        automatics_.push_back(std::move(automatic));
    }
    // Every recorder first, so that each studio slot is checked against all of them.
    for (std::size_t i = 0; i < automatics_.size(); ++i) {
        // automatics_ and read.composites run in parallel: entry i of one was made from entry i of
        // the other.
        setUpRecorder(automatics_[i], read.composites[i]);
    }
    for (std::size_t i = 0; i < automatics_.size(); ++i) setUpStudio(automatics_[i], read.composites[i].studio);
    for (const CompositeInstance& composite : read.composites) {
        checkErrorOutput(composite.name, "ErrorStat", composite.errorFlag);
        checkErrorOutput(composite.name, "ErrorMsg", composite.errorMessage);
    }
    // setUpRecorder() looks addresses up by instance name, so one that matches no composite would
    // otherwise be ignored without a word.
    for (const auto& deck : settings_.deckAddresses) {
        bool used = false;
        for (const CompositeInstance& composite : read.composites) used = used || composite.hyperdeck == deck.first;
        if (!used) {
            notes_.push_back("the deck at " + deck.second + " is given for " + quoted(deck.first) +
                             ", which no composite instance names as its recorder");
        }
    }
    if (automatics_.empty()) notes_.push_back("no composite instance in the facility's instances: nothing to run");
    if (const std::optional<std::string> stem = readClipNameStem(host_.settings().facilityDir)) {
        const std::string problem = clipNameStemProblem(*stem);
        if (!problem.empty()) {
            notes_.push_back("the clip-name stem " + shown(*stem) + " of config/object_settings.xml: " + problem +
                             ", so a deck would record nothing on air");
        }
    }
}

Facility::~Facility() = default;  // each recorder detaches itself and cancels its tasks

// Resolves a member in steps, each with its own reason: named at all, known to the host, an answer
// that parses, a usable device. `problem` is written only when the result is nullopt.
std::optional<InstancePlace> Facility::placeOf(const char* role, const std::string& instance,
                                               std::string& problem) const {
    if (instance.empty()) {
        problem = std::string("no \"") + role + "\" element";
        return std::nullopt;
    }
    const std::optional<std::string> answer = host_.instanceAnswer(instance);
    if (!answer) {
        problem = "instance " + quoted(instance) + " is unknown or has no device";
        return std::nullopt;
    }
    const std::optional<InstancePlace> place = parseInstanceAnswer(*answer);
    if (!place) {
        problem = "instance " + quoted(instance) + " gives " + quoted(*answer) + ", not a device and an offset";
        return std::nullopt;
    }
    // An answer can parse and still be unusable: device 0 or a negative one is refused here, and 1
    // is the lowest accepted.
    if (place->device < 1) {
        problem = "instance " + quoted(instance) + " is on device " + std::to_string(place->device);
        return std::nullopt;
    }
    return place;
}

// Success returns from the middle; every failure fills `problem` and falls through to the end,
// where it is recorded.
void Facility::setUpRecorder(FacilityAutomatic& automatic, const CompositeInstance& composite) {
    const std::string& instance = composite.hyperdeck;
    std::string problem;
    const std::optional<InstancePlace> place = placeOf("Hyperdeck", instance, problem);
    if (place) {
        if (Recorder* existing = recorderOnDevice(place->device)) {
            // With a recorder on device 5 at offset 0, a second composite naming device 5, offset
            // 0 shares it, and one naming offset 100 is refused. When shared, the recorder keeps
            // the kind, address and disk slots of the composite that came first.
            if (existing->offset() == place->offset) {
                automatic.recorder = existing;  // two composites, one recorder
                return;
            }
            problem = "device " + std::to_string(place->device) + " is already driven by the recorder at offset " +
                      std::to_string(existing->offset()) + "; one driver controls one infodriver";
        } else {
            try {
                RecorderConfig config;
                config.instance = instance;
                config.kind = composite.recorderKind;
                config.device = place->device;
                config.offset = place->offset;
                config.simulated = settings_.recorder;
                config.address = composite.recorderAddress;
                config.enableRemote = composite.recorderEnableRemote;
                config.diskSlots = composite.recorderDiskSlots;
                config.runEnablesRemote = settings_.decksEnablingRemote.count(instance) != 0;
                config.clockText = settings_.clockText;
                const auto deck = settings_.deckAddresses.find(instance);
                // Must follow the assignments from the composite, because an address given in the
                // settings replaces both the kind and the address the folder gave.
                if (deck != settings_.deckAddresses.end()) {
                    config.kind = kDeckRecorder;
                    config.address = deck->second;
                }
                config.io = settings_.io;
                config.deckTiming = settings_.deckTiming;
                // If this throws, neither recorders_ nor recorderByDevice_ has changed, so the
                // device stays free for a later composite.
                recorders_.push_back(makeRecorder(host_, config));
                // The pointer stays valid as recorders_ grows, since the vector moves the
                // unique_ptr and not the recorder.
                automatic.recorder = recorders_.back().get();
                recorderByDevice_.emplace(place->device, automatic.recorder);
                return;
            } catch (const FacilityError& error) {
                // Only a FacilityError becomes a note; another exception leaves build() and so the
                // constructor or reset().
                problem = error.what();
            }
        }
    }
    // Kept twice: here for the exception recorder() throws, and in notes_ for the user.
    automatic.recorderProblem = problem;
    notes_.push_back(automatic.composite + ": no recorder: " + problem);
}

void Facility::setUpStudio(FacilityAutomatic& automatic, const std::string& instance) {
    std::string problem;
    const std::optional<InstancePlace> place = placeOf("RehTxStat", instance, problem);
    if (place) {
        // Looked up first, as a slot with a source has already passed the recorder check below.
        const auto shared = sourceBySlot_.find({place->device, place->offset});
        if (shared != sourceBySlot_.end()) {
            automatic.studio = shared->second;  // two composites, one studio
            return;
        }
        if (const Recorder* recorder = recorderCovering(place->device, place->offset)) {
            problem = "slot " + std::to_string(place->offset) + " of device " + std::to_string(place->device) +
                      " belongs to the recorder at offset " + std::to_string(recorder->offset());
        } else {
            try {
                sources_.push_back(std::make_unique<StudioStatusSource>(host_, place->device, place->offset));
                automatic.studio = sources_.back().get();
                sourceBySlot_.emplace(std::make_pair(place->device, place->offset), automatic.studio);
                return;
            } catch (const std::invalid_argument& error) {
                problem = error.what();
            }
        }
    }
    automatic.studioProblem = problem;
    notes_.push_back(automatic.composite + ": no studio status: " + problem);
}

// An output that is missing, unknown or unreadable is passed over without a note. The device alone
// is compared, so any slot on a recorder's device counts, whereas a studio slot there is refused
// only if recorderCovering() claims it.
void Facility::checkErrorOutput(const std::string& composite, const char* role, const std::string& instance) {
    if (instance.empty()) return;
    const std::optional<std::string> answer = host_.instanceAnswer(instance);
    if (!answer) return;
    const std::optional<InstancePlace> place = parseInstanceAnswer(*answer);
    if (!place) return;
    if (recorderOnDevice(place->device) != nullptr) {
        // The writes would go to the driver as commands and never be stored.
        notes_.push_back(composite + ": the " + role + " output " + quoted(instance) + " is on device " +
                         std::to_string(place->device) + ", which a recorder's driver controls: it will not hold "
                         "what the automatic writes");
    }
}

const Recorder* Facility::recorderCovering(int32_t device, int32_t slot) const {
    const Recorder* recorder = recorderOnDevice(device);
    if (recorder == nullptr) return nullptr;
    // Widened to 64 bits so that the subtraction cannot overflow for extreme slots or offsets.
    const int64_t relative = int64_t{slot} - recorder->offset();
    const bool inMap = relative >= hyperdeck::connectionSlot && relative <= hyperdeck::clipCountSlot;
    // The map is relative to the recorder's offset and includes both ends; the watchdog slot is
    // compared as an absolute slot, so it belongs to the device's recorder whatever its offset.
    return inMap || slot == hyperdeck::watchdogSlot ? recorder : nullptr;
}

void Facility::start() {
    for (const auto& recorder : recorders_) recorder->start();
    if (settings_.initialStudio) {
        for (const auto& source : sources_) source->set(*settings_.initialStudio);
    }
}

const FacilityAutomatic& Facility::automatic(std::size_t index) const {
    if (index >= automatics_.size()) {
        throw std::out_of_range("automatic " + std::to_string(index) + " does not exist: the facility has " +
                                std::to_string(automatics_.size()));
    }
    return automatics_[index];
}

// The pointer refers to an element of automatics_ and is no longer valid after reset().
const FacilityAutomatic* Facility::find(const std::string& composite) const {
    const auto found = automaticByComposite_.find(composite);
    return found == automaticByComposite_.end() ? nullptr : &automatics_[found->second];
}

Recorder& Facility::recorder(std::size_t index) const {
    // automatic() checks the range first, so a bad index gives std::out_of_range and a missing
    // recorder gives FacilityError.
    const FacilityAutomatic& chosen = automatic(index);
    if (chosen.recorder == nullptr) throw FacilityError(chosen.composite + " has no recorder: " + chosen.recorderProblem);
    return *chosen.recorder;
}

StudioStatusSource& Facility::studio(std::size_t index) const {
    const FacilityAutomatic& chosen = automatic(index);
    if (chosen.studio == nullptr) {
        throw FacilityError(chosen.composite + " has no studio status: " + chosen.studioProblem);
    }
    return *chosen.studio;
}

Recorder* Facility::recorderOnDevice(int32_t device) const {
    const auto found = recorderByDevice_.find(device);
    return found == recorderByDevice_.end() ? nullptr : found->second;
}

// A recorder shared by several composites appears once, so the list can be shorter than size().
std::vector<Recorder*> Facility::recorders() const {
    std::vector<Recorder*> all;
    for (const auto& recorder : recorders_) all.push_back(recorder.get());
    return all;
}

std::vector<StudioStatusSource*> Facility::studios() const {
    std::vector<StudioStatusSource*> all;
    for (const auto& source : sources_) all.push_back(source.get());
    return all;
}

std::string Facility::summary() const {
    std::ostringstream text;
    for (const auto& recorder : recorders_) text << recorder->summary() << '\n';
    for (const auto& source : sources_) text << source->summary() << '\n';
    return text.str();
}

void Facility::setNarrator(const Recorder::Narrator& narrator) {
    for (const auto& recorder : recorders_) recorder->setNarrator(narrator);
}

}  // namespace panelhost
