// panelhost soak: facility hours in virtual time, the automatics' random
// days and their promises (panelhost/soak/soak_run.h), and a summary.
#include <cstdio>
#include <sstream>
#include <string>

#include "panelhost/app/modes.h"
#include "panelhost/app/termination.h"
#include "panelhost/scenario/duration_text.h"
#include "panelhost/session/scenario_runner.h"
#include "panelhost/soak/soak_run.h"

namespace panelhost::app {

namespace {

std::string fixed(double value, int decimals) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string hoursText(double hours) {
    std::ostringstream text;
    text << hours;
    return text.str() + (hours == 1 ? " facility hour" : " facility hours");
}

std::string commandText(const CommandLine& line) {
    std::ostringstream text;
    text << "panelhost soak --hours " << line.soakHours << " --automatics " << line.automatics << " --seed "
         << line.seed;
    return text.str();
}

std::string heapLine(const soak::SoakResult& result) {
    if (!result.heapAtEnd.bytes) return "not measured: " + result.heapAtEnd.why;
    std::string text;
    if (result.heapAtHourOne.bytes) text = soak::heapText(*result.heapAtHourOne.bytes) + " at hour 1, ";
    text += soak::heapText(*result.heapAtEnd.bytes) + " at the end";
    if (!result.heapVerdict.empty()) text += " (" + result.heapVerdict + ")";
    return text;
}

bool isPromise(soak::Invariant invariant) {
    return invariant != soak::Invariant::hostContract && invariant != soak::Invariant::reportedLinesLogged;
}

std::string secondsText(int64_t ms) { return std::to_string(ms / 1000) + " s"; }

// "3600 s recordable on air, 3540 s recorded (98.3 %)".
std::string coverageText(const soak::Coverage& coverage) {
    std::string text = secondsText(coverage.recordableMs) + " recordable on air, " +
                       secondsText(coverage.recordedMs) + " recorded";
    if (coverage.recordableMs > 0) {
        text += " (" +
                fixed(100.0 * static_cast<double>(coverage.recordedMs) /
                          static_cast<double>(coverage.recordableMs),
                      1) +
                " % of the recordable)";
    }
    return text + ", of " + secondsText(coverage.onAirMs) + " on air";
}

void printSummary(const CommandLine& line, const soak::SoakResult& result, std::ostream& out) {
    const double facilityHours = static_cast<double>(result.facilityMs) / 3600000.0;
    const double perSecond = result.wallSeconds > 0 ? facilityHours / result.wallSeconds : 0;
    const soak::InvariantCounts& counts = result.counts;
    out << "\nSummary, " << scenario::formatDuration(result.facilityMs) << " of facility time, " << line.automatics
        << (line.automatics == 1 ? " automatic" : " automatics") << ", seed " << line.seed << ":\n"
        << "  facility hours per wall second  " << fixed(perSecond, perSecond < 0.1 ? 4 : 2) << " (" << fixed(result.wallSeconds, 2)
        << " s of wall time)\n"
        << "  record commands                 " << counts.recordCommands << " (and " << counts.stopCommands
        << " stop commands)\n"
        << "  recordings confirmed            " << counts.confirmed << " (and " << counts.reported
        << " failures reported)\n"
        << "  studio changes                  " << result.studioChanges << "\n"
        << "  faults injected                 " << result.faults << " (" << result.undone << " of them undone since; "
        << result.refused << " more refused by the recorder)\n"
        << "  promises checked                P1 to P5 for every automatic at each of " << counts.checks
        << " checks\n"
        << "  coverage                        " << coverageText(result.totalCoverage) << "\n";
    for (const auto& [name, coverage] : result.coverage) {
        out << "    " << name << std::string(name.size() < 14 ? 14 - name.size() : 1, ' ') << coverageText(coverage)
            << "\n";
    }
    out << "  heap in use                     " << heapLine(result) << "\n";
}

}  // namespace

int runSoak(const CommandLine& line, const ProgramContext& context) {
    const std::string plugin = pluginFor(line, context);
    const std::string facility = facilityFor(line, context);
    if (plugin.empty() || facility.empty()) return session::notRunnable;

    soak::SoakSettings settings;
    settings.pluginPath = plugin;
    settings.facilityDir = facility;
    settings.facilityGiven = !line.facility.empty();
    settings.hours = line.soakHours;
    settings.seed = line.seed;
    settings.automatics = line.automatics;
    settings.replayDir = line.replayDir;
    settings.command = commandText(line);
    settings.keep = line.keep;
    settings.stopRequested = [] { return termination::requested() != termination::Cause::none; };
    if (line.verbose) {
        settings.progress = [&context](const std::string& text) { context.out << "  " << text << std::endl; };
    }

    // The facility lends its panels and object settings; the instances are
    // the soak's own, one composite per automatic.
    context.out << "panelhost soak: " << hoursText(line.soakHours) << " in virtual time of the facility " << facility
                << ",\n" << line.automatics << (line.automatics == 1 ? " automatic" : " automatics")
                << " on instances laid out for the soak, seed " << line.seed
                << ": random studio changes and recorder faults,\npromises checked throughout" << std::endl;
    const soak::SoakResult result = soak::runFacilitySoak(settings);
    using Outcome = soak::SoakResult::Outcome;
    if (result.outcome == Outcome::notRunnable) {
        context.err << "panelhost: " << result.problem << '\n';
        return session::notRunnable;
    }
    if (!result.scratchDir.empty() && line.keep) context.out << "The soak used the facility copy " << result.scratchDir << " (kept)\n";
    if (result.outcome == Outcome::stopped) {
        context.err << "panelhost soak: stopped at " << scenario::formatDuration(result.facilityMs)
                    << " of facility time; every promise held until then\n";
        return session::allHeld;
    }
    printSummary(line, result, context.out);
    switch (result.outcome) {
        case Outcome::held:
            context.out << "Every promise held.\n";
            return session::allHeld;
        case Outcome::breached:
            if (result.breach) {
                context.err << "panelhost soak: " << (isPromise(result.breach->invariant) ? "promise" : "invariant")
                            << " broken: " << result.breach->message << '\n';
                if (!result.replayPath.empty()) {
                    context.err << "  the run up to it, as a scenario: " << result.replayPath
                                << "\n  (panelhost scenario --verbose FILE runs it again)\n";
                } else {
                    context.err << "  no replay was written: " << result.replayProblem << '\n';
                }
            } else {
                context.err << "panelhost soak: invariant broken: " << result.heapBreach << '\n';
            }
            return session::failed;
        case Outcome::failed:
            context.err << "panelhost soak: a step could not be carried out: " << result.problem << '\n';
            return session::failed;
        case Outcome::stopped:
        case Outcome::notRunnable:
            break;
    }
    return session::failed;
}

}  // namespace panelhost::app
