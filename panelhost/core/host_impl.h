// The inside of the Host, shared by host.cpp (the Host's own calls) and
// host_channel.cpp (the command channel the scripts call). Not for users.
//
// Threads: as the Host, on one thread only.
#ifndef PANELHOST_CORE_HOST_IMPL_H
#define PANELHOST_CORE_HOST_IMPL_H

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "panelhost/core/event_schedule.h"
#include "panelhost/core/facility_environment.h"
#include "panelhost/core/host.h"
#include "panelhost/core/host_command.h"
#include "panelhost/core/id_table.h"
#include "panelhost/core/instance_table.h"
#include "panelhost/core/local_time_follower.h"
#include "panelhost/core/observer_list.h"
#include "panelhost/core/plugin_library.h"
#include "panelhost/core/recycling_queue.h"
#include "panelhost/core/reply_ledger.h"
#include "panelhost/core/slot_values.h"
#include "panelhost/core/text_assign.h"

namespace panelhost {

namespace hostdetail {

// More than this many deliveries in one go means a loop without end.
constexpr size_t kMostDeliveriesInARow = 1000000;
// More than this many events at one virtual moment: tasks scheduling each other at once without end.
constexpr size_t kMostEventsAtOneMoment = 1000000;

// What every PS that found its file gets: not null, never to be handed back.
inline constexpr char panelShownReply[] = "shown";

inline bool validSlot(int32_t slot) { return slot >= kFirstSlot && slot <= kLastSlot; }
inline bool validDevice(int32_t device) { return device >= 1; }

inline std::string slotRangeText() { return std::to_string(kFirstSlot) + " to " + std::to_string(kLastSlot); }

inline int64_t saturatingAdd(int64_t a, int64_t b) {
    if (b > 0 && a > std::numeric_limits<int64_t>::max() - b) return std::numeric_limits<int64_t>::max();
    return a + b;
}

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
    struct Script;

    // Forwards a script's panel changes to the host's observers.
    class PanelBridge final : public PanelObserver {
    public:
        PanelBridge(Impl& impl, ScriptId id) : impl_(impl), id_(id) {}
        void onPropertyChanged(const std::string& panel, const std::string& control, const std::string& property,
                               const std::string& value) override {
            if (impl_.observers.empty()) return;
            impl_.forEachObserver(
                [&](HostObserver& o) { o.onPanelChanged(id_, panel, control, property, value); });
        }
        void onPanelShown(const std::string& panel, const std::string& file) override {
            impl_.scriptEvent(id_, "panel " + panel + " shows " + file);
        }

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
        std::pair<size_t, size_t> rangesOf(ScriptId id) const {
            const auto begin = std::lower_bound(registrations.begin(), registrations.end(), id,
                                                [](const Registration& r, ScriptId s) { return r.script < s; });
            auto end = begin;
            while (end != registrations.end() && end->script == id) ++end;
            return {static_cast<size_t>(begin - registrations.begin()), static_cast<size_t>(end - registrations.begin())};
        }
        void dropRanges(ScriptId id) {
            const auto ranges = rangesOf(id);
            registrations.erase(registrations.begin() + static_cast<std::ptrdiff_t>(ranges.first),
                                registrations.begin() + static_cast<std::ptrdiff_t>(ranges.second));
        }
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

    // The index's key for a device number: never 0, as the index needs.
    static uint64_t deviceKey(int32_t number) { return uint64_t{static_cast<uint32_t>(number)} + 1; }

    Device& device(int32_t number) {
        if (Device* known = findDevice(number)) return *known;
        devices.emplace_back(new Device);
        deviceIndex.add(deviceKey(number), static_cast<uint32_t>(devices.size() - 1));
        lastDeviceNumber = number;
        lastDevice = devices.back().get();
        return *lastDevice;
    }
    const Device* findDevice(int32_t number) const {
        if (lastDevice != nullptr && lastDeviceNumber == number) return lastDevice;
        const uint32_t* place = deviceIndex.find(deviceKey(number));
        if (place == nullptr) return nullptr;
        lastDeviceNumber = number;
        lastDevice = devices[*place].get();
        return lastDevice;
    }
    Device* findDevice(int32_t number) {
        return const_cast<Device*>(static_cast<const Impl*>(this)->findDevice(number));
    }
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

    Script* findScript(ScriptId id) {
        if (id < 1 || static_cast<size_t>(id) > scripts.size()) return nullptr;
        return scripts[static_cast<size_t>(id) - 1].get();
    }
    const Script* findScript(ScriptId id) const { return const_cast<Impl*>(this)->findScript(id); }
    Script* aliveOrNull(ScriptId id) {
        Script* s = findScript(id);
        return s != nullptr && s->alive ? s : nullptr;
    }

    template <typename F>
    void forEachObserver(F&& f) {
        observers.notify(f);
    }

    std::string nameOf(ScriptId id) const {
        if (const Script* s = findScript(id)) return s->name;
        return id == kNoScript ? std::string("host") : "script " + std::to_string(id);
    }

    void report(ScriptId id, const std::string& message) {
        const std::string text = nameOf(id) + ": " + message;
        forEachObserver([&](HostObserver& o) { o.onHostError(id, text); });
    }

    void scriptEvent(ScriptId id, const std::string& what) {
        forEachObserver([&](HostObserver& o) { o.onScriptEvent(id, what); });
    }

    Script& script(ScriptId id) {
        Script* s = findScript(id);
        if (s == nullptr) throw HostError("no script " + std::to_string(id) + " was loaded");
        return *s;
    }
    const Script& script(ScriptId id) const { return const_cast<Impl*>(this)->script(id); }

    Script& aliveScript(ScriptId id) {
        Script& s = script(id);
        if (!s.alive) throw HostError(s.name + " was destroyed");
        return s;
    }

    void refuseReentry(const char* what) const {
        if (inCall != kNoScript) {
            throw HostError(std::string(what) + " while " + nameOf(inCall) +
                            " is in a call: scripts are never re-entered");
        }
    }

    void followClock() {
        if (localTime) localTime->follow(clock.nowMs());
    }

    // One call into a script. `call` does the calling; the replies it asked
    // for must be back when it returns.
    template <typename F>
    void callInto(Script& s, F&& call) {
        refuseReentry("a call into a script");
        followClock();
        const uint64_t number = ++callNumber;
        inCall = s.id;
        struct Reset {
            ScriptId& inCall;
            ~Reset() { inCall = kNoScript; }
        } reset{inCall};
        call();
        inCall = kNoScript;
        if (ledger.outstanding() == 0) return;
        for (const std::string& query : ledger.notHandedBack(s.id, number)) {
            report(s.id, "the reply to " + quotedForMessage(query) + " was not handed back by the end of the call");
        }
    }

    const char* notify(Script& s, void* data, int32_t kind) {
        const char* result = nullptr;
        // An observer told of this delivery may have destroyed the script.
        if (!s.alive || s.object == nullptr) return result;
        callInto(s, [&] { result = s.object->notify(data, kind); });
        return result;
    }

    // Delivers everything pending, in order, unless a call or a delivery is
    // already running (that one will get to it).
    void deliver() {
        if (delivering || inCall != kNoScript) return;
        delivering = true;
        struct Reset {
            bool& delivering;
            ~Reset() { delivering = false; }
        } reset{delivering};
        size_t delivered = 0;
        while (!pending.empty()) {
            if (++delivered > hostdetail::kMostDeliveriesInARow) {
                // Scripts and drivers answering each other for ever: end it rather than hang.
                report(kNoScript, std::to_string(pending.size()) + " deliveries dropped after " +
                                      std::to_string(hostdetail::kMostDeliveriesInARow) +
                                      " in a row without time passing (scripts and drivers answering each other "
                                      "without end?)");
                pending.clear();
                for (auto& d : devices) d->writesWaiting = 0;
                break;
            }
            Pending& next = delivering_;
            pending.popFront(next);
            if (next.kind == Pending::driverWrite) {
                --device(next.device).writesWaiting;
                carryOutWrite(next.device, next.slot, next.value, next.flag);
            } else if (next.kind == Pending::lateTick) {
                Script* s = aliveOrNull(next.script);
                if (s == nullptr) continue;
                scriptEvent(next.script, "late tick of timer " + std::to_string(next.timer));
                deliverTick(*s, next.timer);
            } else {
                deliverRevertive(next);
            }
        }
    }

    void deliverRevertive(const Pending& r) {
        Script* found = aliveOrNull(r.script);
        if (found == nullptr) return;
        // A registration withdrawn meanwhile silences what was queued for it.
        // (It was registered when queued: unless some registration changed since, it still is.)
        if (r.needsRegistration && r.registrationsAt != registrationChanges &&
            !registered(r.script, r.device, r.slot)) {
            return;
        }
        Script& s = *found;
        forEachObserver([&](HostObserver& o) { o.onRevertive(s.id, r.device, r.slot, r.value); });
        // The value follows the record directly; 8-byte words keep it aligned.
        const size_t bytes = sizeof(velk_revertive_record) + r.value.size() + 1;
        const size_t words = (bytes + sizeof(uint64_t) - 1) / sizeof(uint64_t);
        if (revertiveBuffer.size() < words) revertiveBuffer.resize(words);
        auto* record = reinterpret_cast<velk_revertive_record*>(revertiveBuffer.data());
        record->device = r.device;
        record->reserved1 = 0;
        record->index = r.slot;
        record->reserved3 = 0;
        std::memcpy(reinterpret_cast<char*>(revertiveBuffer.data()) + sizeof(velk_revertive_record),
                    r.value.c_str(), r.value.size() + 1);
        notify(s, record, VELK_NOTIFY_REVERTIVE);
    }

    // A timer tick (kind 4), the timer's id as the data.
    void deliverTick(Script& s, int32_t timerId) {
        forEachObserver([&](HostObserver& o) { o.onTimerTick(s.id, timerId); });
        notify(s, reinterpret_cast<void*>(static_cast<intptr_t>(timerId)), VELK_NOTIFY_TIMER);
    }

    // ET without a period: a tick of an armed, running timer was already on its way.
    void stopTimer(ScriptId id, int32_t timerId) {
        const bool wasRunning = schedule.timerRunning(id, timerId);
        schedule.stopTimer(id, timerId);
        if (!wasRunning || lateTicks.erase({id, timerId}) == 0) return;
        Pending& t = pending.pushBack();
        t.kind = Pending::lateTick;
        t.script = id;
        t.timer = timerId;
        t.device = 0;
        t.slot = 0;
        t.value.clear();
        t.flag = false;
        t.needsRegistration = false;
    }

    bool registered(ScriptId id, int32_t device, int32_t slot) const {
        const Device* d = findDevice(device);
        if (d == nullptr) return false;
        const std::vector<Registration>& all = d->registrations;
        const auto ranges = d->rangesOf(id);
        for (size_t i = ranges.first; i < ranges.second; ++i) {
            if (slot >= all[i].first && slot <= all[i].last) return true;
        }
        return false;
    }

    // A revertive queued for `script`, filled in its place in the queue.
    void queueRevertive(ScriptId script, int32_t device, int32_t slot, std::string_view value,
                        bool needsRegistration) {
        Pending& r = pending.pushBack();
        r.kind = Pending::revertive;
        r.script = script;
        r.timer = 0;
        r.device = device;
        r.slot = slot;
        assignText(r.value, value);
        r.flag = false;
        r.needsRegistration = needsRegistration;
        r.registrationsAt = registrationChanges;
    }

    // Stores a value and queues its revertive for every registered script,
    // in the order of their ids. The observers are told `value` itself (the
    // stored copy may move if one of them sets another slot of the device).
    void setSlot(int32_t device, int32_t slot, const std::string& value) {
        Device& d = this->device(device);
        assignText(d.slots.at(slot), value);
        ScriptId queued = kNoScript;
        for (const Registration& r : d.registrations) {
            if (r.script == queued || slot < r.first || slot > r.last) continue;
            queued = r.script;
            queueRevertive(r.script, device, slot, value, true);
        }
        forEachObserver([&](HostObserver& o) { o.onSlotChanged(device, slot, value); });
    }

    // A write whose turn has come: to the driver in control now, else into
    // the internal device, which echoes it.
    void carryOutWrite(int32_t device, int32_t slot, const std::string& value, bool flag) {
        Device& d = this->device(device);
        if (d.driver != nullptr) {
            d.driver->onWrite(host, device, slot, value, flag);
        } else {
            setSlot(device, slot, value);
        }
    }

    // The slot's value, "" for one never set; valid until the slot is next set.
    const std::string& slotValue(int32_t device, int32_t slot) const {
        static const std::string never;
        const Device* d = findDevice(device);
        if (d == nullptr) return never;
        const std::string* value = d->slots.find(slot);
        return value == nullptr ? never : *value;
    }

    void forgetScript(Script& s) {
        s.alive = false;
        schedule.stopTimers(s.id);
        lateTicks.erase(lateTicks.lower_bound({s.id, std::numeric_limits<int32_t>::min()}),
                        lateTicks.upper_bound({s.id, std::numeric_limits<int32_t>::max()}));
        for (auto& d : devices) d->dropRanges(s.id);
        ++registrationChanges;
        pending.removeIf([&](const Pending& p) { return p.kind != Pending::driverWrite && p.script == s.id; });
        ledger.dropScript(s.id);
    }

    ScriptId load(std::unique_ptr<PluginLibrary> library, velk_load_client_script_fn entry,
                  const std::string& label, const std::string& panelPath) {
        refuseReentry("loading a script");
        setFacilityEnvironment(settings.facilityDir);
        // The id's place first: an id used up by a failure below stays empty.
        scripts.emplace_back();
        const ScriptId id = ++lastId;
        std::unique_ptr<Script> made(new Script);
        Script& s = *made;
        s.id = id;
        s.pluginPath = label;
        s.panelPath = panelPath;
        s.name = "script " + std::to_string(id) + " (" + std::filesystem::path(label).filename().string() + ")";
        s.library = std::move(library);
        s.channel.reset(new ScriptChannel(*this, id));
        s.panels.reset(new PanelModel(panelsDir));
        s.bridge.reset(new PanelBridge(*this, id));
        s.panels->addObserver(*s.bridge);
        s.panels->setWarningSink([this, id](const std::string& message) { report(id, message); });
        s.alive = true;
        scripts[static_cast<size_t>(id) - 1] = std::move(made);

        scriptEvent(id, "loaded " + label);
        velk_client_callback* object = nullptr;
        // A failed script stays listed, dead: its host object must outlive
        // whatever the plug-in may have kept of it.
        try {
            callInto(s, [&] { object = entry(s.channel.get(), panelPath.c_str()); });
        } catch (...) {
            forgetScript(s);
            s.library.reset();
            throw;
        }
        if (object == nullptr) {
            forgetScript(s);
            s.library.reset();
            scriptEvent(id, "load failed: the export returned null");
            throw HostError(label + ": load_velk_client_script returned null");
        }
        s.object = object;
        deliver();
        return id;
    }

    // The command channel.
    const char* command(ScriptId id, const char* text, int32_t mode) noexcept;
    const char* carryOut(Script& s, std::string_view text);
    const char* takeBack(Script& s, const char* pointer);
    const char* reply(Script& s, std::string_view query, const std::string& text) {
        return ledger.give(s.id, callNumber, std::string(query), text);
    }
};

}  // namespace panelhost

#endif
