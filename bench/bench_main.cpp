// The benchmark binary's entry: Google Benchmark's own flags, plus
// --ratio_table, which prints the table of figures against their floors
// after the run, and --idle_seconds=S, how long the idle run of panelhost
// against the deck emulator lasts (deck_link_bench.cpp): by default 10 s in
// a run that prints the table, 0.5 s otherwise (the smoke run). Exits with
// 1 when any benchmark reported an error.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "bench/allocation_counter.h"
#include "bench/deck_link_bench.h"
#include "bench/ratio_table.h"

int main(int argc, char** argv) {
    bool table = false;
    double idleSeconds = -1;
    std::vector<char*> arguments;
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && std::strcmp(argv[i], "--ratio_table") == 0) {
            table = true;
        } else if (i > 0 && std::strncmp(argv[i], "--idle_seconds=", 15) == 0) {
            char* end = nullptr;
            idleSeconds = std::strtod(argv[i] + 15, &end);
            if (end == argv[i] + 15 || *end != '\0' || !(idleSeconds > 0 && idleSeconds <= 3600)) {
                std::cerr << "--idle_seconds takes a number of seconds above 0, up to 3600: " << argv[i] << "\n";
                return 1;
            }
        } else {
            arguments.push_back(argv[i]);
        }
    }
    bench::setIdleSeconds(idleSeconds > 0 ? idleSeconds : table ? 10.0 : 0.5);
    int count = static_cast<int>(arguments.size());
    arguments.push_back(nullptr);
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) return 1;

#if !defined(__OPTIMIZE__)
    std::cerr << "warning: this benchmark binary is not optimised; configure with -DCMAKE_BUILD_TYPE=Release\n";
#endif
    if (!bench::countsMalloc()) std::cerr << "note: malloc is not counted in this build (sanitizers)\n";

    bench::RatioReporter reporter(::isatty(STDOUT_FILENO) != 0 ? benchmark::ConsoleReporter::OO_ColorTabular
                                                               : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (table) reporter.printTable(std::cout);
    benchmark::Shutdown();
    // A benchmark that cannot measure what it should (a floor that no longer
    // builds the plug-in's texts, a splitter making a second allocation)
    // fails the run, so that the smoke run in CI catches it.
    for (const std::string& failure : reporter.failures()) std::cerr << "failed: " << failure << "\n";
    return reporter.failures().empty() ? 0 : 1;
}
