// A whole simulated facility in a panel host, built from the host's
// facility folder: for every composite instance of config/instances.xml
// (one automatic each), its recorder (built by makeRecorder, of the kind the
// recorder's instance names, recorder_factory.h, or a real deck where the
// settings give the instance an address) and the source of its
// studio status, at the devices and slots the host's own instance lookup
// gives for its "Hyperdeck" and "RehTxStat" members.
//
// Automatics are independent unless their composites name the same
// recorder (device and offset) or the same studio slot, which they then
// share. What cannot be set up (a missing member, device 0, a recorder whose
// device another recorder already drives at another offset, a recorder of a
// kind the factory does not know or a deck it cannot build, such as one in
// virtual time, a studio slot inside a recorder's slots) is passed over and
// said in notes(), and so is a clip-name stem in config/object_settings.xml
// that makes names no deck would record under (clip_name_rules.h); the automatic itself will then refuse or misbehave as a
// real facility would, which is what misconfiguration scenarios want to
// watch. The error outputs are left to the host's internal devices.
//
// Threads and ownership: the host's thread. The Facility owns its recorders
// and sources and hands out plain pointers and references that live as long
// as it does (or until reset()). The Host, and the io_context of its decks,
// must outlive the Facility; the Facility's destructor destroys the
// recorders, which detach themselves while in control and cancel their
// tasks.
#ifndef PANELHOST_FACILITY_FACILITY_H
#define PANELHOST_FACILITY_FACILITY_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "panelhost/core/host.h"
#include "panelhost/facility/composite_instances.h"
#include "panelhost/facility/network_deck.h"
#include "panelhost/facility/facility_error.h"
#include "panelhost/facility/simulated_deck_settings.h"
#include "panelhost/facility/recorder.h"
#include "panelhost/facility/studio_status_source.h"

namespace panelhost {

struct FacilitySettings {
    SimulatedDeckSettings recorder;  // how every simulated recorder starts
    // Published on every studio slot by start(); nullopt publishes nothing,
    // so the slot stays unset until a test sets it.
    std::optional<StudioStatus> initialStudio = StudioStatus::off;
    // Real decks (the "deck" kind, recorder_factory.h): the event loop their
    // links run in, run on the host's thread. Null where nothing serves a
    // socket (demo and scenario runs): a deck is then passed over with a
    // note saying it runs only in panelhost run. Given with a virtual clock,
    // the decks' waits move with it (a deck in the same process on the same
    // clock, as tests run one).
    asio::io_context* io = nullptr;
    // Recorder instances that are to be the deck at an address
    // ("HOST[:PORT]"), whatever the folder says of their kind and address
    // (panelhost run --hyperdeck INSTANCE=HOST[:PORT]).
    std::map<std::string, std::string> deckAddresses;
    // Recorder instances whose deck is sent "remote: enable: true" on every
    // link, whatever the folder says (panelhost run --hyperdeck
    // INSTANCE=HOST[:PORT],enable-remote).
    std::set<std::string> decksEnablingRemote;
    DeckTiming deckTiming;       // every deck's retries, watchdog and time-outs
    // The local time now ("09:14:03.120"), for the time a deck's link was
    // lost; empty: the host's clock.
    std::function<std::string()> clockText;
};

// One composite instance and what the facility runs for it.
struct FacilityAutomatic {
    std::string composite;
    Recorder* recorder = nullptr;  // null when it could not be set up...
    StudioStatusSource* studio = nullptr;
    std::string recorderProblem;   // ...and then why ("" when set up)
    std::string studioProblem;
};

class Facility {
public:
    // Reads host.settings().facilityDir + "/config/instances.xml" and builds
    // the recorders and sources, attaching nothing yet. Throws FacilityError
    // when the file is missing or not XML.
    explicit Facility(Host& host, FacilitySettings settings = {});
    ~Facility();
    Facility(const Facility&) = delete;
    Facility& operator=(const Facility&) = delete;

    // Builds the facility anew from the folder with other settings, as the
    // constructor does, for a program whose facility was built before its
    // event loop existed. Every recorder and source goes first (each lets
    // go of its device, and narrators set on them go with them), and what
    // the recorders' slot maps held is cleared, so that a recorder of another
    // kind starts from empty slots rather than from what a simulated one
    // published. Attaches nothing: call start() again, and before any
    // automatic is loaded. Throws as the constructor does.
    void reset(FacilitySettings settings);

    // Every recorder takes control of its infodriver and publishes its
    // state (simulated: connected, stopped, disk 1 mounted with plenty of time);
    // every studio source publishes settings.initialStudio. Call it before
    // the automatics ask for their instance, so their polls find the values.
    void start();

    // Automatics in the document order of their composite instances.
    std::size_t size() const { return automatics_.size(); }
    // Throws std::out_of_range for an index >= size().
    const FacilityAutomatic& automatic(std::size_t index) const;
    // Null when no composite has that name.
    const FacilityAutomatic* find(const std::string& composite) const;
    // The recorder and the studio of automatic `index`; FacilityError (with
    // the reason from notes()) when it has none, std::out_of_range past the end.
    Recorder& recorder(std::size_t index) const;
    StudioStatusSource& studio(std::size_t index) const;
    // The recorder driving a device; null when none drives it.
    Recorder* recorderOnDevice(int32_t device) const;
    // Every recorder and source once, in the order they were made.
    std::vector<Recorder*> recorders() const;
    std::vector<StudioStatusSource*> studios() const;

    // What was passed over or looks wrong, one line each, for the user.
    const std::vector<std::string>& notes() const { return notes_; }
    // Every recorder's and studio's summary, one line each.
    std::string summary() const;
    // Sets the narrator of every recorder.
    void setNarrator(const Recorder::Narrator& narrator);

private:
    void build();
    void setUpRecorder(FacilityAutomatic& automatic, const CompositeInstance& composite);
    void setUpStudio(FacilityAutomatic& automatic, const std::string& instance);
    // The member's place from the host's lookup, or the problem in `problem`.
    std::optional<InstancePlace> placeOf(const char* role, const std::string& instance, std::string& problem) const;
    void checkErrorOutput(const std::string& composite, const char* role, const std::string& instance);
    const Recorder* recorderCovering(int32_t device, int32_t slot) const;

    Host& host_;
    FacilitySettings settings_;
    std::vector<std::unique_ptr<Recorder>> recorders_;
    std::vector<std::unique_ptr<StudioStatusSource>> sources_;
    std::vector<FacilityAutomatic> automatics_;
    std::vector<std::string> notes_;
    // Found by key, so that a facility of thousands builds in linear time.
    std::unordered_map<std::string, std::size_t> automaticByComposite_;
    std::unordered_map<int32_t, Recorder*> recorderByDevice_;
    std::map<std::pair<int32_t, int32_t>, StudioStatusSource*> sourceBySlot_;  // device, slot
};

}  // namespace panelhost

#endif
