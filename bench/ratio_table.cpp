/*
 * Joins benchmark results to rows and goals declared elsewhere, matching them by registered
 * benchmark name. The add functions fill three tables held in this file; ReportRuns then stores
 * one figure per name while the benchmarks run. printTable reads both afterwards, so it has to be
 * called once the runs are over. Names are looked up only at printing, and one without a figure
 * shows up as a dash or as not run.
 */
#include "bench/ratio_table.h"

#include <cstdio>
#include <optional>

namespace bench {

namespace {

// A local static is built on first use, so rows can be added from static initialisers in other
// source files, whatever order those run in. The other two tables work the same way.
std::vector<RatioRow>& rows() {
    static std::vector<RatioRow> table;
    return table;
}

// Benchmarks may report in different units; their times are brought to nanoseconds before they are
// divided. For example, 2.5 in microseconds becomes 2500.
double toNanoseconds(double value, benchmark::TimeUnit unit) {
    switch (unit) {
    case benchmark::kSecond:
        return value * 1e9;
    case benchmark::kMillisecond:
        return value * 1e6;
    case benchmark::kMicrosecond:
        return value * 1e3;
    case benchmark::kNanosecond:
        break;
    }
    return value;
}

// Picks the largest unit that keeps the value at 1 or more, falling back to nanoseconds: 1234567
// gives "1.23 ms".
std::string duration(double ns) {
    char text[32];
    if (ns >= 1e9) {
        std::snprintf(text, sizeof text, "%.3g s", ns / 1e9);
    } else if (ns >= 1e6) {
        std::snprintf(text, sizeof text, "%.3g ms", ns / 1e6);
    } else if (ns >= 1e3) {
        std::snprintf(text, sizeof text, "%.3g us", ns / 1e3);
    } else {
        std::snprintf(text, sizeof text, "%.3g ns", ns);
    }
    return text;
}

// A counter's value as it reads best: three digits, large ones whole.
std::string count(const std::map<std::string, double>& counters, const char* name) {
    const auto found = counters.find(name);
    if (found == counters.end()) return "-";
    char text[32];
    // From 100 up, "%.3g" could turn to an exponent, 1234 becoming "1.23e+03"; "%.0f" keeps it
    // "1234".
    std::snprintf(text, sizeof text, found->second >= 100 ? "%.0f" : "%.3g", found->second);
    return text;
}

struct CounterRow {
    std::string benchmark;
    std::vector<std::string> counters;
};

std::vector<CounterRow>& counterRows() {
    static std::vector<CounterRow> table;
    return table;
}

struct Goal {
    std::string benchmark;
    std::string counter;  // empty: the ratio of the row whose figure is `benchmark`
    double most;
};

std::vector<Goal>& goals() {
    static std::vector<Goal> table;
    return table;
}

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", value);
    return text;
}

}  // namespace

bool addRatioGoal(const std::string& figure, double most) {
    goals().push_back(Goal{figure, std::string(), most});
    return true;
}

bool addCounterGoal(const std::string& benchmark, const std::string& counter, double most) {
    goals().push_back(Goal{benchmark, counter, most});
    return true;
}

bool addCounterRow(const std::string& benchmark, const std::vector<std::string>& counters) {
    counterRows().push_back(CounterRow{benchmark, counters});
    return true;
}

bool addRatioRow(const std::string& figure, const std::string& floor, const std::string& what, double perCount) {
    rows().push_back(RatioRow{figure, floor, what, perCount});
    return true;
}

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        // A failed run leaves no figure of its own, only an entry in failures_.
        if (run.error_occurred) {
            failures_.push_back(run.benchmark_name() + ": " + run.error_message);
            continue;
        }
        // With repetitions, the first one is stored, later ones are skipped because the name is
        // taken, and the median finally overwrites it. Other aggregates, such as the mean, are
        // ignored.
        const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
        // The name as registered, without the suffixes the library adds
        // for options such as real time.
        const std::string name = run.run_name.function_name;
        // A lone run stands until the median of its repetitions arrives.
        if (!median && (run.run_type == Run::RT_Aggregate || figures_.count(name) != 0)) continue;
        Figure figure;
        figure.realNs = toNanoseconds(run.GetAdjustedRealTime(), run.time_unit);
        for (const auto& counter : run.counters) figure.counters[counter.first] = counter.second.value;
        figures_[name] = figure;
    }
}

void RatioReporter::printTable(std::ostream& out) const {
    out << "\n| Figure | Median | Floor | Median | Ratio | Allocations (figure / floor) | What it shows |\n"
        << "|---|---|---|---|---|---|---|\n";
    for (const RatioRow& row : rows()) {
        const auto figure = figures_.find(row.figure);
        const auto floor = figures_.find(row.floor);
        // The pair needs both figures; this check also guards the iterators used below.
        if (figure == figures_.end() || floor == figures_.end()) {
            out << "| " << row.figure << " | - | " << row.floor << " | - | not run or failed | - | " << row.what
                << " |\n";
            continue;
        }
        char ratio[32];
        // With a figure of 3000 ns, a floor of 500 ns and a perCount of 3, this prints 2.00.
        std::snprintf(ratio, sizeof ratio, "%.2f", figure->second.realNs / floor->second.realNs / row.perCount);
        out << "| " << row.figure << " | " << duration(figure->second.realNs) << " | " << row.floor << " | "
            << duration(floor->second.realNs) << " | " << ratio << " | " << count(figure->second.counters, "allocs")
            << " / " << count(floor->second.counters, "allocs") << " | " << row.what << " |\n";
    }
    // Rows with the same counters share one table.
    const std::vector<std::string>* heading = nullptr;
    for (const CounterRow& row : counterRows()) {
        // Compares the names, not the pointers, and only with the row before: rows with equal
        // counters must be added one after another to share a heading.
        if (heading == nullptr || *heading != row.counters) {
            heading = &row.counters;
            out << "\n| Benchmark |";
            for (const std::string& counter : row.counters) out << " " << counter << " |";
            out << "\n|---|";
            for (std::size_t i = 0; i < row.counters.size(); ++i) out << "---|";
            out << "\n";
        }
        const auto figure = figures_.find(row.benchmark);
        out << "| " << row.benchmark << " |";
        for (const std::string& counter : row.counters) {
            out << " " << (figure == figures_.end() ? std::string("-") : count(figure->second.counters, counter.c_str()))
                << " |";
        }
        out << "\n";
    }
    if (goals().empty()) return;
    out << "\n| Goal | Measured | Verdict |\n|---|---|---|\n";
    for (const Goal& goal : goals()) {
        // Stays empty when a benchmark, its floor or the counter is missing, so that a goal
        // without a measurement is never reported as met.
        std::optional<double> measured;
        std::string what;
        if (goal.counter.empty()) {
            what = goal.benchmark + ": ratio at most " + number(goal.most);
            for (const RatioRow& row : rows()) {
                const auto figure = figures_.find(row.figure);
                const auto floor = figures_.find(row.floor);
                // The loop runs on after a match, so if several rows share the figure, the last
                // one with both results counts.
                if (row.figure != goal.benchmark || figure == figures_.end() || floor == figures_.end()) continue;
                measured = figure->second.realNs / floor->second.realNs / row.perCount;
            }
        } else {
            what = goal.benchmark + ": " + goal.counter + " at most " + number(goal.most);
            const auto figure = figures_.find(goal.benchmark);
            if (figure != figures_.end()) {
                const auto counter = figure->second.counters.find(goal.counter);
                if (counter != figure->second.counters.end()) measured = counter->second;
            }
        }
        out << "| " << what << " | ";
        if (!measured) {
            out << "- | not run or failed |\n";
        } else if (*measured <= goal.most) {
            out << number(*measured) << " | met |\n";
        } else {
            char missed[48];
            // The excess is relative to the goal: 1.5 measured against at most 1.2 reads "missed
            // by 25 %".
            std::snprintf(missed, sizeof missed, "missed by %.0f %%", (*measured / goal.most - 1) * 100);
            out << number(*measured) << " | " << missed << " |\n";
        }
    }
}

}  // namespace bench
