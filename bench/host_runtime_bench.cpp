// The host runtime in virtual time: N automatics in one panel host, each
// with its own simulated recorder and studio, taken together through the
// demonstration's transmit cycle again and again (rehearse, transmit until
// the recording stands, a new clip, back to rehearse). Reported: facility
// seconds simulated per wall second, and the memory each automatic keeps
// resident: the heap it adds with its state in the host (the plug-in's code
// is mapped once for all).
//
// Floor: the notifications one automatic receives in such a cycle, recorded
// from the host and handed straight to the plug-in with a host that discards
// every command; N automatics are set against N times that. The same ratio
// for 1, 10, 100 and 1000 automatics means the cost grows linearly with the
// count. Goals, printed with the table as met or missed: at most twice that
// floor per automatic, and at most 16 kB of heap per automatic, at every count.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/allocation_counter.h"
#include "bench/bench_facility.h"
#include "bench/discarding_host.h"
#include "bench/plugin_file.h"
#include "bench/ratio_table.h"
#include "panelhost/core/clock.h"
#include "panelhost/core/host.h"
#include "panelhost/facility/facility.h"
#include "panelhost/facility/facility_folder.h"
#include "tests/testkit/scratch.h"

namespace bench {
namespace {

using panelhost::StudioStatus;

// One cycle: the demonstration's phases with its times (rehearse at 5 s,
// transmit at 10 s, a new clip at 1 min, rehearse at 2 min), and 5 s of
// rehearsal before the next. 120 s in all, four periods of the automatic's
// 30 s watchdog, so that every cycle sees the same ticks.
struct Phase {
    StudioStatus status;
    int64_t ms;
};
const Phase cycle[] = {
    {StudioStatus::rehearse, 5000},
    {StudioStatus::transmit, 50000},         // record command, "record", "Recording"
    {StudioStatus::transmitNewClip, 60000},  // stop, 2 s later a new clip
    {StudioStatus::rehearse, 5000},          // stop
};
const int64_t cycleMs = 120000;
// Past the start-up test (2000 ms after construction) and the media check.
const int64_t startupMs = 2500;
const int64_t recordSeconds = 4 * 3600;

// The heap in use, mapped blocks included. Unlike the process's resident
// size it falls again when memory is freed, so it tells what the automatics
// hold however often this process has run the benchmark before. (The
// sanitizers' allocator does not report it: 0 there.)
int64_t heapInUse() {
    const struct mallinfo2 info = ::mallinfo2();
    return static_cast<int64_t>(info.uordblks + info.hblkhd);
}

// What the first automatic is handed, in order.
struct Notice {
    bool tick;
    int32_t device;
    int32_t slot;  // the timer identifier for a tick
    std::string value;
};

// Host errors always; the first automatic's notifications and commands only
// while `recording`, for the floor's recorded cycle: in the timed cycles, and
// in the heap counted per automatic, this recorder's lists would be measured
// as the host's.
class FirstScriptRecorder : public panelhost::HostObserver {
public:
    void onRevertive(panelhost::ScriptId id, int32_t device, int32_t slot, const std::string& value) override {
        if (recording && id == first) notices.push_back(Notice{false, device, slot, value});
    }
    void onTimerTick(panelhost::ScriptId id, int32_t timerId) override {
        if (recording && id == first) notices.push_back(Notice{true, 0, timerId, ""});
    }
    void onCommand(panelhost::ScriptId id, const std::string& text, int32_t mode) override {
        if (recording && id == first && mode == VELK_HOST_SEND) verbs.push_back(text.substr(0, 2));
    }
    void onHostError(panelhost::ScriptId, const std::string& message) override { errors.push_back(message); }

    panelhost::ScriptId first = 0;  // set to the first counted automatic
    bool recording = false;
    std::vector<Notice> notices;
    std::vector<std::string> verbs;
    std::vector<std::string> errors;
};

// A host with a generated facility of `count` automatics, brought up and
// taken through one cycle, so that every later cycle starts alike; with
// `recordFirst`, what the first automatic is handed is recorded all along.
class RunningFacility {
public:
    RunningFacility(int count, bool recordFirst) {
        recorder.recording = recordFirst;
        panelhost::GeneratedFacility layout;
        layout.count = count;
        panelhost::writeGeneratedFacility(folder_ / "facility", layout);
        panelhost::HostSettings settings;
        settings.facilityDir = folder_ / "facility";
        host_ = std::make_unique<panelhost::Host>(clock_, settings);
        host_->addObserver(recorder);
        facility_ = std::make_unique<panelhost::Facility>(*host_);
        facility_->start();
        // What the process keeps once for all its automatics (the plug-in's
        // libraries, the instance file's parsed reading) is no automatic's
        // own: an automatic given a composite the facility does not have
        // reads the file first and stays loaded, idle, so that neither is
        // counted (destroyed, the last script would unload the plug-in).
        const panelhost::ScriptId reader = host_->loadScript(pluginPath(), "");
        host_->sendParentMessage(reader, "instance=no_such_composite");
        host_->runFor(startupMs);
        heapBeforeScripts = heapInUse();
        for (int k = 1; k <= count; ++k) {
            const panelhost::ScriptId id = host_->loadScript(pluginPath(), "");
            if (k == 1) recorder.first = id;
            host_->sendParentMessage(id, "instance=" + panelhost::generatedCompositeName(k));
        }
        host_->runFor(startupMs);
        runCycle();
        heapAfterScripts = heapInUse();
    }
    ~RunningFacility() {
        // The facility detaches its drivers from the host, which goes last.
        facility_.reset();
        host_.reset();
    }
    RunningFacility(const RunningFacility&) = delete;
    RunningFacility& operator=(const RunningFacility&) = delete;

    void runCycle() {
        for (const Phase& phase : cycle) {
            for (panelhost::StudioStatusSource* studio : facility_->studios()) studio->set(phase.status);
            host_->runFor(phase.ms);
        }
    }
    // The disks back to full, so that no run ever fills them.
    void refillDisks() {
        const panelhost::FaultCall refill = panelhost::FaultCall::make("remaining", {{1, {}}, {recordSeconds, {}}});
        for (panelhost::Recorder* recorder : facility_->recorders()) recorder->faults()->apply(refill);
    }

    FirstScriptRecorder recorder;
    int64_t heapBeforeScripts = 0;
    int64_t heapAfterScripts = 0;

private:
    scratch::Folder folder_;
    panelhost::VirtualClock clock_;
    std::unique_ptr<panelhost::Host> host_;
    std::unique_ptr<panelhost::Facility> facility_;
};

void hostRuntime(benchmark::State& state, int count) {
    if (isPluginLoaded()) return state.SkipWithError("the plug-in is still loaded by another benchmark");
    try {
        RunningFacility facility(count, false);
        if (!facility.recorder.errors.empty()) {
            return state.SkipWithError(("host error: " + facility.recorder.errors.front()).c_str());
        }
        const AllocationMeter meter;
        for (auto _ : state) {
            state.PauseTiming();
            facility.refillDisks();
            state.ResumeTiming();
            facility.runCycle();
        }
        meter.report(state);
        state.counters["facility_s_per_s"] = benchmark::Counter(
            static_cast<double>(state.iterations()) * cycleMs / 1000.0, benchmark::Counter::kIsRate);
        state.counters["heap_kB_per_automatic"] = benchmark::Counter(
            static_cast<double>(facility.heapAfterScripts - facility.heapBeforeScripts) / 1024.0 / count);
        if (!facility.recorder.errors.empty()) {
            state.SkipWithError(("host error: " + facility.recorder.errors.front()).c_str());
        }
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
    }
}

// The notifications of the first automatic through its second cycle, with
// the place where that cycle begins, and the verbs of the commands it sent
// in it.
struct RecordedCycle {
    std::vector<Notice> notices;
    std::size_t cycleStart = 0;
    std::vector<std::string> verbs;
};

RecordedCycle recordCycle() {
    RunningFacility facility(1, true);
    RecordedCycle recorded;
    recorded.cycleStart = facility.recorder.notices.size();
    const std::size_t verbsBefore = facility.recorder.verbs.size();
    facility.refillDisks();
    facility.runCycle();
    recorded.notices = facility.recorder.notices;
    recorded.verbs.assign(facility.recorder.verbs.begin() + static_cast<std::ptrdiff_t>(verbsBefore),
                          facility.recorder.verbs.end());
    return recorded;
}

void deliver(Automatic& automatic, const Notice& notice) {
    if (notice.tick) {
        automatic.tick(notice.slot);
    } else {
        automatic.revertive(notice.device, notice.slot, notice.value);
    }
}

void replayFloor(benchmark::State& state) {
    if (isPluginLoaded()) return state.SkipWithError("the plug-in is still loaded by another benchmark");
    RecordedCycle recorded;
    try {
        recorded = recordCycle();
    } catch (const std::exception& error) {
        return state.SkipWithError(error.what());
    }
    // The same generated facility for the plug-in to read, found as the
    // host points its scripts at it.
    scratch::Folder folder;
    scratch::Environment environment;
    try {
        panelhost::GeneratedFacility layout;
        layout.count = 1;
        panelhost::writeGeneratedFacility(folder / "facility", layout);
    } catch (const std::exception& error) {
        return state.SkipWithError(error.what());
    }
    environment.set("CC_ROOT", folder.path());
    environment.set("CC_SYSTEM", "facility");
    environment.clear("VELK_CONFIG_DIR");  // it would win over the facility folder
    DiscardingHost host;
    host.setInstance("hyperdeck_1", panelhost::generatedRecorderDevice(1), 0);
    host.setInstance("studio1_txstat", panelhost::generatedStudioDevice(1), panelhost::generatedStudioSlot);
    host.setInstance("rot1_error_flag", panelhost::generatedErrorDevice(1), 1);
    host.setInstance("rot1_error_msg", panelhost::generatedErrorDevice(1), 2);
    std::optional<panelhost::PluginLibrary> plugin;
    std::string why;
    if (!openPlugin(plugin, why)) return state.SkipWithError(why.c_str());
    {
        Automatic automatic(plugin->entryPoint(), host);
        if (!automatic.created()) return state.SkipWithError("the export returned null");
        automatic.message(("instance=" + panelhost::generatedCompositeName(1)).c_str());
        for (std::size_t i = 0; i < recorded.cycleStart; ++i) deliver(automatic, recorded.notices[i]);
        // The cycle's records built once, outside the timing.
        std::vector<RevertiveRecord> records;
        std::vector<const Notice*> order;
        for (std::size_t i = recorded.cycleStart; i < recorded.notices.size(); ++i) {
            const Notice& notice = recorded.notices[i];
            order.push_back(&notice);
            if (!notice.tick) records.emplace_back(notice.device, notice.slot, notice.value);
        }
        // The replay must take the automatic down the same path as the host did.
        host.startCapture();
        std::size_t next = 0;
        for (const Notice* notice : order) {
            if (notice->tick) {
                automatic.tick(notice->slot);
            } else {
                automatic.script()->notify(records[next++].data(), VELK_NOTIFY_REVERTIVE);
            }
        }
        std::vector<std::string> verbs;
        for (const std::string& text : host.stopCapture()) verbs.push_back(text.substr(0, 2));
        if (verbs != recorded.verbs) {
            std::string why = "the replayed cycle sent other commands than the host's automatic: host";
            for (const std::string& verb : recorded.verbs) why += " " + verb;
            why += "; replay";
            for (const std::string& verb : verbs) why += " " + verb;
            return state.SkipWithError(why.c_str());
        }

        velk_client_callback* script = automatic.script();
        const AllocationMeter meter;
        for (auto _ : state) {
            next = 0;
            for (const Notice* notice : order) {
                if (notice->tick) {
                    script->notify(reinterpret_cast<void*>(static_cast<intptr_t>(notice->slot)), VELK_NOTIFY_TIMER);
                } else {
                    script->notify(records[next++].data(), VELK_NOTIFY_REVERTIVE);
                }
            }
        }
        meter.report(state);
        state.counters["notices_per_cycle"] = static_cast<double>(order.size());
        state.counters["facility_s_per_s"] = benchmark::Counter(
            static_cast<double>(state.iterations()) * cycleMs / 1000.0, benchmark::Counter::kIsRate);
    }
}

bool registerAll() {
    benchmark::RegisterBenchmark("HostRuntime/floor", replayFloor)->UseRealTime()->Unit(benchmark::kMicrosecond);
    for (const int count : {1, 10, 100, 1000}) {
        const std::string name = "HostRuntime/automatics:" + std::to_string(count);
        benchmark::RegisterBenchmark(name.c_str(), [count](benchmark::State& state) { hostRuntime(state, count); })
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
        addRatioRow(name, "HostRuntime/floor",
                    "one 120 s transmit cycle of " + std::to_string(count) +
                        (count == 1 ? " automatic" : " automatics") +
                        " in the host, against the plug-in alone given the same notifications, per automatic",
                    count);
        addCounterRow(name, {"facility_s_per_s", "heap_kB_per_automatic"});
        addRatioGoal(name, 2.0);
        addCounterGoal(name, "heap_kB_per_automatic", 16.0);
    }
    return true;
}

const bool registered = registerAll();

}  // namespace
}  // namespace bench
