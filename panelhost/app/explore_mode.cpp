// panelhost explore: every short sequence of the explorer's alphabet, then
// random long ones, each run on the plug-in with its promises checked
// (panelhost/explore/explore_run.h), and a summary.
#include <cstdio>
#include <sstream>
#include <string>

#include "panelhost/app/modes.h"
#include "panelhost/app/termination.h"
#include "panelhost/explore/alphabet.h"
#include "panelhost/explore/explore_run.h"
#include "panelhost/explore/sequence_run.h"
#include "panelhost/explore/sequence_space.h"
#include "panelhost/scenario/duration_text.h"
#include "panelhost/session/scenario_runner.h"

namespace panelhost::app {

namespace {

using explore::ExploreResult;
using explore::PhaseTally;

// The buffer bounds the result: snprintf would cut a longer number rather than write past the end.
std::string fixed(double value, int decimals) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Rebuilds the command from the parsed values, so length, seconds, random length and seed are
// spelled out whether or not the user typed them. runExplore hands it to the explorer with the
// settings.
std::string commandText(const CommandLine& line) {
    std::ostringstream text;
    text << "panelhost explore --length " << line.exploreLength << " --seconds " << line.exploreSeconds
         << " --random-length " << line.randomLength << " --seed " << line.seed;
    return text.str();
}

std::string lettersText(uint64_t n) { return std::to_string(n) + (n == 1 ? " letter" : " letters"); }

std::string alphabetText() {
    std::string text;
    for (const explore::Letter letter : explore::alphabet()) {
        text += (text.empty() ? "" : ", ") + explore::letterName(letter);
    }
    return text;
}

// Microseconds of a worker's wall time per sequence run.
std::string costText(const PhaseTally& tally) {
    // Sequences cut short took a worker's time too, so they share in the average. With 200 run, 50
    // cut short and 0.5 s in total the text says 2000 us each.
    const uint64_t runs = tally.run + tally.cutShort;
    // Nothing ran, so there is no average, and the division below would be by zero.
    if (runs == 0) return "";
    return " (" + fixed(tally.runSeconds * 1e6 / static_cast<double>(runs), 0) + " us each in a worker)";
}

void printBreaches(const PhaseTally& tally, std::ostream& out) {
    out << "    breaking a promise             " << tally.breachingCount();
    // Longer sequences that merely extend a breaking one are counted apart from those run, and are
    // mentioned only when there are some.
    if (tally.inherited > 0) out << " run, " << tally.inherited << " more extending them";
    out << '\n';
    for (const auto& [promise, count] : tally.breaching) out << "      " << promise << ": " << count << '\n';
}

// Prints the exhaustive phase first and the random one after it, if it ran. Sequences cut short
// appear here as part of the pruned ones, although costText counts them among the runs.
void printSummary(const CommandLine& line, const ExploreResult& result, std::ostream& out) {
    const PhaseTally& all = result.exhaustive;
    out << "\nSummary, " << result.workers << (result.workers == 1 ? " worker" : " workers") << ":\n"
        << "  every sequence of up to " << lettersText(static_cast<uint64_t>(line.exploreLength)) << ": "
        << all.sequences;
    const uint64_t every = explore::sequencesUpTo(static_cast<size_t>(line.exploreLength));
    // The full number is added only when the phase covered less of the space, as it can when the
    // exploration ends early.
    if (all.sequences < every) out << " of " << every;
    out << " in " << fixed(result.exhaustiveWallSeconds, 1) << " s of wall time\n"
        << "    run                            " << all.run << costText(all) << '\n'
        << "    the same run as another        " << all.pruned << " (" << all.cutShort
        << " cut short at a letter that changes nothing where it comes; the others reorder or regroup waits, "
           "or extend such a sequence)\n";
    printBreaches(all, out);
    if (!result.randomRan) return;
    const PhaseTally& random = result.random;
    out << "  random sequences of " << lettersText(static_cast<uint64_t>(line.randomLength)) << ", seed "
        << line.seed << ": " << random.sequences << " in " << fixed(result.randomWallSeconds, 1)
        << " s of wall time" << costText(random) << '\n';
    printBreaches(random, out);
}

}  // namespace

// Resolves the paths, announces the plan, explores, and then reports in a fixed order: the outcome
// that prevents a summary, the summary itself, failures, and last the broken promises with their
// replays. Counts and summary go to the output, problems and breaches to the error stream.
int runExplore(const CommandLine& line, const ProgramContext& context) {
    const std::string plugin = pluginFor(line, context);
    const std::string facility = facilityFor(line, context);
    if (plugin.empty() || facility.empty()) return session::notRunnable;

    explore::ExploreSettings settings;
    settings.pluginPath = plugin;
    settings.facilityDir = facility;
    // Taken from the option as typed, because the resolved facility is non-empty by now whether or
    // not the user named one.
    settings.facilityGiven = !line.facility.empty();
    settings.longest = static_cast<size_t>(line.exploreLength);
    settings.randomSeconds = line.exploreSeconds;
    settings.randomLength = static_cast<size_t>(line.randomLength);
    settings.seed = line.seed;
    settings.workers = line.workers;
    settings.replayDir = line.replayDir;
    settings.command = commandText(line);
    settings.keep = line.keep;
    // Lets the exploration ask whether a stop was requested; the outcome "stopped" is handled
    // below.
    settings.stopRequested = [] { return termination::requested() != termination::Cause::none; };
    if (line.verbose) {
        // Holds the context by reference, which is sound because the exploration runs within this
        // call. Each line is flushed so that progress is seen as it happens.
        settings.progress = [&context](const std::string& text) { context.out << "  " << text << std::endl; };
    }

    // The plan is printed from the same settings the explorer receives, so the number of sequences
    // matches the search to come.
    context.out << "panelhost explore: every sequence of up to "
                << lettersText(static_cast<uint64_t>(line.exploreLength)) << " ("
                << explore::sequencesUpTo(settings.longest) << ") of " << explore::alphabetSize << ": "
                << alphabetText() << ";\n  each from " << scenario::formatDuration(explore::sequenceStartMs)
                << " after the automatic was loaded, and then "
                << scenario::formatDuration(explore::settleMsFor(settings.bounds))
                << " more, its promises checked throughout";
    if (line.exploreSeconds > 0) {
        context.out << ";\n  then random sequences of " << lettersText(static_cast<uint64_t>(line.randomLength))
                    << " for " << line.exploreSeconds << " s (seed " << line.seed << ")";
    }
    // Flushes the announcement before the long call below, so it does not sit in a buffer
    // meanwhile.
    context.out << std::endl;
    const ExploreResult result = explore::runExploration(settings);
    using Outcome = ExploreResult::Outcome;
    // Nothing was explored, so this leaves before the summary.
    if (result.outcome == Outcome::notRunnable) {
        context.err << "panelhost: " << result.problem << '\n';
        return session::notRunnable;
    }
    if (!result.scratchDir.empty() && line.keep) {
        context.out << "The explorer used the facility copy " << result.scratchDir << " (kept)\n";
    }
    // Printed for failed and stopped explorations as well, to show how far they came.
    printSummary(line, result, context.out);
    // A failure of the exploration itself takes precedence: it returns before any breach is
    // listed.
    if (result.outcome == Outcome::failed) {
        context.err << "panelhost explore: " << result.problem << '\n';
        return session::failed;
    }
    // A stop does not end the report; breaches found until then are still listed and decide the
    // result.
    if (result.outcome == Outcome::stopped) context.err << "panelhost explore: stopped before the end\n";
    const bool broke = result.exhaustive.breachingCount() + result.exhaustive.inherited +
                           result.random.breachingCount() > 0;
    if (!broke) {
        // A stopped exploration without a breach also returns allHeld, but the claim that every
        // promise held is made only for one that ran to its end.
        if (result.outcome == Outcome::held) context.out << "Every promise held.\n";
        return session::allHeld;
    }
    // The first replay is introduced as the first break of all, each later one by the promise it
    // broke.
    bool first = true;
    for (const explore::Replay& replay : result.replays) {
        if (first) {
            context.err << "panelhost explore: a promise broke: " << replay.message << '\n'
                        << "  the first breaking sequence";
        } else {
            context.err << "  the first sequence that broke " << replay.finding.promise << ": " << replay.message
                        << '\n'
                        << "   ";
        }
        context.err << " (" << replay.phase << ", " << lettersText(replay.finding.length);
        // The length is that of the sequence as found, letters that of the one shown. A sequence
        // of 40 reduced to 3 reads "40 letters shrunk to 3"; equal numbers leave the addition out.
        if (replay.letters != replay.finding.length) context.err << " shrunk to " << replay.letters;
        context.err << "): " << replay.sequence << '\n';
        // Path and problem are tested separately, so a replay may show either, both or neither.
        if (!replay.path.empty()) context.err << "  as a scenario: " << replay.path << '\n';
        if (!replay.problem.empty()) context.err << "  no replay: " << replay.problem << '\n';
        first = false;
    }
    if (!result.replays.empty()) context.err << "  (panelhost scenario --verbose FILE runs one again)\n";
    // The result follows the counts, so a breach fails the run even when no replay was made of it.
    return session::failed;
}

}  // namespace panelhost::app
