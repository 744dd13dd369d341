// Log lines: logWrite of a typical message into an open log, each line
// reaching the file at once as the log requires, against the floor of one
// write(2) of the same bytes to a file beside it; and the stamp in front of
// every line, against one snprintf of its fields.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "bench/allocation_counter.h"
#include "bench/ratio_table.h"
#include "support/log_file.h"
#include "support/log_stamp.h"
#include "tests/testkit/scratch.h"
#include "winapi_testing.h"

namespace bench {
namespace {

const SYSTEMTIME fixedTime{2024, 9, 0, 4, 14, 7, 9, 45};
const char* const typicalMessage = "Start recording of ZiD_Rot_2024-09-04T14-07-09";
// Both files are cut back to empty this often, outside the timing, so a
// long run does not fill the disk.
const int64_t truncateEvery = 4096;

// A log folder in a temporary facility: root/studio1/logs, with the
// configuration root root/studio1/config. The log itself is
// root/studio1/logs/Deckcue/Deckcue.log.
class LogFolder {
public:
    LogFolder() {
        made_ = !root_.path().empty() && root_.makeFolder("studio1") && root_.makeFolder("studio1/logs");
        environment_.set("CC_ROOT", root_.path());
        environment_.set("CC_SYSTEM", "studio1");
    }
    bool made() const { return made_; }
    std::string beside(const std::string& name) const { return root_ / ("studio1/logs/Deckcue/" + name); }

private:
    scratch::Folder root_;
    scratch::Environment environment_;
    bool made_ = false;
};

void cutBack(benchmark::State& state, int64_t iteration, int fd) {
    if (iteration % truncateEvery != 0) return;
    state.PauseTiming();
    if (::ftruncate(fd, 0) != 0) state.SkipWithError("cannot truncate");
    state.ResumeTiming();
}

void logLine(benchmark::State& state) {
    LogFolder folder;
    if (!folder.made()) return state.SkipWithError("cannot make the log folder");
    LogFile log;
    log.openLog("Deckcue");
    if (!log.opened()) return state.SkipWithError("the log did not open");
    const int fd = ::open(folder.beside("Deckcue.log").c_str(), O_WRONLY);
    if (fd < 0) return state.SkipWithError("cannot open the log to truncate it");
    const velk_string message(typicalMessage);
    int64_t iteration = 0;
    const AllocationMeter meter;
    for (auto _ : state) {
        log.logWrite(message);
        cutBack(state, ++iteration, fd);
    }
    meter.report(state);
    ::close(fd);
}

void writeFloor(benchmark::State& state) {
    LogFolder folder;
    if (!folder.made()) return state.SkipWithError("cannot make the log folder");
    // The same bytes logWrite writes: one line of the log, stamp included.
    std::string line;
    {
        LogFile log;
        log.openLog("Deckcue");
        log.logWrite(typicalMessage);
        line = log.lastLine().toStdString();
    }
    const int fd = ::open(folder.beside("floor.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0) return state.SkipWithError("cannot open the floor's file");
    int64_t iteration = 0;
    const AllocationMeter meter;
    for (auto _ : state) {
        if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
            state.SkipWithError("short write");
            break;
        }
        cutBack(state, ++iteration, fd);
    }
    meter.report(state);
    ::close(fd);
}

// A log whose folder does not exist stays closed: the line is built and
// remembered, nothing is written.
void logLineClosed(benchmark::State& state) {
    scratch::Environment environment;
    environment.set("CC_ROOT", "/nonexistent-deckcue-bench");
    environment.set("CC_SYSTEM", "studio1");
    LogFile log;
    log.openLog("Deckcue");
    const velk_string message(typicalMessage);
    const AllocationMeter meter;
    for (auto _ : state) log.logWrite(message);
    meter.report(state);
}

// The stamp as the log makes it for each line.
void formatTimestamp(benchmark::State& state) {
    const AllocationMeter meter;
    for (auto _ : state) {
        const LogStamp stamp(fixedTime);
        benchmark::DoNotOptimize(stamp.c_str());
        benchmark::ClobberMemory();
    }
    meter.report(state);
}

// The floor of the stamp: the same fields with one snprintf.
void timestampFloor(benchmark::State& state) {
    const SYSTEMTIME& t = fixedTime;
    char stamp[64];
    const AllocationMeter meter;
    for (auto _ : state) {
        std::snprintf(stamp, sizeof stamp, "%02d/%02d/%04d %02d:%02d:%02d.%03d ", t.wDay, t.wMonth, t.wYear, t.wHour,
                      t.wMinute, t.wSecond, t.wMilliseconds);
        benchmark::DoNotOptimize(static_cast<const char*>(stamp));
        benchmark::ClobberMemory();
    }
    meter.report(state);
}

// A reading of the real clock and its stamp, as each log line takes them.
void nowTimestamp(benchmark::State& state) {
    winapi_fix_local_time(nullptr);
    for (auto _ : state) {
        const LogStamp stamp = LogStamp::now();
        benchmark::DoNotOptimize(stamp.c_str());
        benchmark::ClobberMemory();
    }
}

BENCHMARK(logLine)->Name("Log/line");
BENCHMARK(writeFloor)->Name("Log/line/floor");
BENCHMARK(logLineClosed)->Name("Log/line_closed");
BENCHMARK(formatTimestamp)->Name("DateTime/timestamp");
BENCHMARK(timestampFloor)->Name("DateTime/timestamp/floor");
BENCHMARK(nowTimestamp)->Name("DateTime/now_timestamp");

const bool rows = addRatioRow("Log/line", "Log/line/floor",
                              "logWrite of a 46-character message, flushed, against one write(2) of its line") &&
                  addRatioRow("Log/line_closed", "Log/line/floor",
                              "logWrite with the log closed (line built and remembered) against the same write(2)") &&
                  addRatioRow("DateTime/timestamp", "DateTime/timestamp/floor",
                              "the log's stamp \"dd/MM/yyyy hh:mm:ss.zzz \" against one snprintf of its fields");

}  // namespace
}  // namespace bench
