// panelhost demo: the shipped scenario demo.scenario (built into the
// program, demo_scenario_text.cpp) run through the session executor, as
// panelhost scenario --verbose runs it, on the example facility or on
// --facility DIR; the cycle follows the facility's first composite instance,
// whatever its members are named. Ends with the summary table.
#include <memory>
#include <string>
#include <vector>

#include "panelhost/app/demo_summary.h"
#include "panelhost/app/modes.h"
#include "panelhost/app/run_pictures.h"
#include "panelhost/app/termination.h"
#include "panelhost/facility/composite_instances.h"
#include "panelhost/facility/facility_error.h"
#include "panelhost/scenario/duration_text.h"
#include "panelhost/scenario/scenario_parser.h"
#include "panelhost/scenario/timeline.h"
#include "panelhost/scenario/timeline_picture_file.h"
#include "panelhost/session/run_narration.h"
#include "panelhost/session/session_executor.h"

namespace panelhost::app {

namespace {

const char* const kPictureTitle = "panelhost demo: one transmission cycle";

// What the demo's steps need of the first composite instance, "" when it
// has it all: the members the cycle acts on and reads.
std::string firstCompositeProblem(const std::vector<CompositeInstance>& composites, const std::string& facility) {
    if (composites.empty()) {
        return "the demo follows the first composite instance of the facility, and " + facility +
               " has none (config/instances.xml)";
    }
    const CompositeInstance& first = composites.front();
    std::string missing;
    auto need = [&](const std::string& instance, const char* role, const char* id) {
        if (instance.empty()) missing += (missing.empty() ? "" : ", ") + std::string(role) + " (" + id + ")";
    };
    need(first.hyperdeck, "a recorder", "Hyperdeck");
    need(first.studio, "a studio status", "RehTxStat");
    need(first.errorFlag, "an error flag", "ErrorStat");
    need(first.errorMessage, "an error message", "ErrorMsg");
    if (missing.empty()) return "";
    return "the demo follows the first composite instance of the facility " + facility + ", " + first.name +
           ", which has no member for " + missing;
}

void printBanner(const std::string& plugin, const std::string& facility,
                 const std::vector<CompositeInstance>& composites, std::ostream& out) {
    std::string names;
    for (size_t i = 0; i < composites.size(); ++i) names += (i == 0 ? "" : ", ") + composites[i].name;
    if (composites.size() > 1) {
        out << "panelhost demo: the automatics of " << plugin << ",\n"
            << "one for each composite instance (" << names << "), through one transmission cycle\n"
            << "of the facility " << facility << ":\n"
            << "the cycle drives " << composites.front().name << "'s studio, the others run beside it,\n"
            << "in virtual time (two minutes of facility time in a moment).\n";
    } else {
        out << "panelhost demo: the automatic of " << plugin << "\n"
            << "through one transmission cycle of the facility " << facility << ",\n"
            << "in virtual time (two minutes of facility time in a moment).\n";
    }
}

void printClosing(const session::ScenarioResult& result, const std::vector<CompositeInstance>& composites,
                  std::ostream& out) {
    if (result.status != session::allHeld) return;
    const std::string first = composites.empty() ? "" : composites.front().name;
    out << "\nThe automatic" << (composites.size() > 1 ? " of " + first : "") << " did all the demo expects ("
        << result.expectations << " checks)";
    if (composites.size() > 1) {
        std::string others;
        for (size_t i = 1; i < composites.size(); ++i) {
            others += (i == 1 ? "" : i + 1 == composites.size() ? " and " : ", ") + composites[i].name;
        }
        out << "; " << (composites.size() > 2 ? "those of " : "that of ") << others << " ran beside it";
    }
    out << ".\n";
}

}  // namespace

int runDemo(const CommandLine& line, const ProgramContext& context) {
    const std::string plugin = pluginFor(line, context);
    const std::string facility = facilityFor(line, context);
    if (plugin.empty() || facility.empty() || !noRealDecks(facility, context)) return session::notRunnable;

    scenario::Scenario demo;
    try {
        demo = scenario::parseScenario(demoScenarioText(), "demo.scenario", "");
    } catch (const scenario::ScenarioFileError& error) {
        context.err << "panelhost: the demo itself is malformed: " << error.what() << '\n';
        return session::notRunnable;
    }
    std::vector<CompositeInstance> composites;
    try {
        composites = readCompositeInstances(facility).composites;
        if (const std::string problem = firstCompositeProblem(composites, facility); !problem.empty()) {
            context.err << "panelhost: " << problem << '\n';
            return session::notRunnable;
        }
    } catch (const FacilityError&) {
        // The run says what is wrong with the facility.
    }
    std::unique_ptr<scenario::PictureFile> pictureFile;
    if (!pictureFileFor(line, context, pictureFile)) return session::notRunnable;
    printBanner(plugin, facility, composites, context.out);

    // After Ctrl-C, SIGTERM or a reader that left, the rest of the run goes
    // unshown and the demo ends at once after it.
    termination::QuietOnStop quietOut(context.out);
    termination::QuietOnStop quietErr(context.err);
    std::ostream out(&quietOut);
    std::ostream err(&quietErr);

    session::ExecutorOptions options;
    options.pluginPath = plugin;
    options.defaultFacility = facility;
    options.keepScratch = line.keep;
    options.showFinalPanel = true;
    options.setupProblemsNameTheFile = false;
    options.stopRequested = [] { return termination::requested() != termination::Cause::none; };
    session::SessionExecutor executor(options, out, err);
    session::RunNarration narration(out, line.detail, scenario::outputColumns());
    DemoSummaryObserver summary(composites, out);
    RunPictures pictures([](const session::RunInHand&) { return std::string(kPictureTitle); });
    executor.addObserver(narration);
    executor.addObserver(summary);
    if (pictureFile) executor.addObserver(pictures);

    session::ScenarioResult result;
    executor.execute(demo, demo.runs.front(), result);
    const bool stopped = termination::requested() != termination::Cause::none;
    if (!stopped) {
        printClosing(result, composites, out);
        if (result.status != session::notRunnable) {
            out << "\nSummary, " << scenario::formatDuration(summary.endMs()) << " of facility time:\n";
            summary.print(out);
        }
    }
    if (pictureFile && !pictures.empty()) {
        try {
            pictureFile->commit(pictures.svg(kPictureTitle));
            out << "\nThe run's timeline picture: " << pictureFile->path() << '\n';
        } catch (const scenario::PictureFileError& error) {
            err << "panelhost: " << error.what() << '\n';
            result.status = session::notRunnable;
        }
    }
    out.flush();
    err.flush();
    return result.status;
}

}  // namespace panelhost::app
