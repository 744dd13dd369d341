// The plug-in as a host drives it, step by step: libFuzzer's bytes become a
// sequence of notifications delivered to the real plug-in (its objects
// linked in) through the panel host's core on a virtual clock, over a
// scratch copy of the example facility: revertives of any slot with any
// text (Host::publish), time passing with the timers' own ticks, late ticks
// (Host::armLateTick) and ticks the host would not make on its own of any
// timer the script has started, parent messages, buttons, notifications of
// kinds the plug-in passes over, the recorder's driver taking and losing
// its infodriver, and releases (the script destroyed and loaded again).
//
// After every step the soak's promise checker (panelhost/soak) checks the
// host contract (no host error: every command parsable, every reply handed
// back once, nothing outside a call), the promises that do not need a
// recorder that obeys (P3: the error flag not 0 while nothing records on
// air or a comms or driver condition stands; P4: a failure shown after 14 s
// on air with nothing recording; P5: at most 20 record commands in any
// 10 s, also when the host ticks the retry timer more often than it should)
// and that every reported line is logged once, for each script's life
// anew; a breach stops the run.
//
// The input, a step at a time: a byte picks the step, the bytes after it
// its arguments (a choice from a table of meaningful values, or a text up
// to a zero byte).
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>

#include "automatic/timers.h"
#include "deckcue/hyperdeck_slot_map.h"
#include "deckcue/velk_client.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/host_trace.h"
#include "fuzz/script_proxy.h"
#include "panelhost/core/host.h"
#include "panelhost/core/host_command.h"
#include "panelhost/session/scratch_facility.h"
#include "panelhost/soak/invariants.h"

namespace {

using namespace panelhost;

// The example facility's automatic.
constexpr int32_t recorderDevice = 101;
constexpr int32_t studioDevice = 201;
constexpr int32_t studioSlot = 10;
constexpr int32_t errorDevice = 301;
const char* const composite = "studio1_rot";

// Bounds that keep one input quick.
constexpr std::size_t mostSteps = 400;
constexpr int64_t mostRunMs = 2 * 60 * 60 * 1000;

// The recorder's driver as far as the host sees it: it takes the writes to
// its infodriver (so that nothing is echoed) and answers nothing; what the
// recorder says comes from the input.
class SilentDriver final : public SlotDriver {
public:
    void onWrite(Host&, int32_t, int32_t, const std::string&, bool) override {}
};

// The recorder as the checker is to take it, read as the automatic reads
// its slots: recording exactly while the transport slot says "record" (a
// text the automatic does not recognise says nothing of a recording, so it
// counts as none, and P3's 3.5 s cover the automatic's 3 s before it may
// take it so), its link down while the connection slot holds a text other
// than "connected" in any case ("" is what a slot holds before anything is
// said: no state), its driver in control while it is attached. It carries
// out no command (nothing of the input answers the automatic's), so P1 and
// P2, which concern a recorder that obeys, do not apply; P3, P4 and P5 do.
class InputRecorder final : public soak::RecorderState {
public:
    explicit InputRecorder(const Host& host) : host_(host) {}
    bool recording() const override {
        return host_.slotValue(recorderDevice, hyperdeck_slot_map::transportSlot) == "record";
    }
    bool linkUp() const override {
        const std::string link = host_.slotValue(recorderDevice, hyperdeck_slot_map::connectionSlot);
        if (link.empty()) return true;
        if (link.size() != std::strlen("connected")) return false;
        for (size_t i = 0; i < link.size(); ++i) {
            if (std::tolower(static_cast<unsigned char>(link[i])) != "connected"[i]) return false;
        }
        return true;
    }
    bool inControl() const override { return host_.hasDriver(recorderDevice); }
    bool takesCommands() const override { return false; }
    bool canRecord() const override { return false; }
    int64_t startDelayMs() const override { return 0; }

private:
    const Host& host_;
};

// The timers each script has started, running or stopped since.
class TimerWatch final : public HostObserver {
public:
    void onCommand(ScriptId id, const std::string& text, int32_t mode) override {
        if (mode != VELK_HOST_SEND || text.compare(0, 3, "ET ") != 0) return;
        const ParsedCommand parsed = parseHostCommand(text);
        const auto* timer = parsed.command ? std::get_if<TimerCommand>(&*parsed.command) : nullptr;
        if (timer != nullptr && timer->period && *timer->period > 0) started_[id].insert(timer->id);
    }
    std::set<int32_t> started(ScriptId id) const {
        const auto found = started_.find(id);
        return found == started_.end() ? std::set<int32_t>() : found->second;
    }

private:
    std::map<ScriptId, std::set<int32_t>> started_;
};

const char* const texts[] = {
    // transport, connection and media texts, and what drivers write otherwise
    "", "preview", "record", "stopped", "play", "playloop", "forward", "rewind", "connected", "disconnected",
    "reconnecting", "Connected", "offline", "empty", "mounting", "mounted",
    // numbers: studio status, disks, remaining seconds, speed, clips
    "0", "1", "2", "3", "4", "-1", " 2", "2x", "12", "750", "749", "14400", "100", "2147483648",
    // the watchdog's words and the stop command
    "ping", "pong", "stop"};

// The example facility's slots, and any other.
struct Place {
    int32_t device;
    int32_t slot;
};
const Place places[] = {
    {recorderDevice, 1},  {recorderDevice, 2},  {recorderDevice, 3},  {recorderDevice, 5},
    {recorderDevice, 8},  {recorderDevice, 9},  {recorderDevice, 12}, {recorderDevice, 14},
    {recorderDevice, 15}, {recorderDevice, 17}, {recorderDevice, 50}, {recorderDevice, 4096},
    {studioDevice, studioSlot}, {errorDevice, 1}, {errorDevice, 2},
};

const int64_t durations[] = {0, 1, 100, 200, 499, 500, 501, 1000, 1999, 2000, 2001, 3000, 5000, 10500, 30000, 60000};

const char* const messages[] = {"instance=studio1_rot", "return=all", "return=x", "_events", "_commands", "instance="};
const char* const buttons[] = {"ActionAll", "AckAll"};

struct Facility {
    session::ScratchFacility copy{DECKCUE_EXAMPLE_FACILITY_DIR};
    std::string logPath() const { return copy.dir() + "/logs/Deckcue/Deckcue.log"; }
};

class Run {
public:
    explicit Run(const Facility& facility) : facility_(facility), host_(clock_, HostSettings{facility.copy.dir()}) {
        host_.addObserver(timers_);
        if (HostTrace::wanted()) host_.addObserver(trace_);
        host_.attachDriver(recorderDevice, driver_);
        load(true);
    }

    void step(FuzzInput& in) {
        switch (in.choice(11)) {
            case 0:
            case 1:
            case 2: publish(in); break;
            case 3:
            case 4: pass(in); break;
            case 5: lateTick(in); break;
            case 6: directTick(in); break;
            case 7: parentMessage(in); break;
            case 8: button(in); break;
            case 9: otherStep(in); break;
            case 10: release(in); break;
        }
        require();
    }

    // The script goes, as a host ends.
    void end() {
        if (host_.isAlive(script_)) host_.destroyScript(script_);
        require();
    }

private:
    std::string text(FuzzInput& in) {
        const std::size_t pick = in.choice(std::size(texts) + 1);
        return pick < std::size(texts) ? texts[pick] : in.text();
    }

    void publish(FuzzInput& in) {
        const std::size_t pick = in.choice(std::size(places) + 1);
        Place place = pick < std::size(places) ? places[pick] : Place{1 + in.byte() % 400, 1 + in.twoBytes() % kLastSlot};
        host_.publish(place.device, place.slot, text(in));
    }

    // Time goes on, stopping at every moment something is due and at every
    // deadline of the checker, so that a breach is seen when it happens.
    void pass(FuzzInput& in) {
        const std::size_t pick = in.choice(std::size(durations) + 1);
        int64_t ms = pick < std::size(durations) ? durations[pick] : int64_t{in.twoBytes()} * 10;
        ms = std::min(ms, mostRunMs - ranMs_);
        ranMs_ += ms;
        const int64_t until = clock_.nowMs() + ms;
        for (int moments = 0; moments < 100000; ++moments) {
            int64_t next = until;
            if (const std::optional<int64_t> due = host_.nextDueMs()) next = std::min(next, *due);
            if (const std::optional<int64_t> deadline = checker_->nextDeadlineMs()) next = std::min(next, *deadline);
            host_.runFor(std::max<int64_t>(0, next - clock_.nowMs()));
            require();
            if (clock_.nowMs() >= until) return;
        }
    }

    int32_t timer(FuzzInput& in) { return static_cast<int32_t>(1 + in.choice(6)); }

    void lateTick(FuzzInput& in) {
        if (host_.isAlive(script_)) host_.armLateTick(script_, timer(in));
    }

    void direct(DirectNotice notice) {
        if (!host_.isAlive(script_)) return;
        proxy_->expect(notice);
        host_.pressButton(script_, directEvent, "");
    }

    void directTick(FuzzInput& in) {
        const int32_t id = timer(in);
        if (timers_.started(script_).count(id) == 0) return;
        // Not the record retry timer: its ticks are the automatic's only
        // measure of time, and the pace of its record commands (P5) is kept
        // by them; a host that ticks it at will takes that measure away.
        if (id == recordRetryTimer) return;
        direct({reinterpret_cast<void*>(static_cast<intptr_t>(id)), VELK_NOTIFY_TIMER});
    }

    void parentMessage(FuzzInput& in) {
        if (!host_.isAlive(script_)) return;
        const std::size_t pick = in.choice(std::size(messages) + 1);
        std::string message = pick < std::size(messages) ? messages[pick] : in.text();
        if (pick + 1 == std::size(messages)) message += in.text();
        host_.sendParentMessage(script_, message);
    }

    void button(FuzzInput& in) {
        if (!host_.isAlive(script_)) return;
        const std::size_t pick = in.choice(std::size(buttons) + 1);
        const std::string id = pick < std::size(buttons) ? buttons[pick] : in.text();
        if (id == directEvent) return;
        host_.pressButton(script_, id, in.text());
    }

    // The driver takes or loses its infodriver; or a notification of a kind
    // the plug-in passes over (6 and 7 the host's own, others unknown).
    void otherStep(FuzzInput& in) {
        static char hostRecord[64] = {};
        switch (in.choice(4)) {
            case 0:
                if (host_.hasDriver(recorderDevice)) {
                    host_.detachDriver(recorderDevice);
                } else {
                    host_.attachDriver(recorderDevice, driver_);
                }
                break;
            case 1: direct({hostRecord, VELK_NOTIFY_KIND6}); break;
            case 2: direct({hostRecord, VELK_NOTIFY_KIND7}); break;
            case 3: {
                // Kinds the header does not define (1 to 7 carry records of their own).
                static const int32_t unknown[] = {0, 8, 9, -1, 1000, INT32_MIN, INT32_MAX};
                direct({hostRecord, unknown[in.choice(std::size(unknown))]});
                break;
            }
        }
    }

    void release(FuzzInput& in) {
        if (host_.isAlive(script_)) host_.destroyScript(script_);
        require();
        load(in.byte() % 4 != 0);
    }

    // A new script, with a checker of its own life, given its instance
    // as a host gives it at start unless `instance` is false.
    void load(bool instance) {
        if (checker_) host_.removeObserver(*checker_);
        checker_ = std::make_unique<soak::InvariantChecker>(clock_, 0);
        host_.addObserver(*checker_);
        const size_t watched = checker_->watch(soak::WatchedAutomatic{
            composite, recorderDevice, 0, {studioDevice, studioSlot}, {errorDevice, 1}, {errorDevice, 2}, &recorder_});
        checker_->watchLog(facility_.logPath());
        script_ = host_.loadScriptFrom(loadThroughProxy, "deckcue", "");
        proxy_ = ScriptProxy::lastLoaded();
        checker_->bind(watched, script_);
        if (instance) host_.sendParentMessage(script_, std::string("instance=") + composite);
        require();
    }

    void require() {
        checker_->check();
        if (!checker_->breach()) return;
        std::fprintf(stderr, "%s\n", checker_->breach()->message.c_str());
        std::abort();
    }

    const Facility& facility_;
    // Before the host: what it uses must outlive it.
    VirtualClock clock_;
    SilentDriver driver_;
    TimerWatch timers_;
    HostTrace trace_{clock_};
    InputRecorder recorder_{host_};  // reads the host only once it runs
    std::unique_ptr<soak::InvariantChecker> checker_;
    Host host_;
    ScriptId script_ = kNoScript;
    ScriptProxy* proxy_ = nullptr;
    int64_t ranMs_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const Facility facility;
    FuzzInput in(data, size);
    {
        Run run(facility);
        for (std::size_t steps = 0; steps < mostSteps && !in.empty(); ++steps) run.step(in);
        run.end();
    }
    // The automatics' log would grow for the whole run otherwise.
    std::error_code error;
    std::filesystem::remove(facility.logPath(), error);
    return 0;
}
