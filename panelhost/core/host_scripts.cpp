// The Host's work with its scripts: loading and forgetting them, each call
// into one, the slots and registrations the calls change, and the queue of
// what they caused, delivered once no call runs. The Host's own calls
// (host.cpp) and the command channel (host_channel.cpp) build on these.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>

#include "panelhost/core/facility_environment.h"
#include "panelhost/core/host_command.h"
#include "panelhost/core/host_impl.h"
#include "panelhost/core/text_assign.h"

namespace panelhost {

namespace hostdetail {

bool validSlot(int32_t slot) { return slot >= kFirstSlot && slot <= kLastSlot; }
bool validDevice(int32_t device) { return device >= 1; }

std::string slotRangeText() { return std::to_string(kFirstSlot) + " to " + std::to_string(kLastSlot); }

int64_t saturatingAdd(int64_t a, int64_t b) {
    if (b > 0 && a > std::numeric_limits<int64_t>::max() - b) return std::numeric_limits<int64_t>::max();
    return a + b;
}

}  // namespace hostdetail

using Impl = Host::Impl;

void Impl::PanelBridge::onPropertyChanged(const std::string& panel, const std::string& control,
                                          const std::string& property, const std::string& value) {
    if (impl_.observers.empty()) return;
    impl_.observers.notify([&](HostObserver& o) { o.onPanelChanged(id_, panel, control, property, value); });
}

void Impl::PanelBridge::onPanelShown(const std::string& panel, const std::string& file) {
    impl_.scriptEvent(id_, "panel " + panel + " shows " + file);
}

std::pair<size_t, size_t> Impl::Device::rangesOf(ScriptId id) const {
    const auto begin = std::lower_bound(registrations.begin(), registrations.end(), id,
                                        [](const Registration& r, ScriptId s) { return r.script < s; });
    auto end = begin;
    while (end != registrations.end() && end->script == id) ++end;
    return {static_cast<size_t>(begin - registrations.begin()), static_cast<size_t>(end - registrations.begin())};
}

void Impl::Device::dropRanges(ScriptId id) {
    const auto ranges = rangesOf(id);
    registrations.erase(registrations.begin() + static_cast<std::ptrdiff_t>(ranges.first),
                        registrations.begin() + static_cast<std::ptrdiff_t>(ranges.second));
}

// The index's key for a device number: never 0, as the index needs.
static uint64_t deviceKey(int32_t number) { return uint64_t{static_cast<uint32_t>(number)} + 1; }

Impl::Device& Impl::device(int32_t number) {
    if (Device* known = findDevice(number)) return *known;
    devices.emplace_back(new Device);
    deviceIndex.add(deviceKey(number), static_cast<uint32_t>(devices.size() - 1));
    lastDeviceNumber = number;
    lastDevice = devices.back().get();
    return *lastDevice;
}

const Impl::Device* Impl::findDevice(int32_t number) const {
    if (lastDevice != nullptr && lastDeviceNumber == number) return lastDevice;
    const uint32_t* place = deviceIndex.find(deviceKey(number));
    if (place == nullptr) return nullptr;
    lastDeviceNumber = number;
    lastDevice = devices[*place].get();
    return lastDevice;
}

Impl::Device* Impl::findDevice(int32_t number) {
    return const_cast<Device*>(static_cast<const Impl*>(this)->findDevice(number));
}

Impl::Script* Impl::findScript(ScriptId id) {
    if (id < 1 || static_cast<size_t>(id) > scripts.size()) return nullptr;
    return scripts[static_cast<size_t>(id) - 1].get();
}

const Impl::Script* Impl::findScript(ScriptId id) const { return const_cast<Impl*>(this)->findScript(id); }

Impl::Script* Impl::aliveOrNull(ScriptId id) {
    Script* s = findScript(id);
    return s != nullptr && s->alive ? s : nullptr;
}

Impl::Script& Impl::script(ScriptId id) {
    Script* s = findScript(id);
    if (s == nullptr) throw HostError("no script " + std::to_string(id) + " was loaded");
    return *s;
}

const Impl::Script& Impl::script(ScriptId id) const { return const_cast<Impl*>(this)->script(id); }

Impl::Script& Impl::aliveScript(ScriptId id) {
    Script& s = script(id);
    if (!s.alive) throw HostError(s.name + " was destroyed");
    return s;
}

std::string Impl::nameOf(ScriptId id) const {
    if (const Script* s = findScript(id)) return s->name;
    return id == kNoScript ? std::string("host") : "script " + std::to_string(id);
}

void Impl::report(ScriptId id, const std::string& message) {
    const std::string text = nameOf(id) + ": " + message;
    observers.notify([&](HostObserver& o) { o.onHostError(id, text); });
}

void Impl::scriptEvent(ScriptId id, const std::string& what) {
    observers.notify([&](HostObserver& o) { o.onScriptEvent(id, what); });
}

void Impl::refuseReentry(const char* what) const {
    if (inCall != kNoScript) {
        throw HostError(std::string(what) + " while " + nameOf(inCall) + " is in a call: scripts are never re-entered");
    }
}

void Impl::followClock() {
    if (localTime) localTime->follow(clock.nowMs());
}

Impl::ScriptCall::ScriptCall(Impl& impl, Script& s) : impl_(impl), script_(s) {
    impl.refuseReentry("a call into a script");
    impl.followClock();
    number_ = ++impl.callNumber;
    impl.inCall = s.id;
}

// Also when the call throws: the script is out of it either way.
Impl::ScriptCall::~ScriptCall() { impl_.inCall = kNoScript; }

void Impl::ScriptCall::finished() {
    impl_.inCall = kNoScript;
    if (impl_.ledger.outstanding() == 0) return;
    for (const std::string& query : impl_.ledger.notHandedBack(script_.id, number_)) {
        impl_.report(script_.id,
                     "the reply to " + quotedForMessage(query) + " was not handed back by the end of the call");
    }
}

const char* Impl::notify(Script& s, void* data, int32_t kind) {
    // An observer told of this delivery may have destroyed the script.
    if (!s.alive || s.object == nullptr) return nullptr;
    ScriptCall call(*this, s);
    const char* result = s.object->notify(data, kind);
    call.finished();
    return result;
}

void Impl::deliver() {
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

void Impl::deliverRevertive(const Pending& r) {
    Script* found = aliveOrNull(r.script);
    if (found == nullptr) return;
    // A registration withdrawn meanwhile silences what was queued for it.
    // (It was registered when queued: unless some registration changed since, it still is.)
    if (r.needsRegistration && r.registrationsAt != registrationChanges && !registered(r.script, r.device, r.slot)) {
        return;
    }
    Script& s = *found;
    observers.notify([&](HostObserver& o) { o.onRevertive(s.id, r.device, r.slot, r.value); });
    // The value follows the record directly; 8-byte words keep it aligned.
    const size_t bytes = sizeof(velk_revertive_record) + r.value.size() + 1;
    const size_t words = (bytes + sizeof(uint64_t) - 1) / sizeof(uint64_t);
    if (revertiveBuffer.size() < words) revertiveBuffer.resize(words);
    auto* record = reinterpret_cast<velk_revertive_record*>(revertiveBuffer.data());
    record->device = r.device;
    record->reserved1 = 0;
    record->index = r.slot;
    record->reserved3 = 0;
    std::memcpy(reinterpret_cast<char*>(revertiveBuffer.data()) + sizeof(velk_revertive_record), r.value.c_str(),
                r.value.size() + 1);
    notify(s, record, VELK_NOTIFY_REVERTIVE);
}

void Impl::deliverTick(Script& s, int32_t timerId) {
    observers.notify([&](HostObserver& o) { o.onTimerTick(s.id, timerId); });
    notify(s, reinterpret_cast<void*>(static_cast<intptr_t>(timerId)), VELK_NOTIFY_TIMER);
}

// ET without a period: a tick of an armed, running timer was already on its way.
void Impl::stopTimer(ScriptId id, int32_t timerId) {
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

bool Impl::registered(ScriptId id, int32_t device, int32_t slot) const {
    const Device* d = findDevice(device);
    if (d == nullptr) return false;
    const std::vector<Registration>& all = d->registrations;
    const auto ranges = d->rangesOf(id);
    for (size_t i = ranges.first; i < ranges.second; ++i) {
        if (slot >= all[i].first && slot <= all[i].last) return true;
    }
    return false;
}

void Impl::addRange(Script& s, Device& d, const Registration& range) {
    const auto at = d.registrations.begin() + static_cast<std::ptrdiff_t>(d.rangesOf(s.id).second);
    d.registrations.insert(at, range);
    if (std::find(s.registeredWith.begin(), s.registeredWith.end(), &d) == s.registeredWith.end()) {
        s.registeredWith.push_back(&d);
    }
    ++registrationChanges;
}

void Impl::queueRevertive(ScriptId script, int32_t device, int32_t slot, std::string_view value,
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

// Stores a value and queues its revertive for every registered script, in
// the order of their ids. The observers are told `value` itself (the stored
// copy may move if one of them sets another slot of the device).
void Impl::setSlot(int32_t device, int32_t slot, const std::string& value) {
    Device& d = this->device(device);
    assignText(d.slots.at(slot), value);
    ScriptId queued = kNoScript;
    for (const Registration& r : d.registrations) {
        if (r.script == queued || slot < r.first || slot > r.last) continue;
        queued = r.script;
        queueRevertive(r.script, device, slot, value, true);
    }
    observers.notify([&](HostObserver& o) { o.onSlotChanged(device, slot, value); });
}

// A write whose turn has come: to the driver in control now, else into the
// internal device, which echoes it.
void Impl::carryOutWrite(int32_t device, int32_t slot, const std::string& value, bool flag) {
    Device& d = this->device(device);
    if (d.driver != nullptr) {
        d.driver->onWrite(host, device, slot, value, flag);
    } else {
        setSlot(device, slot, value);
    }
}

// "" for one never set; valid until the slot is next set.
const std::string& Impl::slotValue(int32_t device, int32_t slot) const {
    static const std::string never;
    const Device* d = findDevice(device);
    if (d == nullptr) return never;
    const std::string* value = d->slots.find(slot);
    return value == nullptr ? never : *value;
}

void Impl::forgetScript(Script& s) {
    s.alive = false;
    schedule.stopTimers(s.id);
    lateTicks.erase(lateTicks.lower_bound({s.id, std::numeric_limits<int32_t>::min()}),
                    lateTicks.upper_bound({s.id, std::numeric_limits<int32_t>::max()}));
    for (Device* d : s.registeredWith) d->dropRanges(s.id);
    s.registeredWith.clear();
    ++registrationChanges;
    pending.removeIf([&](const Pending& p) { return p.kind != Pending::driverWrite && p.script == s.id; });
    ledger.dropScript(s.id);
}

ScriptId Impl::load(std::unique_ptr<PluginLibrary> library, velk_load_client_script_fn entry,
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
        ScriptCall call(*this, s);
        object = entry(s.channel.get(), panelPath.c_str());
        call.finished();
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

}  // namespace panelhost
