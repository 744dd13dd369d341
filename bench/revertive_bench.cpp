// Revertive handling: one notify of a revertive through the built plug-in,
// for each HyperDeck slot a running recorder keeps publishing and for the
// studio-status slot, with a host that discards every command.
//
// Floor: the same command texts built with snprintf into a stack buffer and
// each passed through one virtual call to the same host. Before it times
// anything, each figure checks that its floor builds exactly the texts the
// plug-in sends, and that a cycle of its revertives allocates nothing.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "bench/allocation_counter.h"
#include "bench/bench_facility.h"
#include "bench/discarding_host.h"
#include "bench/plugin_file.h"
#include "bench/ratio_table.h"

namespace bench {
namespace {

using FloorFn = void (*)(velk_host* host, const char* value);

// One revertive of a benchmark's cycle and the floor that builds its texts.
struct Step {
    bool studioSlot;  // the studio-status slot, else the HyperDeck slot below
    int slot;
    const char* value;
    FloorFn floor;
};

struct Kind {
    std::string name;
    bool recording;  // the recorder records while it runs
    std::vector<Step> cycle;
    std::string what;
};

void send(velk_host* host, const char* text) { host->hostCommand(text, VELK_HOST_SEND); }

// The panel write every HyperDeck slot of this file makes: text=VALUE.
void panelText(velk_host* host, const char* value, const char* suffix, const char* control) {
    char text[512];
    std::snprintf(text, sizeof text, "TP '%s=%s%s' '%s' '%s'", "text", value, suffix, "1", control);
    send(host, text);
}

void transportFloor(velk_host* host, const char* value) { panelText(host, value, "", "HD_Transport"); }
void remainingFloor(velk_host* host, const char* value) { panelText(host, value, "", "Disk1_02"); }
void speedFloor(velk_host* host, const char* value) { panelText(host, value, "%", "HD_Speed"); }
void clipCountFloor(velk_host* host, const char* value) { panelText(host, value, "", "HD_ClipCount"); }

void mediaFloor(velk_host* host, const char* value) {
    panelText(host, value, "", "Disk1_01");
    char text[64];
    std::snprintf(text, sizeof text, "ET %d %d", 4, 2000);
    send(host, text);
}

void indicator(velk_host* host, const char* sheet, int status) {
    char text[128];
    std::snprintf(text, sizeof text, "TP '%s=%s' '%s' 'St_Stat_%02d'", "statesheet", sheet, "1", status + 1);
    send(host, text);
}

// Rehearse (1) and transmit (2) in turn: to 2 the record request (time-out
// timer, the retry timer that paces record commands, record command with a
// new clip name); back to 1, which withdraws the request the recorder never
// answered, the time-out's stop; then in both directions the two studio
// indicators. (The texts are compared for the first cycle: without the
// retry timer's ticks, later requests wait for them to send the command.)
void studioFloor(velk_host* host, const char* value) {
    const int status = value[0] - '0';
    const int previous = status == 2 ? 1 : 2;
    if (status == 2) {
        char text[512];
        std::snprintf(text, sizeof text, "ET %d %d", 3, 3000);
        send(host, text);
        std::snprintf(text, sizeof text, "ET %d %d", 2, 500);
        send(host, text);
        std::snprintf(text, sizeof text, "IW %d '%s%04d-%02d-%02dT%02d-%02d-%02d' %d %d", layout.hyperdeckDevice,
                      clipStem, fixedClock.year, fixedClock.month, fixedClock.day, fixedClock.hour,
                      fixedClock.minute, fixedClock.second, layout.hyperdeckOffset + 5, 0);
        send(host, text);
    } else {
        char text[32];
        std::snprintf(text, sizeof text, "ET %d", 3);
        send(host, text);
    }
    indicator(host, "TQ_Studio_OFF", previous);
    indicator(host, "alarm_ok", status);
}

const Step transportStep{false, 3, "record", transportFloor};
const Step remainingStep{false, 14, "3599", remainingFloor};
const Step mediaStep{false, 12, "mounted", mediaFloor};
const Step speedStep{false, 2, "100", speedFloor};
const Step clipCountStep{false, 50, "7", clipCountFloor};

std::vector<Kind> kinds() {
    return {
        {"transport", true, {transportStep}, "transport \"record\" while recording: one panel write"},
        {"remaining", true, {remainingStep}, "remaining time of disk 1: one panel write"},
        {"media", true, {mediaStep}, "media status \"mounted\": one panel write, one timer start"},
        {"speed", true, {speedStep}, "speed: one panel write of the value and \"%\""},
        {"clipcount", true, {clipCountStep}, "clip count: one panel write"},
        {"mix",
         true,
         {transportStep, remainingStep, mediaStep, speedStep, clipCountStep},
         "the five above in turn, per notification"},
        {"studio",
         false,
         {{true, 0, "2", studioFloor}, {true, 0, "1", studioFloor}},
         "studio status 1 and 2 in turn: record request on 2, its withdrawal on 1, two indicators each way"},
    };
}

std::vector<RevertiveRecord> recordsOf(const Kind& kind) {
    std::vector<RevertiveRecord> records;
    for (const Step& step : kind.cycle) {
        if (step.studioSlot) {
            records.emplace_back(layout.studioDevice, layout.studioSlot, step.value);
        } else {
            records.emplace_back(layout.hyperdeckDevice, layout.hyperdeckOffset + step.slot, step.value);
        }
    }
    return records;
}

std::string joined(const std::vector<std::string>& texts) {
    std::string all;
    for (const std::string& text : texts) all += "[" + text + "] ";
    return all;
}

void setCommandCounter(benchmark::State& state, const DiscardingHost& host, uint64_t before) {
    state.counters["cmds"] =
        benchmark::Counter(static_cast<double>(host.commandCount() - before), benchmark::Counter::kAvgIterations);
}

void runPlugin(benchmark::State& state, const Kind& kind) {
    FacilityFolder facility;
    if (!facility.error().empty()) return state.SkipWithError(facility.error().c_str());
    DiscardingHost host;
    FacilityFolder::answerLookups(host);
    {
        std::optional<panelhost::PluginLibrary> plugin;
        std::string why;
        if (!openPlugin(plugin, why)) return state.SkipWithError(why.c_str());
        Automatic automatic(plugin->entryPoint(), host);
        if (!automatic.created()) return state.SkipWithError("the export returned null");
        automatic.bringUp(kind.recording);

        std::vector<RevertiveRecord> records = recordsOf(kind);
        velk_client_callback* script = automatic.script();

        // One cycle with the texts kept, and the floor's texts for it.
        host.startCapture();
        for (RevertiveRecord& record : records) script->notify(record.data(), VELK_NOTIFY_REVERTIVE);
        const std::vector<std::string> sent = host.stopCapture();
        host.startCapture();
        for (const Step& step : kind.cycle) step.floor(&host, step.value);
        const std::vector<std::string> built = host.stopCapture();
        if (sent != built) {
            const std::string why = "the floor's texts differ from the plug-in's: plug-in " + joined(sent) +
                                    "floor " + joined(built);
            return state.SkipWithError(why.c_str());
        }

        // A revertive allocates nothing once its buffers have grown to their
        // texts (the cycle above grew them): a second cycle must show none.
        const AllocationMeter cycleMeter;
        for (RevertiveRecord& record : records) script->notify(record.data(), VELK_NOTIFY_REVERTIVE);
        const AllocationCount made = cycleMeter.made();
        if (made.news + made.mallocs != 0) {
            const std::string why = "the plug-in allocated " + std::to_string(made.news) + " times with new and " +
                                    std::to_string(made.mallocs) + " with malloc in one cycle; it must not allocate";
            return state.SkipWithError(why.c_str());
        }

        const std::size_t n = records.size();
        std::size_t i = 0;
        const uint64_t commandsBefore = host.commandCount();
        const AllocationMeter meter;
        for (auto _ : state) {
            script->notify(records[i].data(), VELK_NOTIFY_REVERTIVE);
            if (++i == n) i = 0;
        }
        meter.report(state);
        setCommandCounter(state, host, commandsBefore);
    }
}

void runFloor(benchmark::State& state, const Kind& kind) {
    DiscardingHost host;
    velk_host* const target = opaque(&host);
    std::vector<std::string> values;
    for (const Step& step : kind.cycle) values.emplace_back(step.value);
    const std::size_t n = kind.cycle.size();
    std::size_t i = 0;
    const uint64_t commandsBefore = host.commandCount();
    const AllocationMeter meter;
    for (auto _ : state) {
        kind.cycle[i].floor(target, values[i].c_str());
        if (++i == n) i = 0;
    }
    meter.report(state);
    setCommandCounter(state, host, commandsBefore);
}

bool registerAll() {
    for (const Kind& kind : kinds()) {
        const std::string figure = "Revertive/" + kind.name;
        const std::string floor = figure + "/floor";
        benchmark::RegisterBenchmark(figure.c_str(), [kind](benchmark::State& state) { runPlugin(state, kind); });
        benchmark::RegisterBenchmark(floor.c_str(), [kind](benchmark::State& state) { runFloor(state, kind); });
        addRatioRow(figure, floor, kind.what);
    }
    return true;
}

const bool registered = registerAll();

}  // namespace
}  // namespace bench
