// The date formatter and the log line: the work done for every message the
// automatic logs.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/date_time.h"
#include "support/log_file.h"
#include "winapi_testing.h"

namespace {

const SYSTEMTIME fixedTime{2024, 9, 0, 4, 14, 7, 9, 45};

void BM_FormatTimestamp(benchmark::State& state) {
    velk_dateTime time(fixedTime);
    for (auto _ : state) benchmark::DoNotOptimize(time.toString("dd/MM/yyyy hh:mm:ss.zzz "));
}
BENCHMARK(BM_FormatTimestamp);

void BM_FormatNamesAndSplices(benchmark::State& state) {
    velk_dateTime time(fixedTime);
    for (auto _ : state) benchmark::DoNotOptimize(time.toString("dddd ddddd MMMM yyyy h:m:s.z"));
}
BENCHMARK(BM_FormatNamesAndSplices);

void BM_NowTimestamp(benchmark::State& state) {
    winapi_fix_local_time(nullptr);
    for (auto _ : state) benchmark::DoNotOptimize(velk_dateTime::now().toString("dd/MM/yyyy hh:mm:ss.zzz "));
}
BENCHMARK(BM_NowTimestamp);

// A log whose folder does not exist stays closed: the line is built and
// remembered, nothing is written.
void BM_LogLineClosed(benchmark::State& state) {
    winapi_fix_local_time(&fixedTime);
    ::setenv("CC_ROOT", "/nonexistent-deckcue-bench", 1);
    ::setenv("CC_SYSTEM", "studio1", 1);
    LogFile log;
    log.openLog("Deckcue");
    for (auto _ : state) log.logWrite("Start recording of ZiD_RoT_2024-09-04T14-07-09");
    winapi_fix_local_time(nullptr);
}
BENCHMARK(BM_LogLineClosed);

// The full line: stamp, message, write and flush to a file.
void BM_LogLineToFile(benchmark::State& state) {
    char pattern[] = "/tmp/deckcue-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string root = pattern;
    ::mkdir((root + "/logs").c_str(), 0755);
    ::setenv("CC_ROOT", root.c_str(), 1);
    ::setenv("CC_SYSTEM", "config", 1);  // root\config: the log lands in root/logs
    {
        LogFile log;
        log.openLog("Deckcue");
        if (!log.opened()) state.SkipWithError("log did not open");
        for (auto _ : state) log.logWrite("Start recording of ZiD_RoT_2024-09-04T14-07-09");
    }
    std::remove((root + "/logs/Deckcue/Deckcue.log").c_str());
    ::rmdir((root + "/logs/Deckcue").c_str());
    ::rmdir((root + "/logs").c_str());
    ::rmdir(root.c_str());
}
BENCHMARK(BM_LogLineToFile);

}  // namespace

BENCHMARK_MAIN();
