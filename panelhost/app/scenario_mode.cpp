#include <algorithm>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "panelhost/app/modes.h"
#include "panelhost/app/terminal_text.h"
#include "panelhost/app/run_pictures.h"
#include "panelhost/app/termination.h"
#include "panelhost/scenario/instance_names_check.h"
#include "panelhost/scenario/scenario_parser.h"
#include "panelhost/scenario/timeline_picture_file.h"
#include "panelhost/session/scenario_runner.h"

namespace panelhost::app {

namespace {

// The files to run: each FILE as given, and for a folder the ".scenario"
// files directly in it, by name (not its sub-folders, and not the preludes
// that scenarios include). False, with the reason on `err`, for a folder
// that cannot be read or holds none.
bool scenarioFiles(const std::vector<std::string>& given, std::vector<std::string>& files, std::ostream& err) {
    namespace fs = std::filesystem;
    for (const std::string& path : given) {
        std::error_code error;
        if (!fs::is_directory(path, error)) {
            files.push_back(path);  // reading it says what is wrong with it, if anything
            continue;
        }
        std::vector<std::string> found;
        for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
            const fs::path& entry = it->path();
            std::error_code kind;
            if (entry.extension() == ".scenario" && it->is_regular_file(kind)) found.push_back(entry.string());
        }
        if (error) {
            err << path << ": cannot read the folder: " << error.message() << '\n';
            return false;
        }
        if (found.empty()) {
            err << path << ": the folder holds no .scenario file\n";
            return false;
        }
        std::sort(found.begin(), found.end());
        files.insert(files.end(), found.begin(), found.end());
    }
    return true;
}

// A run's section of the --timeline picture: its file, and its run in a
// file of several.
std::string sectionTitle(const session::RunInHand& inHand) {
    const scenario::Scenario& scenario = inHand.scenario;
    std::string title = scenario.path;
    if (scenario.runs.size() > 1) {
        const auto at = std::find_if(scenario.runs.begin(), scenario.runs.end(),
                                     [&](const scenario::Run& one) { return &one == &inHand.run; });
        title += inHand.run.title.empty() ? ", run " + std::to_string(at - scenario.runs.begin() + 1)
                                          : ", run \"" + inHand.run.title + "\"";
    }
    return title;
}

}  // namespace

int runScenarios(const CommandLine& line, const ProgramContext& context) {
    // Every file is read first: a malformed one stops everything before any
    // run, so that a typing error is never mistaken for a failing facility.
    std::vector<std::string> files;
    if (!scenarioFiles(line.files, files, context.err)) return session::notRunnable;
    std::vector<scenario::Scenario> scenarios;
    bool malformed = false;
    for (const std::string& file : files) {
        try {
            scenarios.push_back(scenario::readScenarioFile(file));
        } catch (const scenario::ScenarioFileError& error) {
            printProblems(error, context.err);
            malformed = true;
        }
    }
    if (malformed) return session::notRunnable;

    const std::string plugin = pluginFor(line, context);
    const std::string facility = facilityFor(line, context);
    if (plugin.empty() || facility.empty() || !noRealDecks(facility, context)) return session::notRunnable;
    // The names the steps use, against the facilities they run on: read
    // as a file's other mistakes are, every one of every file at once.
    for (const scenario::Scenario& one : scenarios) {
        try {
            scenario::checkInstanceNames(one, facility);
        } catch (const scenario::ScenarioFileError& error) {
            printProblems(error, context.err);
            malformed = true;
        }
    }
    if (malformed) return session::notRunnable;
    std::unique_ptr<scenario::PictureFile> pictureFile;
    if (!pictureFileFor(line, context, pictureFile)) return session::notRunnable;
    RunPictures pictures(sectionTitle);

    session::RunnerOptions options;
    options.pluginPath = plugin;
    options.defaultFacility = facility;
    options.narrate = line.verbose;
    options.detail = line.detail;
    options.keepScratch = line.keep;
    options.width = scenario::outputColumns();
    // A run in progress ends at its next event, not at its end.
    options.stopRequested = [] { return termination::requested() != termination::Cause::none; };
    // After Ctrl-C, SIGTERM or a reader that left, the run in progress goes
    // unshown and no other starts.
    termination::QuietOnStop quietOut(context.out);
    termination::QuietOnStop quietErr(context.err);
    std::ostream out(&quietOut);
    std::ostream err(&quietErr);
    session::ScenarioRunner runner(options, out, err);
    if (pictureFile) runner.addObserver(pictures);

    int status = session::allHeld;
    int passed = 0;
    for (const scenario::Scenario& one : scenarios) {
        if (termination::requested() != termination::Cause::none) break;
        const session::ScenarioResult result = runner.run(one);
        if (result.status == session::allHeld) ++passed;
        if (result.status > status) status = result.status;
        if (result.status == session::notRunnable) break;
    }
    // What ran is drawn, also when a stop ended it early.
    if (pictureFile) {
        try {
            pictureFile->commit(pictures.svg(scenarios.size() == 1
                                                 ? "panelhost scenario " + scenarios.front().path
                                                 : "panelhost scenario: " + std::to_string(scenarios.size()) +
                                                       " files"));
            out << "timeline picture: " << pictureFile->path() << '\n';
        } catch (const scenario::PictureFileError& error) {
            err << "panelhost: " << error.what() << '\n';
            status = session::notRunnable;
        }
    }
    if (termination::requested() != termination::Cause::none) return status;
    if (scenarios.size() > 1) {
        context.out << "scenarios: " << passed << " passed, " << scenarios.size() - passed << " failed\n";
    }
    return status;
}

}  // namespace panelhost::app
