// The Host's own calls, as its users make them: the facility folder it
// works in, scripts loaded and destroyed, messages and buttons, slots and
// drivers, time and the event loop. What they do with the scripts is in
// host_scripts.cpp.
#include "panelhost/core/host.h"

#include <algorithm>
#include <filesystem>

#include "panelhost/core/host_command.h"
#include "panelhost/core/host_impl.h"
#include "panelhost/core/message_record.h"

namespace panelhost {

namespace fs = std::filesystem;
using namespace hostdetail;

// Puts the Host's public calls to work on the shared Impl, which holds scripts, devices, the queue
// and the schedule. Calls that can cause traffic follow one pattern: check the arguments, make the
// script call or change the state, then run impl.deliver() so that what was queued goes out before
// returning. runDue and runFor add a RunGuard and take events one by one, with a delivery after
// each. The constructor must settle the absolute facility folder first, because the panel,
// instance table and log paths are built from it.
Host::Host(Clock& clock, HostSettings settings) : impl_(new Impl(*this, clock, std::move(settings))) {
    Impl& impl = *impl_;
    std::error_code error;
    if (impl.settings.facilityDir.empty()) throw HostError("no facility folder given");
    fs::path dir = fs::absolute(fs::path(impl.settings.facilityDir), error).lexically_normal();
    // "/srv/site/" normalises to a path with an empty file name, so its parent, "/srv/site", is
    // the folder meant.
    if (!dir.has_filename()) dir = dir.parent_path();  // a trailing separator
    // The error left by absolute() is tested first, because is_directory() writes to the same
    // variable.
    if (error || !fs::is_directory(dir, error)) {
        throw HostError("the facility folder " + impl.settings.facilityDir + " does not exist");
    }
    impl.settings.facilityDir = dir.string();
    impl.panelsDir = (dir / "panels").string();
    impl.instances.reset(new InstanceTable((dir / "config" / "instances.xml").string()));
    // With an error code passed in, a folder that cannot be created does not throw and does not
    // stop the construction.
    fs::create_directories(dir / "logs", error);  // the plug-in's log lands there
    // Null for a real clock. runFor() refuses to work on that null, and no LocalTimeFollower is
    // made.
    impl.virtualClock = dynamic_cast<VirtualClock*>(&clock);
    if (impl.virtualClock != nullptr && impl.settings.keepLocalTimeInStep) {
        impl.localTime.reset(new LocalTimeFollower(impl.settings, clock.nowMs()));
    }
}

// Goes by index and reads the size afresh on each round, since destroyScript() runs script and
// driver code. Null entries and scripts destroyed earlier are passed over; one failing teardown
// does not keep the next script from being destroyed.
Host::~Host() {
    Impl& impl = *impl_;
    for (size_t i = 0; i < impl.scripts.size(); ++i) {
        const Impl::Script* s = impl.scripts[i].get();
        if (s == nullptr || !s->alive) continue;
        try {
            destroyScript(s->id);
        } catch (...) {
            // A destructor must not throw; what went wrong was reported to the observers.
        }
    }
}

const HostSettings& Host::settings() const { return impl_->settings; }

void Host::addObserver(HostObserver& observer) { impl_->observers.add(observer); }

void Host::removeObserver(HostObserver& observer) { impl_->observers.remove(observer); }

ScriptId Host::loadScript(const std::string& pluginPath, const std::string& panelPath) {
    // Checked before the library is opened, so a refused call has loaded nothing.
    impl_->refuseReentry("loadScript");
    std::unique_ptr<PluginLibrary> library(new PluginLibrary(pluginPath));
    // Fetched on a line of its own: arguments are initialised in no fixed order, so asking for it
    // beside std::move(library) could find the pointer already emptied.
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
    // Cleared before the delete, so nothing reached from the destructor can find a pointer to an
    // object half gone.
    s.object = nullptr;
    try {
        // The destructor runs as a call to the script, because command() ignores what a script
        // sends while the host is not in a call to it.
        Impl::ScriptCall call(impl, s);
        delete object;
        call.finished();
    } catch (...) {
        impl.forgetScript(s);
        s.library.reset();
        throw;
    }
    impl.forgetScript(s);
    impl.scriptEvent(id, "destroyed");
    // What the teardown wrote reaches drivers and other scripts.
    impl.deliver();
    // Released last: the destructor's code lives in the library, so it must stay loaded until the
    // delete has returned.
    s.library.reset();
}

std::string Host::sendParentMessage(ScriptId id, const std::string& text) {
    Impl& impl = *impl_;
    Impl::Script& s = impl.aliveScript(id);
    impl.scriptEvent(id, "parent message " + quotedForMessage(text));
    // The notification takes a pointer to writable, zero-terminated text, so the script gets a
    // copy and the caller's string stays as it was.
    std::vector<char> message(text.begin(), text.end());
    message.push_back('\0');
    const char* reply = impl.notify(s, message.data(), VELK_NOTIFY_PARENT_MESSAGE);
    std::string result;
    if (reply != nullptr) {
        // Copied before the hand-back, after which the script may free the buffer. A null reply
        // skips both the hand-back and the "replied" event, while an empty one gets both; the
        // caller sees "" either way.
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
    // The record only points at eventId and at the local message, so both must live until notify()
    // has returned.
    record.id = eventId.c_str();
    record.message = &message.record();
    impl.notify(s, &record, VELK_NOTIFY_BUTTON);
    impl.deliver();
}

std::vector<ScriptId> Host::scripts() const {
    std::vector<ScriptId> alive;
    for (const auto& s : impl_->scripts) {
        if (s != nullptr && s->alive) alive.push_back(s->id);
    }
    return alive;
}

bool Host::isAlive(ScriptId id) const {
    return impl_->aliveOrNull(id) != nullptr;
}

namespace {

void checkDevice(int32_t device) {
    if (!validDevice(device)) throw HostError("device " + std::to_string(device) + " is no infodriver (1 and up)");
}

void checkSlot(int32_t device, int32_t slot) {
    // The device is judged first: device 0 with slot 70000 is refused for its device, device 3
    // with slot 70000 for its slot.
    checkDevice(device);
    if (!validSlot(slot)) {
        throw HostError("slot " + std::to_string(slot) + " of device " + std::to_string(device) +
                        " does not exist (slots are " + slotRangeText() + ")");
    }
}

}  // namespace

void Host::attachDriver(int32_t device, SlotDriver& driver) {
    checkDevice(device);
    impl_->device(device).driver = &driver;
}

void Host::detachDriver(int32_t device) {
    checkDevice(device);
    // Writes already queued for the device stay queued, and carryOut() lines later ones up behind
    // them while writesWaiting is above 0.
    impl_->device(device).driver = nullptr;
}

bool Host::hasDriver(int32_t device) const {
    // Looks the device up without creating it, so asking leaves no trace.
    const Host::Impl::Device* d = impl_->findDevice(device);
    return d != nullptr && d->driver != nullptr;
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
    // An empty function is refused here, where the caller can be told, and not when the event loop
    // would call it.
    if (!task) throw HostError("scheduleAfter without a task");
    // A delay of -50 counts as 0 and is due now; one near the largest int64_t stops at that limit
    // where a plain sum would overflow.
    return impl_->schedule.addTask(saturatingAdd(impl_->clock.nowMs(), std::max<int64_t>(delayMs, 0)),
                                   std::move(task));
}

void Host::cancel(TaskId task) { impl_->schedule.cancelTask(task); }

std::optional<int64_t> Host::nextDueMs() const { return impl_->schedule.nextDue(); }

namespace {

// Runs one event and delivers what it caused before the next is taken, so a later event of the
// same moment already sees the effects. A tick whose script is gone is dropped.
void fire(Host::Impl& impl, EventSchedule::Event& event) {
    if (event.isTimer) {
        Host::Impl::Script* s = impl.aliveOrNull(event.script);
        if (s == nullptr) return;
        impl.deliverTick(*s, event.timerId);
    } else {
        impl.followClock();
        event.task();
    }
    impl.deliver();
}

struct RunGuard {
    explicit RunGuard(Host::Impl& impl) : impl(impl) {
        impl.refuseReentry("running the event loop");
        // Throwing here leaves `running` as the outer loop set it, since the destructor does not
        // run for a guard that was never fully constructed.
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
    // Read once, so a real clock moving on during the round does not make more events due.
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
        // An event exactly at the end still fires: from 1000 ms, runFor(500) takes one due at 1500
        // and leaves one due at 1501.
        if (!due || *due > end) break;
        // Counts events in a row at the same time: dues of 500, 500 and 600 give 1, 2 and 1.
        // Without the limit, tasks rescheduling themselves with no delay would keep the loop from
        // ever reaching `end`.
        atThisMoment = *due == moment ? atThisMoment + 1 : 1;
        moment = *due;
        if (atThisMoment > kMostEventsAtOneMoment) {
            throw HostError("more than " + std::to_string(kMostEventsAtOneMoment) + " events at " +
                            std::to_string(moment) + " ms: tasks keep scheduling each other at once");
        }
        // The clock moves before the event is taken, so the script or task reads the event's own
        // time.
        impl.virtualClock->advanceTo(*due);
        auto event = impl.schedule.takeDue(*due, impl.clock.nowMs());
        if (!event) break;
        fire(impl, *event);
    }
    // Covers the stretch after the last event, or the whole span when nothing was due.
    impl.virtualClock->advanceTo(end);
    impl.followClock();
}

bool Host::timerRunning(ScriptId id, int32_t timerId) const { return impl_->schedule.timerRunning(id, timerId); }

std::optional<int64_t> Host::timerPeriod(ScriptId id, int32_t timerId) const {
    return impl_->schedule.timerPeriod(id, timerId);
}

void Host::armLateTick(ScriptId id, int32_t timerId) {
    // Called for its check alone: it throws for an unknown or destroyed script before anything is
    // armed.
    impl_->aliveScript(id);
    impl_->lateTicks.insert({id, timerId});
}

bool Host::lateTickArmed(ScriptId id, int32_t timerId) const { return impl_->lateTicks.count({id, timerId}) != 0; }

// Uses script() and not aliveScript(), since panels stay readable after the script is destroyed.
PanelModel& Host::panels(ScriptId id) { return *impl_->script(id).panels; }

const PanelModel& Host::panels(ScriptId id) const { return *impl_->script(id).panels; }

std::optional<std::string> Host::reportedState(ScriptId id, const std::string& panel) const {
    const auto& states = impl_->script(id).states;
    const auto found = states.find(panel);
    // A panel never reported gives nullopt, which differs from one reported with an empty state.
    if (found == states.end()) return std::nullopt;
    return found->second;
}

std::optional<std::string> Host::instanceAnswer(const std::string& name) const {
    // Passes on the reply alone; a problem the lookup found is not reported here, as it is for an
    // SD command.
    return impl_->instances->lookup(name).reply;
}

}  // namespace panelhost

