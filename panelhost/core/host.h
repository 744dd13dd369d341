// The panel host: loads script plug-ins by path, drives them with
// notifications and carries out the command texts they send, over simulated
// infodrivers, timers, panels and the facility's instance table.
//
// One call at a time. A script is never re-entered and no two scripts are in
// a call at once. Whatever a script's command causes (a revertive of a poll,
// the echo of a write to an internal device, a write passed to a driver) is
// queued and delivered in order after the script's call has returned, before
// the Host call that made it returns; the same holds for publish() and for
// tasks and timers falling due. So a script and a driver never recurse into
// each other.
//
// Threads: everything runs on the thread that calls into the Host; nothing
// here starts a thread. Observers, drivers and tasks are called on that
// thread. Observer hooks must not call back into scripts (loadScript,
// sendParentMessage, ...); a Host call that would re-enter a script throws
// HostError.
//
// What each command does (command grammar: host_command.h):
//   IR  registers the calling script for a slot range of a device; without
//       'ADD' it replaces that script's ranges on the device, with it adds.
//   IU  drops the script's ranges on the device and what was still waiting
//       for it from that device.
//   IP  queues a revertive of every slot in the range to the calling script,
//       registered or not, with the slot's value now ("" for a slot never set).
//   IW  to a device with a driver: queued for the driver (whoever controls the
//       device when the write's turn comes gets it). To an internal device:
//       stored at once, its revertive queued for every registered script
//       (unless writes to it from when it had a driver still wait: then it
//       waits behind them).
//   ET  with a period above 0 starts or restarts the script's timer (first
//       tick one period on); without one, or with 0 or less, stops it. A
//       stop of a timer armed with armLateTick queues one more tick.
//   TP  sets the property on the script's panel (stored even when unlisted).
//   TG  answers "property=value"; for "all" every property of the control,
//       "p=v" joined by ","; null for an unknown control or property.
//   PS  loads the panel file (panel_model.h); "shown", or null when missing.
//   CS  records the state (reportedState) and tells the observers.
//   SD  answers "DEVICE OFFSET" from the instance table (instance_table.h),
//       null for an unknown name or one without a device.
//   XI  answers the matching control names (control_pattern.h) joined by
//       ",", null when none match.
//   AS  the script says goodbye; nothing to do.
// Replies of TG, SD and XI are fresh copies the script owns until it hands
// them back (mode 5) within the same call; the PS reply is not to be handed
// back. Every other command answers null.
//
// Errors: misuse of the Host's own API (unknown script, slot out of range,
// runFor on a real clock, re-entry) throws HostError. What a script does
// wrong (a malformed or unknown command, a reply handed back twice or never,
// a command sent outside a call) never throws: it is reported through
// HostObserver::onHostError and changes nothing.
#ifndef PANELHOST_CORE_HOST_H
#define PANELHOST_CORE_HOST_H

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "deckcue/velk_client.h"
#include "panelhost/core/clock.h"
#include "panelhost/core/driver.h"
#include "panelhost/core/panel_model.h"

namespace panelhost {

using ScriptId = int;                // 1, 2, ... in load order; never reused
constexpr ScriptId kNoScript = 0;    // in observer calls not tied to one script

// Slots every device has: 1 to kLastSlot. Commands naming slots outside are
// malformed; Host calls naming them throw HostError.
constexpr int32_t kFirstSlot = 1;
constexpr int32_t kLastSlot = 65535;

struct HostSettings {
    // The facility folder: config/instances.xml, panels/, logs/ (created if missing).
    std::string facilityDir;
    // Calendar local time of the plug-in at the virtual clock's 0 ms; used
    // only with a VirtualClock and only where the Windows stand-in provides
    // the clock (not on Windows).
    int year = 2024, month = 3, day = 5, hour = 9, minute = 0, second = 0, millisecond = 0;
    // With a VirtualClock: fix the plug-in's local time and move it with the
    // clock (on destruction the stand-in goes back to the real clock). The
    // stand-in has one clock per process: the newest such host drives it, an
    // older one still alive no longer does. Off lets a test drive the local
    // time itself.
    bool keepLocalTimeInStep = true;
};

// Every hook has an empty default and runs synchronously on the host's
// thread; texts are valid only during the call. Hooks must not throw.
class HostObserver {
public:
    virtual ~HostObserver() = default;
    // Every hostCommand call, as it arrives (mode 5: the reply's text before
    // the hand-back, "" for a pointer the host never gave). Runs inside the
    // script's call: the hook must not call into any script.
    virtual void onCommand(ScriptId, const std::string& /*text*/, int32_t /*mode*/) {}
    // A revertive notification, just before it is delivered to the script.
    // (Here and in onTimerTick no call is running: a hook that destroys the
    // script drops the delivery.)
    virtual void onRevertive(ScriptId, int32_t /*device*/, int32_t /*slot*/,
                             const std::string& /*value*/) {}
    // A timer tick (kind 4), just before it is delivered.
    virtual void onTimerTick(ScriptId, int32_t /*timerId*/) {}
    // A slot was set (by a driver's publish or a write to an internal
    // device), also when the value stayed the same.
    virtual void onSlotChanged(int32_t /*device*/, int32_t /*slot*/, const std::string& /*value*/) {}
    // A property of one of the script's panels was set (by TP, or by a
    // program through panels(id)); showing a panel is an onScriptEvent.
    virtual void onPanelChanged(ScriptId, const std::string& /*panel*/, const std::string& /*control*/,
                                const std::string& /*property*/, const std::string& /*value*/) {}
    // CS: the state a script reported for a panel.
    virtual void onStateReported(ScriptId, const std::string& /*panel*/, const std::string& /*state*/) {}
    // A malformed or unknown command, reply misuse, a command outside a call,
    // a warning about the panel or the instance table. The message names the
    // script and quotes the text.
    virtual void onHostError(ScriptId, const std::string& /*message*/) {}
    // Life of a script: "loaded PATH", "load failed: REASON", "destroyed",
    // "parent message TEXT", "replied TEXT", "button ID TEXT", "panel ID shows FILE",
    // "late tick of timer N" (just before that tick's onTimerTick).
    virtual void onScriptEvent(ScriptId, const std::string& /*what*/) {}
};

// A clear, user-facing text.
class HostError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Host {
public:
    // `clock` is not owned and must outlive the Host. Throws HostError when
    // the facility folder does not exist.
    Host(Clock& clock, HostSettings settings);
    // Destroys the remaining scripts (in load order, each with its teardown
    // commands delivered), then unloads their libraries.
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    const HostSettings& settings() const;  // facilityDir made absolute

    void addObserver(HostObserver& observer);  // not owned; must outlive the host or be removed
    void removeObserver(HostObserver& observer);

    // Scripts. Each call below is one call into the script; whatever it
    // causes is delivered, in order, after it returns and before the Host
    // call returns.
    //
    // Loads the plug-in at `pluginPath` (each script its own handle on the
    // library), sets CC_ROOT and CC_SYSTEM from the facility folder, and
    // calls load_velk_client_script with a host object of its own and
    // `panelPath`. Throws HostError: "cannot load plug-in PATH: REASON",
    // "PATH has no load_velk_client_script export", "PATH:
    // load_velk_client_script returned null" (that script's id is used up).
    ScriptId loadScript(const std::string& pluginPath, const std::string& panelPath);
    // The same with an export already at hand (a script linked into the
    // program, or a test's own); `label` names it in messages.
    ScriptId loadScriptFrom(velk_load_client_script_fn entry, const std::string& label,
                            const std::string& panelPath);
    // Calls the script's destructor, delivers what its teardown caused (to
    // drivers and other scripts), drops its registrations and timers and
    // unloads its library handle. Its panels and reported states stay readable.
    void destroyScript(ScriptId id);
    // Kind 3. Returns the script's reply ("" for none), copied; the reply's
    // buffer is handed back to the script (kind 5) before this returns.
    std::string sendParentMessage(ScriptId id, const std::string& text);
    // Kind 2, with a button record whose message is `text` split as
    // "command.part=value".
    void pressButton(ScriptId id, const std::string& eventId, const std::string& text);
    // Scripts alive now, in load order.
    std::vector<ScriptId> scripts() const;
    bool isAlive(ScriptId id) const;

    // Infodrivers. Devices (1 and up) exist on first use. A device is
    // internal (the host stores each written value and sends it back as a
    // revertive) unless a driver is attached.
    void attachDriver(int32_t device, SlotDriver& driver);  // not owned; replaces an earlier one
    void detachDriver(int32_t device);                       // the device turns internal (driver lost control)
    bool hasDriver(int32_t device) const;
    // Sets a slot and queues a revertive for every script registered for it,
    // changed or not; delivered in order (at once when no call is running).
    void publish(int32_t device, int32_t slot, const std::string& value);
    // The slot's value; "" if never set.
    std::string slotValue(int32_t device, int32_t slot) const;
    bool isRegistered(ScriptId id, int32_t device, int32_t slot) const;

    // Time and the event loop.
    Clock& clock();
    using TaskId = uint64_t;
    // Runs `task` once, `delayMs` (0 if negative) from now, on the host's
    // thread outside any script call. Ids are never 0 and never reused.
    TaskId scheduleAfter(int64_t delayMs, std::function<void()> task);
    void cancel(TaskId task);  // an unknown or finished task is ignored
    // When the earliest timer tick or task falls due; nullopt when none.
    std::optional<int64_t> nextDueMs() const;
    // Fires everything due at clock().nowMs(), in time order (same moment:
    // in the order scheduled). For real time; a timer that fell behind ticks
    // once and then keeps its period from now.
    void runDue();
    // Virtual clocks only (HostError otherwise): jumps from event to event up
    // to now + ms, firing timer ticks (kind 4) and tasks in time order (same
    // moment: in the order they were scheduled), then sets the clock to now + ms.
    void runFor(int64_t ms);
    bool timerRunning(ScriptId id, int32_t timerId) const;
    std::optional<int64_t> timerPeriod(ScriptId id, int32_t timerId) const;
    // A fault of a real host, whose tick may already be queued when the stop
    // arrives: the next time the script stops its timer while it runs, one
    // more tick of it is delivered after the stopping call returns, queued
    // behind what that call caused before the stop (never inside the call).
    // Once per arming; a stop of a timer that is not running leaves it armed.
    // Throws HostError for a script never loaded or destroyed.
    void armLateTick(ScriptId id, int32_t timerId);
    bool lateTickArmed(ScriptId id, int32_t timerId) const;

    // Panels and states. Each script has its own panels (its panel "1" is
    // its own). Throws HostError for a script never loaded.
    PanelModel& panels(ScriptId id);
    const PanelModel& panels(ScriptId id) const;
    // CS: the last state the script reported for the panel.
    std::optional<std::string> reportedState(ScriptId id, const std::string& panel) const;

    // SD: "DEVICE OFFSET" of the ordinary instance `name` in
    // DIR/config/instances.xml, read afresh; nullopt when unknown.
    std::optional<std::string> instanceAnswer(const std::string& name) const;

    // The inside (host_impl.h); named here only so that the scripts' host
    // objects can reach it.
    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace panelhost

#endif
