#include <algorithm>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "panelhost/app/modes.h"
#include "panelhost/app/terminal_text.h"
#include "panelhost/app/termination.h"
#include "panelhost/scenario/instance_names_check.h"
#include "panelhost/scenario/scenario_parser.h"
#include "panelhost/scenario/run_session.h"
#include "panelhost/scenario/scenario_runner.h"
#include "panelhost/scenario/timeline_picture.h"
#include "panelhost/scenario/timeline_picture_drawing.h"
#include "panelhost/scenario/timeline_picture_file.h"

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

// --timeline FILE: one picture of every run of every file, a section each,
// titled by its file (and its run, in a file of several).
class RunPictures {
public:
    explicit RunPictures(std::size_t files) : files_(files) {}

    void hook(scenario::RunnerOptions& options) {
        options.sessionStarted = [this](scenario::RunSession& session, const scenario::Scenario& scenario,
                                        const scenario::Run& run) { started(session, scenario, run); };
        options.sessionEnded = [this](scenario::RunSession&, const scenario::ScenarioResult& result) {
            if (!current_) return;
            sections_.push_back(current_->section(result.stopped ? title_ + " (stopped before its end)" : ""));
            current_.reset();
        };
    }

    std::string svg() const {
        return scenario::drawTimelineSvg(files_ == 1 ? "panelhost scenario " + firstFile_
                                                     : "panelhost scenario: " + std::to_string(files_) + " files",
                                         sections_);
    }

private:
    void started(scenario::RunSession& session, const scenario::Scenario& scenario, const scenario::Run& run) {
        if (firstFile_.empty()) firstFile_ = scenario.path;
        title_ = scenario.path;
        if (scenario.runs.size() > 1) {
            const auto at = std::find_if(scenario.runs.begin(), scenario.runs.end(),
                                         [&](const scenario::Run& one) { return &one == &run; });
            title_ += run.title.empty() ? ", run " + std::to_string(at - scenario.runs.begin() + 1)
                                        : ", run \"" + run.title + "\"";
        }
        current_ = std::make_unique<scenario::TimelinePicture>(session, scenario::TimelinePicture::Options{0, title_});
    }

    std::size_t files_;
    std::string firstFile_;
    std::string title_;
    std::unique_ptr<scenario::TimelinePicture> current_;
    std::vector<scenario::TimelineSection> sections_;
};

}  // namespace

int runScenarios(const CommandLine& line, const ProgramContext& context) {
    // Every file is read first: a malformed one stops everything before any
    // run, so that a typing error is never mistaken for a failing facility.
    std::vector<std::string> files;
    if (!scenarioFiles(line.files, files, context.err)) return scenario::notRunnable;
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
    if (malformed) return scenario::notRunnable;

    const std::string plugin = pluginFor(line, context);
    const std::string facility = facilityFor(line, context);
    if (plugin.empty() || facility.empty() || !noRealDecks(facility, context)) return scenario::notRunnable;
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
    if (malformed) return scenario::notRunnable;
    std::unique_ptr<scenario::PictureFile> pictureFile;
    if (!pictureFileFor(line, context, pictureFile)) return scenario::notRunnable;
    RunPictures pictures(scenarios.size());

    scenario::RunnerOptions options;
    options.pluginPath = plugin;
    options.defaultFacility = facility;
    options.narrate = line.verbose;
    options.detail = line.detail;
    options.keepScratch = line.keep;
    options.width = scenario::outputColumns();
    // A run in progress ends at its next event, not at its end.
    options.stopRequested = [] { return termination::requested() != termination::Cause::none; };
    if (pictureFile) pictures.hook(options);
    // After Ctrl-C, SIGTERM or a reader that left, the run in progress goes
    // unshown and no other starts.
    termination::QuietOnStop quietOut(context.out);
    termination::QuietOnStop quietErr(context.err);
    std::ostream out(&quietOut);
    std::ostream err(&quietErr);
    scenario::ScenarioRunner runner(options, out, err);

    int status = scenario::allHeld;
    int passed = 0;
    for (const scenario::Scenario& one : scenarios) {
        if (termination::requested() != termination::Cause::none) break;
        const scenario::ScenarioResult result = runner.run(one);
        if (result.status == scenario::allHeld) ++passed;
        if (result.status > status) status = result.status;
        if (result.status == scenario::notRunnable) break;
    }
    // What ran is drawn, also when a stop ended it early.
    if (pictureFile) {
        try {
            pictureFile->commit(pictures.svg());
            out << "timeline picture: " << pictureFile->path() << '\n';
        } catch (const scenario::PictureFileError& error) {
            err << "panelhost: " << error.what() << '\n';
            status = scenario::notRunnable;
        }
    }
    if (termination::requested() != termination::Cause::none) return status;
    if (scenarios.size() > 1) {
        context.out << "scenarios: " << passed << " passed, " << scenarios.size() - passed << " failed\n";
    }
    return status;
}

}  // namespace panelhost::app
