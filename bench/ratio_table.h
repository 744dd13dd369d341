// The table that puts each figure beside its floor: both measured in the
// same run, both taken as the median of the repetitions (the single run when
// there is no repetition), in real time, and compared as a ratio.
//
// Threads: rows are added during static initialisation; the reporter runs
// on the thread that runs the benchmarks.
#ifndef DECKCUE_BENCH_RATIO_TABLE_H
#define DECKCUE_BENCH_RATIO_TABLE_H

#include <benchmark/benchmark.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace bench {

// One row: the benchmark measured, the benchmark it is compared with, and
// what the pair shows. The ratio is figure / floor / perCount, so that a
// figure of n units against a floor of one reads per unit.
struct RatioRow {
    std::string figure;
    std::string floor;
    std::string what;
    double perCount = 1.0;
};

// Adds a row, in the order the table prints them. Returns true, for use as
// a static initialiser.
bool addRatioRow(const std::string& figure, const std::string& floor, const std::string& what,
                 double perCount = 1.0);

// Adds a line to the table of counters printed after the ratios: the named
// counters of one benchmark (their medians).
bool addCounterRow(const std::string& benchmark, const std::vector<std::string>& counters);

// Goals, printed last, each as met or missed and by how much: a ratio row's
// ratio at most `most` (the row is found by its figure), or a benchmark's
// counter (its median) at most `most`.
bool addRatioGoal(const std::string& figure, double most);
bool addCounterGoal(const std::string& benchmark, const std::string& counter, double most);

// The console report, which also keeps each benchmark's median for the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(OutputOptions options) : ConsoleReporter(options) {}
    void ReportRuns(const std::vector<Run>& runs) override;
    // Prints the table in Markdown, one row per pair whose two benchmarks
    // both ran; a pair of which one failed or did not run is named as such.
    void printTable(std::ostream& out) const;
    // The benchmarks that reported an error, with it, one per line.
    const std::vector<std::string>& failures() const { return failures_; }

private:
    struct Figure {
        double realNs = 0;
        std::map<std::string, double> counters;
    };
    std::map<std::string, Figure> figures_;
    std::vector<std::string> failures_;
};

}  // namespace bench

#endif
