#include <string>
#include <vector>

#include "panelhost/app/modes.h"
#include "panelhost/app/termination.h"
#include "panelhost/facility/composite_instances.h"
#include "panelhost/facility/facility_error.h"
#include "panelhost/scenario/scenario_parser.h"
#include "panelhost/scenario/scenario_runner.h"

namespace panelhost::app {

const char* demoScenarioText() {
    return R"(# panelhost demo: one transmission cycle of studio 1 on the example facility.
say The host loads the plug-in: the automatic opens its log, shows its status panel and starts its start-up timer.
load
expect sent is PS '1' 'status.velk_ui'

say The parent panel names the composite instance studio1_rot: the automatic looks up the recorder, the studio status slot and its two error outputs, registers for them, starts its watchdog, reports status 0 and polls the current values.
instance studio1_rot
expect slot rot_error_flag is 0
expect panel Hdk_InstanceName text is hyperdeck_1
expect panel HD_Transport text is stopped

at 2s
say Two seconds after it was made, the start-up test: the instance is resolved and the recorder and the studio have both answered, so processing is enabled.
expect panel logger text ends Startup initialisation complete.

at 5s
say Rehearsal (studio status 1): nothing records yet, so nothing is stopped.
studio 1
expect panel St_Stat_02 statesheet is alarm_ok

at 10s
say Transmission (status 2): the automatic checks media and record time, starts its transport timer and tells the recorder to record a clip named after the stem and the local time.
studio 2
after 1s
say The recorder reports "record": the automatic confirms with status 0 "Recording" in its error outputs.
expect panel HD_Transport text is record
expect slot rot_error_flag is 0
expect slot rot_error_msg is Recording
show slot rot_error_flag
show slot rot_error_msg

at 31s
say At 30 s the watchdog wrote its first word to slot 4096; the driver controls its infodriver and keeps quiet, so all is well.
expect sent is IW 101 'pong' 4096 0
expect slot rot_error_flag is 0

at 1m
say A new clip while on air (status 3 from 2): the automatic stops the recording and two seconds later records under a new name.
studio 3
after 3s
expect panel HD_Transport text is record
expect sent count 2 starts IW 101 'ZiD_Rot_
expect slot rot_error_msg is Recording

at 2m
say Back to rehearsal (status 1): the automatic stops the recording.
studio 1
after 1s
expect panel HD_Transport text is stopped
expect last log ends Recording stopped
expect no host errors
show recorder
say The end of the cycle.
)";
}

int runDemo(const CommandLine& line, const ProgramContext& context) {
    const std::string plugin = pluginFor(line, context);
    const std::string facility = facilityFor(line, context);
    if (plugin.empty() || facility.empty() || !noRealDecks(facility, context)) return scenario::notRunnable;

    scenario::Scenario demo;
    try {
        demo = scenario::parseScenario(demoScenarioText(), "demo", "");
    } catch (const scenario::ScenarioFileError& error) {
        context.err << "panelhost: the demo itself is malformed: " << error.what() << '\n';
        return scenario::notRunnable;
    }
    // The cycle is studio1_rot's; in a facility of several composites the
    // header says which automatic it follows.
    std::string composites;
    try {
        const std::vector<CompositeInstance> all = readCompositeInstances(facility).composites;
        for (size_t i = 0; all.size() > 1 && i < all.size(); ++i) composites += (i == 0 ? "" : ", ") + all[i].name;
    } catch (const FacilityError&) {
        // The run says what is wrong with the facility.
    }
    context.out << "panelhost demo: the automatic of " << plugin << "\n"
                << (composites.empty() ? "" : "for studio1_rot, of the composite instances " + composites + ",\n")
                << "through one transmission cycle of the facility " << facility << ",\n"
                << "in virtual time (two minutes of facility time in a moment).\n";
    scenario::RunnerOptions options;
    options.pluginPath = plugin;
    options.defaultFacility = facility;
    options.narrate = true;
    options.detail = line.detail;
    options.showFinalPanel = true;
    options.keepScratch = line.keep;
    options.quiet = true;
    // After Ctrl-C, SIGTERM or a reader that left, the rest of the run goes
    // unshown and the demo ends at once after it.
    termination::QuietOnStop quietOut(context.out);
    termination::QuietOnStop quietErr(context.err);
    std::ostream out(&quietOut);
    std::ostream err(&quietErr);
    scenario::ScenarioRunner runner(options, out, err);
    const scenario::ScenarioResult result = runner.run(demo);
    if (termination::requested() != termination::Cause::none) return result.status;
    if (result.status == scenario::allHeld) {
        context.out << "\nThe automatic" << (composites.empty() ? "" : " of studio1_rot") << " did all the demo expects ("
                    << result.expectations << " checks).\n";
    } else if (!line.facility.empty()) {
        context.err << "(the demo expects the example facility's devices, instance names and stem; "
                    << "a facility of your own may differ: try panelhost run --facility DIR)\n";
    }
    return result.status;
}

}  // namespace panelhost::app
