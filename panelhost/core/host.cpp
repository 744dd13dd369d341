#include "panelhost/core/host.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <filesystem>
#include <limits>
#include <map>
#include <utility>

#include "panelhost/core/event_schedule.h"
#include "panelhost/core/facility_environment.h"
#include "panelhost/core/host_command.h"
#include "panelhost/core/instance_table.h"
#include "panelhost/core/local_time_follower.h"
#include "panelhost/core/message_record.h"
#include "panelhost/core/plugin_library.h"
#include "panelhost/core/reply_ledger.h"

namespace panelhost {

namespace fs = std::filesystem;

namespace {

// More than this many deliveries in one go means a loop without end.
constexpr size_t kMostDeliveriesInARow = 1000000;
// More than this many events at one virtual moment: tasks scheduling each other at once without end.
constexpr size_t kMostEventsAtOneMoment = 1000000;

// What every PS that found its file gets: not null, never to be handed back.
const char panelShownReply[] = "shown";

bool validSlot(int32_t slot) { return slot >= kFirstSlot && slot <= kLastSlot; }
bool validDevice(int32_t device) { return device >= 1; }

std::string slotRangeText() { return std::to_string(kFirstSlot) + " to " + std::to_string(kLastSlot); }

int64_t saturatingAdd(int64_t a, int64_t b) {
    if (b > 0 && a > std::numeric_limits<int64_t>::max() - b) return std::numeric_limits<int64_t>::max();
    return a + b;
}

}  // namespace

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
        ScriptId id = kNoScript;
        std::string pluginPath;
        std::string panelPath;
        std::string name;  // "script 1 (deckcue.so)"
        std::unique_ptr<PluginLibrary> library;
        std::unique_ptr<ScriptChannel> channel;
        velk_client_callback* object = nullptr;
        bool alive = false;
        std::unique_ptr<PanelModel> panels;
        std::unique_ptr<PanelBridge> bridge;
        std::map<std::string, std::string> states;
    };

    struct Device {
        std::map<int32_t, std::string> slots;
        SlotDriver* driver = nullptr;
        // Each script's registered ranges (first, last), in the order made.
        std::map<ScriptId, std::vector<std::pair<int32_t, int32_t>>> registrations;
    };

    // Something a call caused, waiting until no call is running.
    struct Pending {
        enum Kind { revertive, driverWrite } kind = revertive;
        ScriptId script = kNoScript;  // revertive: to whom
        int32_t device = 0;
        int32_t slot = 0;
        std::string value;
        bool flag = false;              // driverWrite: the IW flag
        bool needsRegistration = true;  // revertive of a change, not of a poll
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

    std::vector<HostObserver*> observers;
    std::map<ScriptId, std::unique_ptr<Script>> scripts;
    ScriptId lastId = kNoScript;
    std::map<int32_t, Device> devices;
    std::deque<Pending> pending;
    EventSchedule schedule;
    ReplyLedger ledger;

    ScriptId inCall = kNoScript;  // the script whose call is running
    uint64_t callNumber = 0;      // counts calls into scripts
    bool delivering = false;
    bool running = false;  // inside runFor / runDue
    std::vector<uint64_t> revertiveBuffer;

    template <typename F>
    void forEachObserver(F&& f) {
        // By index: an observer may add or remove observers.
        for (size_t i = 0; i < observers.size(); ++i) f(*observers[i]);
    }

    std::string nameOf(ScriptId id) const {
        const auto found = scripts.find(id);
        if (found != scripts.end()) return found->second->name;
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
        const auto found = scripts.find(id);
        if (found == scripts.end()) throw HostError("no script " + std::to_string(id) + " was loaded");
        return *found->second;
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
        for (const std::string& query : ledger.notHandedBack(s.id, number)) {
            report(s.id, "the reply to " + quotedForMessage(query) + " was not handed back by the end of the call");
        }
    }

    const char* notify(Script& s, void* data, int32_t kind) {
        const char* result = nullptr;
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
            if (++delivered > kMostDeliveriesInARow) {
                // Scripts and drivers answering each other for ever: end it rather than hang.
                report(kNoScript, std::to_string(pending.size()) + " deliveries dropped after " +
                                      std::to_string(kMostDeliveriesInARow) +
                                      " in a row without time passing (scripts and drivers answering each other "
                                      "without end?)");
                pending.clear();
                break;
            }
            Pending next = std::move(pending.front());
            pending.pop_front();
            if (next.kind == Pending::driverWrite) {
                carryOutWrite(next.device, next.slot, next.value, next.flag);
            } else {
                deliverRevertive(next);
            }
        }
    }

    void deliverRevertive(const Pending& r) {
        const auto found = scripts.find(r.script);
        if (found == scripts.end() || !found->second->alive) return;
        // A registration withdrawn meanwhile silences what was queued for it.
        if (r.needsRegistration && !registered(r.script, r.device, r.slot)) return;
        Script& s = *found->second;
        forEachObserver([&](HostObserver& o) { o.onRevertive(s.id, r.device, r.slot, r.value); });
        // The value follows the record directly; 8-byte words keep it aligned.
        const size_t bytes = sizeof(velk_revertive_record) + r.value.size() + 1;
        revertiveBuffer.assign((bytes + sizeof(uint64_t) - 1) / sizeof(uint64_t), 0);
        auto* record = reinterpret_cast<velk_revertive_record*>(revertiveBuffer.data());
        record->device = r.device;
        record->index = r.slot;
        std::memcpy(reinterpret_cast<char*>(revertiveBuffer.data()) + sizeof(velk_revertive_record),
                    r.value.c_str(), r.value.size() + 1);
        notify(s, record, VELK_NOTIFY_REVERTIVE);
    }

    bool registered(ScriptId id, int32_t device, int32_t slot) const {
        const auto d = devices.find(device);
        if (d == devices.end()) return false;
        const auto ranges = d->second.registrations.find(id);
        if (ranges == d->second.registrations.end()) return false;
        for (const auto& range : ranges->second) {
            if (slot >= range.first && slot <= range.second) return true;
        }
        return false;
    }

    // Stores a value and queues its revertive for every registered script.
    void setSlot(int32_t device, int32_t slot, const std::string& value) {
        Device& d = devices[device];
        d.slots[slot] = value;
        forEachObserver([&](HostObserver& o) { o.onSlotChanged(device, slot, value); });
        for (const auto& registration : d.registrations) {
            if (!registered(registration.first, device, slot)) continue;
            Pending r;
            r.script = registration.first;
            r.device = device;
            r.slot = slot;
            r.value = value;
            pending.push_back(std::move(r));
        }
    }

    // A write whose turn has come: to the driver in control now, else into
    // the internal device, which echoes it.
    void carryOutWrite(int32_t device, int32_t slot, const std::string& value, bool flag) {
        Device& d = devices[device];
        if (d.driver != nullptr) {
            d.driver->onWrite(host, device, slot, value, flag);
        } else {
            setSlot(device, slot, value);
        }
    }

    std::string slotValue(int32_t device, int32_t slot) const {
        const auto d = devices.find(device);
        if (d == devices.end()) return std::string();
        const auto value = d->second.slots.find(slot);
        return value == d->second.slots.end() ? std::string() : value->second;
    }

    void forgetScript(Script& s) {
        s.alive = false;
        schedule.stopTimers(s.id);
        for (auto& d : devices) d.second.registrations.erase(s.id);
        pending.erase(std::remove_if(pending.begin(), pending.end(),
                                     [&](const Pending& p) { return p.kind == Pending::revertive && p.script == s.id; }),
                      pending.end());
        ledger.dropScript(s.id);
    }

    ScriptId load(std::unique_ptr<PluginLibrary> library, velk_load_client_script_fn entry,
                  const std::string& label, const std::string& panelPath) {
        refuseReentry("loading a script");
        setFacilityEnvironment(settings.facilityDir);
        const ScriptId id = ++lastId;
        std::unique_ptr<Script> made(new Script);
        Script& s = *made;
        s.id = id;
        s.pluginPath = label;
        s.panelPath = panelPath;
        s.name = "script " + std::to_string(id) + " (" + fs::path(label).filename().string() + ")";
        s.library = std::move(library);
        s.channel.reset(new ScriptChannel(*this, id));
        s.panels.reset(new PanelModel(panelsDir));
        s.bridge.reset(new PanelBridge(*this, id));
        s.panels->addObserver(*s.bridge);
        s.panels->setWarningSink([this, id](const std::string& message) { report(id, message); });
        s.alive = true;
        scripts[id] = std::move(made);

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
    const char* carryOut(Script& s, const std::string& text);
    const char* takeBack(Script& s, const char* pointer);
    const char* reply(Script& s, const std::string& query, const std::string& text) {
        return ledger.give(s.id, callNumber, query, text);
    }
};

const char* ScriptChannel::hostCommand(const char* text, int32_t mode) { return impl_.command(id_, text, mode); }

const char* Host::Impl::command(ScriptId id, const char* text, int32_t mode) noexcept {
    // Nothing may unwind into the plug-in: whatever goes wrong here is reported.
    try {
        const std::string shown = mode == VELK_HOST_RELEASE ? std::string() : text != nullptr ? text : "";
        const auto found = scripts.find(id);
        Script* s = found == scripts.end() ? nullptr : found->second.get();
        if (mode != VELK_HOST_RELEASE) {
            forEachObserver([&](HostObserver& o) { o.onCommand(id, shown, mode); });
        }
        if (s == nullptr || inCall != id) {
            report(id, std::string(mode == VELK_HOST_RELEASE ? "a hand-back" : "the command " + quotedForMessage(shown)) +
                           " arrived while the host was not in a call to this script; ignored");
            return nullptr;
        }
        if (mode == VELK_HOST_RELEASE) return takeBack(*s, text);
        if (mode != VELK_HOST_SEND) {
            report(id, "hostCommand with the unknown mode " + std::to_string(mode) + " for " +
                           quotedForMessage(shown) + "; ignored");
            return nullptr;
        }
        if (text == nullptr) {
            report(id, "hostCommand with a null text; ignored");
            return nullptr;
        }
        return carryOut(*s, shown);
    } catch (const std::exception& failure) {
        report(id, std::string("the host failed to carry out a command: ") + failure.what());
    } catch (...) {
        report(id, "the host failed to carry out a command");
    }
    return nullptr;
}

const char* Host::Impl::takeBack(Script& s, const char* pointer) {
    if (pointer == panelShownReply) {
        forEachObserver([&](HostObserver& o) { o.onCommand(s.id, std::string(), VELK_HOST_RELEASE); });
        report(s.id, "handed back the reply to a PS command; only the replies to TG, SD and XI are handed back");
        return nullptr;
    }
    const ReplyLedger::HandBack result = ledger.takeBack(s.id, pointer);
    forEachObserver([&](HostObserver& o) { o.onCommand(s.id, result.text, VELK_HOST_RELEASE); });
    switch (result.outcome) {
        case ReplyLedger::Outcome::settled:
            break;
        case ReplyLedger::Outcome::twice:
            report(s.id, "the reply to " + quotedForMessage(result.query) + " was handed back twice");
            break;
        case ReplyLedger::Outcome::otherScript:
            report(s.id, "handed back the reply to " + quotedForMessage(result.query) + ", which was given to " +
                             nameOf(result.owner));
            break;
        case ReplyLedger::Outcome::neverGiven:
            report(s.id, "handed back a pointer the host never gave out");
            break;
        case ReplyLedger::Outcome::null:
            report(s.id, "handed back a null pointer");
            break;
    }
    return nullptr;
}

namespace {

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        if (!text.empty()) text += ",";
        text += name;
    }
    return text;
}

}  // namespace

const char* Host::Impl::carryOut(Script& s, const std::string& text) {
    const ParsedCommand parsed = parseHostCommand(text);
    if (!parsed.command) {
        report(s.id, (parsed.error.rfind("unknown", 0) == 0 ? "unknown host command " : "malformed host command ") +
                         quotedForMessage(text) + " (" + parsed.error + "); nothing changed");
        return nullptr;
    }
    const auto refuse = [&](const std::string& why) -> const char* {
        report(s.id, "malformed host command " + quotedForMessage(text) + " (" + why + "); nothing changed");
        return nullptr;
    };
    const auto checkRange = [&](int32_t device, int32_t first, int32_t last) -> std::string {
        if (!validDevice(device)) return "device " + std::to_string(device) + " is no infodriver (devices are 1 and up)";
        if (!validSlot(first) || !validSlot(last)) return "slots are " + slotRangeText();
        if (first > last) return "the first slot is after the last";
        return std::string();
    };

    const HostCommand& command = *parsed.command;
    if (const auto* c = std::get_if<InfoRegisterCommand>(&command)) {
        const std::string problem = checkRange(c->device, c->first, c->last);
        if (!problem.empty()) return refuse(problem);
        auto& ranges = devices[c->device].registrations[s.id];
        if (!c->add) ranges.clear();
        ranges.emplace_back(c->first, c->last);
        return nullptr;
    }
    if (const auto* c = std::get_if<InfoPollCommand>(&command)) {
        const std::string problem = checkRange(c->device, c->first, c->last);
        if (!problem.empty()) return refuse(problem);
        // Every slot has a value, "" until set: a poll answers each of them.
        for (int32_t slot = c->first;; ++slot) {
            Pending r;
            r.script = s.id;
            r.device = c->device;
            r.slot = slot;
            r.value = slotValue(c->device, slot);
            r.needsRegistration = false;
            pending.push_back(std::move(r));
            if (slot == c->last) break;
        }
        return nullptr;
    }
    if (const auto* c = std::get_if<InfoUnregisterCommand>(&command)) {
        if (!validDevice(c->device)) return refuse("device " + std::to_string(c->device) + " is no infodriver");
        const auto d = devices.find(c->device);
        if (d != devices.end()) d->second.registrations.erase(s.id);
        // Revertives of that device stop, also those already waiting.
        pending.erase(std::remove_if(pending.begin(), pending.end(),
                                     [&](const Pending& p) {
                                         return p.kind == Pending::revertive && p.script == s.id &&
                                                p.device == c->device;
                                     }),
                      pending.end());
        return nullptr;
    }
    if (const auto* c = std::get_if<InfoWriteCommand>(&command)) {
        const std::string problem = checkRange(c->device, c->slot, c->slot);
        if (!problem.empty()) return refuse(problem);
        if (devices[c->device].driver != nullptr) {
            Pending w;
            w.kind = Pending::driverWrite;
            w.device = c->device;
            w.slot = c->slot;
            w.value = c->value;
            w.flag = c->flag;
            pending.push_back(std::move(w));
        } else {
            setSlot(c->device, c->slot, c->value);
        }
        return nullptr;
    }
    if (const auto* c = std::get_if<TimerCommand>(&command)) {
        if (c->period && *c->period > 0) {
            schedule.startTimer(s.id, c->id, *c->period, clock.nowMs());
        } else {
            schedule.stopTimer(s.id, c->id);
        }
        return nullptr;
    }
    if (const auto* c = std::get_if<TextPutCommand>(&command)) {
        s.panels->setProperty(c->panel, c->control, c->property, c->value);
        return nullptr;
    }
    if (const auto* c = std::get_if<TextGetCommand>(&command)) {
        if (c->property == "all") {
            const auto all = s.panels->properties(c->panel, c->control);
            const auto names = s.panels->controls(c->panel);
            if (std::find(names.begin(), names.end(), c->control) == names.end()) return nullptr;
            std::vector<std::string> pairs;
            for (const auto& p : all) pairs.push_back(p.first + "=" + p.second);
            return reply(s, text, joined(pairs));
        }
        const auto value = s.panels->property(c->panel, c->control, c->property);
        if (!value) return nullptr;
        return reply(s, text, c->property + "=" + *value);
    }
    if (const auto* c = std::get_if<PanelShowCommand>(&command)) {
        if (s.panels->show(c->panel, c->file)) return panelShownReply;
        report(s.id, "panel file " + quotedForMessage(c->file) + " not found in " + panelsDir + " (PS answered null)");
        return nullptr;
    }
    if (const auto* c = std::get_if<StateSetCommand>(&command)) {
        s.states[c->panel] = c->state;
        forEachObserver([&](HostObserver& o) { o.onStateReported(s.id, c->panel, c->state); });
        return nullptr;
    }
    if (const auto* c = std::get_if<InstanceLookupCommand>(&command)) {
        const InstanceAnswer answer = instances->lookup(c->name);
        if (!answer.problem.empty()) report(s.id, answer.problem + " (SD answered null)");
        if (!answer.reply) return nullptr;
        return reply(s, text, *answer.reply);
    }
    if (const auto* c = std::get_if<ControlListCommand>(&command)) {
        const std::vector<std::string> names = s.panels->matching(c->panel, c->pattern);
        if (names.empty()) return nullptr;
        return reply(s, text, joined(names));
    }
    // AS: the script is going; its destructor call is what ends it.
    return nullptr;
}

Host::Host(Clock& clock, HostSettings settings) : impl_(new Impl(*this, clock, std::move(settings))) {
    Impl& impl = *impl_;
    std::error_code error;
    if (impl.settings.facilityDir.empty()) throw HostError("no facility folder given");
    fs::path dir = fs::absolute(fs::path(impl.settings.facilityDir), error).lexically_normal();
    if (!dir.has_filename()) dir = dir.parent_path();  // a trailing separator
    if (error || !fs::is_directory(dir, error)) {
        throw HostError("the facility folder " + impl.settings.facilityDir + " does not exist");
    }
    impl.settings.facilityDir = dir.string();
    impl.panelsDir = (dir / "panels").string();
    impl.instances.reset(new InstanceTable((dir / "config" / "instances.xml").string()));
    fs::create_directories(dir / "logs", error);  // the plug-in's log lands there
    impl.virtualClock = dynamic_cast<VirtualClock*>(&clock);
    if (impl.virtualClock != nullptr && impl.settings.keepLocalTimeInStep) {
        impl.localTime.reset(new LocalTimeFollower(impl.settings, clock.nowMs()));
    }
}

Host::~Host() {
    Impl& impl = *impl_;
    for (auto& entry : impl.scripts) {
        if (!entry.second->alive) continue;
        try {
            destroyScript(entry.first);
        } catch (...) {
            // A destructor must not throw; what went wrong was reported to the observers.
        }
    }
}

const HostSettings& Host::settings() const { return impl_->settings; }

void Host::addObserver(HostObserver& observer) {
    auto& list = impl_->observers;
    if (std::find(list.begin(), list.end(), &observer) == list.end()) list.push_back(&observer);
}

void Host::removeObserver(HostObserver& observer) {
    auto& list = impl_->observers;
    list.erase(std::remove(list.begin(), list.end(), &observer), list.end());
}

ScriptId Host::loadScript(const std::string& pluginPath, const std::string& panelPath) {
    impl_->refuseReentry("loadScript");
    std::unique_ptr<PluginLibrary> library(new PluginLibrary(pluginPath));
    const velk_load_client_script_fn entry = library->entryPoint();
    return impl_->load(std::move(library), entry, pluginPath, panelPath);
}

ScriptId Host::loadScriptFrom(velk_load_client_script_fn entry, const std::string& label,
                              const std::string& panelPath) {
    if (entry == nullptr) throw HostError(label + ": no load_velk_client_script given");
    return impl_->load(nullptr, entry, label, panelPath);
}

void Host::destroyScript(ScriptId id) {
    Impl& impl = *impl_;
    Impl::Script& s = impl.aliveScript(id);
    impl.refuseReentry("destroyScript");
    velk_client_callback* object = s.object;
    s.object = nullptr;
    try {
        impl.callInto(s, [&] { delete object; });
    } catch (...) {
        impl.forgetScript(s);
        s.library.reset();
        throw;
    }
    impl.forgetScript(s);
    impl.scriptEvent(id, "destroyed");
    // What the teardown wrote reaches drivers and other scripts.
    impl.deliver();
    s.library.reset();
}

std::string Host::sendParentMessage(ScriptId id, const std::string& text) {
    Impl& impl = *impl_;
    Impl::Script& s = impl.aliveScript(id);
    impl.scriptEvent(id, "parent message " + quotedForMessage(text));
    std::vector<char> message(text.begin(), text.end());
    message.push_back('\0');
    const char* reply = impl.notify(s, message.data(), VELK_NOTIFY_PARENT_MESSAGE);
    std::string result;
    if (reply != nullptr) {
        result = reply;
        impl.notify(s, const_cast<char*>(reply), VELK_NOTIFY_RELEASE);
        impl.scriptEvent(id, "replied " + quotedForMessage(result));
    }
    impl.deliver();
    return result;
}

void Host::pressButton(ScriptId id, const std::string& eventId, const std::string& text) {
    Impl& impl = *impl_;
    Impl::Script& s = impl.aliveScript(id);
    impl.scriptEvent(id, "button " + quotedForMessage(eventId) + " " + quotedForMessage(text));
    const MessageRecord message(text);
    velk_button_record record{};
    record.id = eventId.c_str();
    record.message = &message.record();
    impl.notify(s, &record, VELK_NOTIFY_BUTTON);
    impl.deliver();
}

std::vector<ScriptId> Host::scripts() const {
    std::vector<ScriptId> alive;
    for (const auto& entry : impl_->scripts) {
        if (entry.second->alive) alive.push_back(entry.first);
    }
    return alive;
}

bool Host::isAlive(ScriptId id) const {
    const auto found = impl_->scripts.find(id);
    return found != impl_->scripts.end() && found->second->alive;
}

namespace {

void checkDevice(int32_t device) {
    if (!validDevice(device)) throw HostError("device " + std::to_string(device) + " is no infodriver (1 and up)");
}

void checkSlot(int32_t device, int32_t slot) {
    checkDevice(device);
    if (!validSlot(slot)) {
        throw HostError("slot " + std::to_string(slot) + " of device " + std::to_string(device) +
                        " does not exist (slots are " + slotRangeText() + ")");
    }
}

}  // namespace

void Host::attachDriver(int32_t device, SlotDriver& driver) {
    checkDevice(device);
    impl_->devices[device].driver = &driver;
}

void Host::detachDriver(int32_t device) {
    checkDevice(device);
    impl_->devices[device].driver = nullptr;
}

bool Host::hasDriver(int32_t device) const {
    const auto d = impl_->devices.find(device);
    return d != impl_->devices.end() && d->second.driver != nullptr;
}

void Host::publish(int32_t device, int32_t slot, const std::string& value) {
    checkSlot(device, slot);
    impl_->setSlot(device, slot, value);
    impl_->deliver();
}

std::string Host::slotValue(int32_t device, int32_t slot) const {
    checkSlot(device, slot);
    return impl_->slotValue(device, slot);
}

bool Host::isRegistered(ScriptId id, int32_t device, int32_t slot) const {
    return impl_->registered(id, device, slot);
}

Clock& Host::clock() { return impl_->clock; }

Host::TaskId Host::scheduleAfter(int64_t delayMs, std::function<void()> task) {
    if (!task) throw HostError("scheduleAfter without a task");
    return impl_->schedule.addTask(saturatingAdd(impl_->clock.nowMs(), std::max<int64_t>(delayMs, 0)),
                                   std::move(task));
}

void Host::cancel(TaskId task) { impl_->schedule.cancelTask(task); }

std::optional<int64_t> Host::nextDueMs() const { return impl_->schedule.nextDue(); }

namespace {

void fire(Host::Impl& impl, EventSchedule::Event& event) {
    if (event.isTimer) {
        const auto found = impl.scripts.find(event.script);
        if (found == impl.scripts.end() || !found->second->alive) return;
        Host::Impl::Script& s = *found->second;
        impl.forEachObserver([&](HostObserver& o) { o.onTimerTick(s.id, event.timerId); });
        impl.notify(s, reinterpret_cast<void*>(static_cast<intptr_t>(event.timerId)), VELK_NOTIFY_TIMER);
    } else {
        impl.followClock();
        event.task();
    }
    impl.deliver();
}

struct RunGuard {
    explicit RunGuard(Host::Impl& impl) : impl(impl) {
        impl.refuseReentry("running the event loop");
        if (impl.running) throw HostError("the event loop is already running (runFor or runDue called from a task)");
        impl.running = true;
    }
    ~RunGuard() { impl.running = false; }
    Host::Impl& impl;
};

}  // namespace

void Host::runDue() {
    Impl& impl = *impl_;
    RunGuard guard(impl);
    impl.deliver();
    const int64_t now = impl.clock.nowMs();
    // Only what was due by now and scheduled before this round: a task that
    // schedules another at once leaves it for the next round.
    const uint64_t mark = impl.schedule.mark();
    while (auto event = impl.schedule.takeDue(now, now, mark)) fire(impl, *event);
    impl.followClock();
}

void Host::runFor(int64_t ms) {
    Impl& impl = *impl_;
    if (impl.virtualClock == nullptr) throw HostError("runFor needs a virtual clock; use runDue with a real one");
    if (ms < 0) throw HostError("runFor cannot go back in time (" + std::to_string(ms) + " ms)");
    RunGuard guard(impl);
    impl.deliver();
    const int64_t end = saturatingAdd(impl.clock.nowMs(), ms);
    int64_t moment = impl.clock.nowMs();
    size_t atThisMoment = 0;
    for (;;) {
        const std::optional<int64_t> due = impl.schedule.nextDue();
        if (!due || *due > end) break;
        atThisMoment = *due == moment ? atThisMoment + 1 : 1;
        moment = *due;
        if (atThisMoment > kMostEventsAtOneMoment) {
            throw HostError("more than " + std::to_string(kMostEventsAtOneMoment) + " events at " +
                            std::to_string(moment) + " ms: tasks keep scheduling each other at once");
        }
        impl.virtualClock->advanceTo(*due);
        auto event = impl.schedule.takeDue(*due, impl.clock.nowMs());
        if (!event) break;
        fire(impl, *event);
    }
    impl.virtualClock->advanceTo(end);
    impl.followClock();
}

bool Host::timerRunning(ScriptId id, int32_t timerId) const { return impl_->schedule.timerRunning(id, timerId); }

std::optional<int64_t> Host::timerPeriod(ScriptId id, int32_t timerId) const {
    return impl_->schedule.timerPeriod(id, timerId);
}

PanelModel& Host::panels(ScriptId id) { return *impl_->script(id).panels; }

const PanelModel& Host::panels(ScriptId id) const { return *impl_->script(id).panels; }

PanelModel& Host::panels() { return panels(1); }

std::optional<std::string> Host::reportedState(ScriptId id, const std::string& panel) const {
    const auto& states = impl_->script(id).states;
    const auto found = states.find(panel);
    if (found == states.end()) return std::nullopt;
    return found->second;
}

std::optional<std::string> Host::instanceAnswer(const std::string& name) const {
    return impl_->instances->lookup(name).reply;
}

}  // namespace panelhost
