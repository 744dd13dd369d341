// The inside of the Host: its state, declared once for the three files that
// carry out its work, one concern each:
//   host.cpp          the Host's own calls, as its users make them
//   host_scripts.cpp  scripts loaded and forgotten, calls into them, slots,
//                     registrations and the queue of what the calls caused
//   host_channel.cpp  the command channel: what the host does with each
//                     text a script sends
// Not for users.
//
// Threads: as the Host, on one thread only.
#ifndef PANELHOST_CORE_HOST_IMPL_H
#define PANELHOST_CORE_HOST_IMPL_H

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "panelhost/core/event_schedule.h"
#include "panelhost/core/host.h"
#include "panelhost/core/id_table.h"
#include "panelhost/core/instance_table.h"
#include "panelhost/core/local_time_follower.h"
#include "panelhost/core/observer_list.h"
#include "panelhost/core/plugin_library.h"
#include "panelhost/core/recycling_queue.h"
#include "panelhost/core/reply_ledger.h"
#include "panelhost/core/slot_values.h"

namespace panelhost {

namespace hostdetail {

// More than this many deliveries in one go means a loop without end.
constexpr size_t kMostDeliveriesInARow = 1000000;
// More than this many events at one virtual moment: tasks scheduling each other at once without end.
constexpr size_t kMostEventsAtOneMoment = 1000000;

// What every PS that found its file gets: not null, never to be handed back.
inline constexpr char panelShownReply[] = "shown";

bool validSlot(int32_t slot);
bool validDevice(int32_t device);
std::string slotRangeText();
int64_t saturatingAdd(int64_t a, int64_t b);

}  // namespace hostdetail

// The host object one script sees: tells the host which script is calling.
class ScriptChannel final : public velk_host {
public:
    ScriptChannel(Host::Impl& impl, ScriptId id) : impl_(impl), id_(id) {}
    void hostReserved() override {}
    const char* hostCommand(const char* text, int32_t mode) override;

private:
    Host::Impl& impl_;
    ScriptId id_;
};

struct Host::Impl {
    struct Device;

    // Forwards a script's panel changes to the host's observers.
    class PanelBridge final : public PanelObserver {
    public:
        PanelBridge(Impl& impl, ScriptId id) : impl_(impl), id_(id) {}
        void onPropertyChanged(const std::string& panel, const std::string& control, const std::string& property,
                               const std::string& value) override;
        void onPanelShown(const std::string& panel, const std::string& file) override;

    private:
        Impl& impl_;
        ScriptId id_;
    };

    struct Script {
        // What every call and command reads first, together.
        ScriptId id = kNoScript;
        bool alive = false;
        velk_client_callback* object = nullptr;
        std::unique_ptr<PanelModel> panels;
        std::unique_ptr<ScriptChannel> channel;
        std::unique_ptr<PanelBridge> bridge;
        std::unique_ptr<PluginLibrary> library;
        std::string name;  // "script 1 (deckcue.so)"
        std::string pluginPath;
        std::string panelPath;
        std::map<std::string, std::string> states;
        // The devices it registered with, each once: what forgetting it
        // visits (a facility has thousands of devices, a script a few).
        std::vector<Device*> registeredWith;
    };

    // One registered range of slots.
    struct Registration {
        ScriptId script;
        int32_t first, last;
    };

    struct Device {
        SlotValues slots;
        SlotDriver* driver = nullptr;
        // Every script's ranges, by script and each script's in the order made.
        std::vector<Registration> registrations;
        size_t writesWaiting = 0;  // its writes in `pending`

        // Where the script's ranges begin and end in `registrations`.
        std::pair<size_t, size_t> rangesOf(ScriptId id) const;
        void dropRanges(ScriptId id);
    };

    // Something a call caused, waiting until no call is running.
    struct Pending {
        enum Kind { revertive, driverWrite, lateTick } kind = revertive;
        ScriptId script = kNoScript;  // revertive, lateTick: to whom
        int32_t timer = 0;            // lateTick: which timer
        int32_t device = 0;
        int32_t slot = 0;
        std::string value;
        bool flag = false;              // driverWrite: the IW flag
        bool needsRegistration = true;  // revertive of a change, not of a poll
        uint64_t registrationsAt = 0;   // revertive of a change: registrationChanges when queued
    };

    // One call into a script, from its start to its end: the script is in a
    // call meanwhile, and the replies it asked for must be back by finished().
    class ScriptCall {
    public:
        ScriptCall(Impl& impl, Script& s);
        ~ScriptCall();
        ScriptCall(const ScriptCall&) = delete;
        ScriptCall& operator=(const ScriptCall&) = delete;
        void finished();

    private:
        Impl& impl_;
        Script& script_;
        uint64_t number_;
    };

    Impl(Host& host, Clock& clock, HostSettings settings)
        : host(host), clock(clock), settings(std::move(settings)) {}

    Host& host;
    Clock& clock;
    HostSettings settings;
    std::string panelsDir;
    std::unique_ptr<InstanceTable> instances;
    std::unique_ptr<LocalTimeFollower> localTime;
    VirtualClock* virtualClock = nullptr;

    ObserverList<HostObserver> observers;
    std::vector<std::unique_ptr<Script>> scripts;  // script id N at N - 1 (null if its load failed early)
    ScriptId lastId = kNoScript;
    // Devices in the order first used, found by number through the index;
    // never removed, so a Device stays where it is.
    std::vector<std::unique_ptr<Device>> devices;
    IdTable deviceIndex;
    // The device last looked up: a driver's publishes, its checks of the
    // values it holds and the revertives that follow mostly go to one device.
    mutable int32_t lastDeviceNumber = 0;
    mutable Device* lastDevice = nullptr;

    RecyclingQueue<Pending> pending;
    Pending delivering_;  // the one being delivered; its place in `pending` takes this one's storage
    EventSchedule schedule;
    std::set<std::pair<ScriptId, int32_t>> lateTicks;  // armed: (script, timer)
    ReplyLedger ledger;

    ScriptId inCall = kNoScript;  // the script whose call is running
    uint64_t callNumber = 0;      // counts calls into scripts
    bool delivering = false;
    bool running = false;  // inside runFor / runDue
    std::vector<uint64_t> revertiveBuffer;
    std::string commandText;  // the command being carried out, for the observers
    bool commandTextInUse = false;
    std::string writtenText;  // the value an IW writes to an internal device
    uint64_t registrationChanges = 0;  // counts IR, IU and scripts forgotten

    // Devices, made on first use.
    Device& device(int32_t number);
    const Device* findDevice(int32_t number) const;
    Device* findDevice(int32_t number);

    // Scripts.
    Script* findScript(ScriptId id);
    const Script* findScript(ScriptId id) const;
    Script* aliveOrNull(ScriptId id);
    Script& script(ScriptId id);  // throws HostError for an id never loaded
    const Script& script(ScriptId id) const;
    Script& aliveScript(ScriptId id);  // and for one destroyed
    std::string nameOf(ScriptId id) const;
    ScriptId load(std::unique_ptr<PluginLibrary> library, velk_load_client_script_fn entry,
                  const std::string& label, const std::string& panelPath);
    void forgetScript(Script& s);

    // What the observers are told.
    void report(ScriptId id, const std::string& message);
    void scriptEvent(ScriptId id, const std::string& what);

    // Calls into scripts, and what they caused, delivered once none runs.
    void refuseReentry(const char* what) const;
    void followClock();
    const char* notify(Script& s, void* data, int32_t kind);
    void deliver();
    void deliverRevertive(const Pending& r);
    void deliverTick(Script& s, int32_t timerId);  // kind 4, the timer's id as the data
    void stopTimer(ScriptId id, int32_t timerId);

    // Slots and registrations.
    bool registered(ScriptId id, int32_t device, int32_t slot) const;
    void addRange(Script& s, Device& d, const Registration& range);
    void queueRevertive(ScriptId script, int32_t device, int32_t slot, std::string_view value,
                        bool needsRegistration);
    void setSlot(int32_t device, int32_t slot, const std::string& value);
    void carryOutWrite(int32_t device, int32_t slot, const std::string& value, bool flag);
    const std::string& slotValue(int32_t device, int32_t slot) const;

    // The command channel (host_channel.cpp).
    const char* command(ScriptId id, const char* text, int32_t mode) noexcept;
    const char* carryOut(Script& s, std::string_view text);
    const char* takeBack(Script& s, const char* pointer);
    const char* reply(Script& s, std::string_view query, const std::string& text);
};

}  // namespace panelhost

#endif
