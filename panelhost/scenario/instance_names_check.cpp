#include "panelhost/scenario/instance_names_check.h"

#include <filesystem>
#include <optional>
#include <vector>

#include "panelhost/core/instance_table.h"
#include "panelhost/facility/composite_instances.h"
#include "panelhost/facility/facility_error.h"
#include "panelhost/scenario/scenario_parser.h"

namespace panelhost::scenario {

namespace {

// The instances document a run's facility has.
std::string instancesDocumentOf(const Run& run, const std::string& defaultFacility) {
    std::string document =
        (std::filesystem::path(run.facility.empty() ? defaultFacility : run.facility) / "config" / "instances.xml")
            .string();
    for (const FacilityFile& file : run.files) {
        if (std::filesystem::path(file.destination).lexically_normal() == std::filesystem::path("config/instances.xml")) {
            document = file.source;
        }
    }
    return document;
}

// The slot a step names by instance, if any.
const SlotRef* namedSlot(const Step& step) {
    if (const auto* expectation = std::get_if<Expectation>(&step.what)) {
        return expectation->subject == Expectation::Subject::slot ? &expectation->slot : nullptr;
    }
    if (const auto* action = std::get_if<Action>(&step.what)) {
        const bool slotted = action->kind == Action::Kind::publish ||
                             (action->kind == Action::Kind::show && action->word == "slot");
        return slotted ? &action->slot : nullptr;
    }
    return nullptr;
}

void checkRun(const Scenario& scenario, const Run& run, const std::string& defaultFacility,
              std::vector<ScenarioProblem>& problems) {
    const std::string document = instancesDocumentOf(run, defaultFacility);
    std::optional<std::vector<std::string>> composites;
    try {
        std::vector<std::string> names;
        for (const CompositeInstance& composite : readCompositeInstancesFile(document).composites) {
            names.push_back(composite.name);
        }
        composites = std::move(names);
    } catch (const FacilityError&) {
        return;  // the run says what is wrong with the facility
    }
    // Read as the host reads it, so that a name passes here exactly when
    // the host can answer it.
    const InstanceTable table(document);
    for (const Step& step : run.steps) {
        const std::string& file = fileOf(scenario, step.file);
        if (const SlotRef* slot = namedSlot(step); slot != nullptr && !slot->instance.empty()) {
            const InstanceAnswer answer = table.lookup(slot->instance);
            if (!answer.reply && answer.problem.empty()) {
                problems.push_back({file, step.line,
                                    "the facility has no instance " + slot->instance +
                                        " with a device and an offset (" + document + ")"});
            }
        }
        const auto* action = std::get_if<Action>(&step.what);
        if (action == nullptr || action->kind != Action::Kind::use) continue;
        bool known = false;
        for (const std::string& name : *composites) known = known || name == action->word;
        if (known) continue;
        std::string list;
        for (const std::string& name : *composites) list += (list.empty() ? "" : ", ") + name;
        problems.push_back({file, step.line,
                            "the facility has no composite instance " + action->word + " (" +
                                (list.empty() ? std::string("it has none") : "its composites: " + list) + ")"});
    }
}

}  // namespace

void checkInstanceNames(const Scenario& scenario, const std::string& defaultFacility) {
    std::vector<ScenarioProblem> problems;
    for (const Run& run : scenario.runs) checkRun(scenario, run, defaultFacility, problems);
    if (!problems.empty()) throw ScenarioFileError(std::move(problems));
}

}  // namespace panelhost::scenario
