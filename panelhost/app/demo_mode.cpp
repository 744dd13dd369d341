#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "panelhost/app/demo_summary.h"
#include "panelhost/app/modes.h"
#include "panelhost/app/termination.h"
#include "panelhost/core/clock.h"
#include "panelhost/facility/composite_instances.h"
#include "panelhost/facility/facility_error.h"
#include "panelhost/scenario/calendar_time.h"
#include "panelhost/scenario/duration_text.h"
#include "panelhost/scenario/expectation_check.h"
#include "panelhost/scenario/run_session.h"
#include "panelhost/scenario/scenario_parser.h"
#include "panelhost/scenario/scenario_runner.h"
#include "panelhost/scenario/scratch_facility.h"
#include "panelhost/scenario/timeline.h"
#include "panelhost/scenario/timeline_picture.h"
#include "panelhost/scenario/timeline_picture_drawing.h"
#include "panelhost/scenario/timeline_picture_file.h"

namespace panelhost::app {

const char* demoScenarioText() {
    return R"(# panelhost demo: one transmission cycle of studio 1 on the example facility.
say The host loads the plug-in once for every composite instance and names each automatic's instance, as a facility's host does at start: the automatic opens its log, shows its status panel, starts its start-up timer, looks up the recorder, the studio status slot and its two error outputs, registers for them, starts its watchdog, reports status 0 and polls the current values.
load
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

namespace {

struct DemoResult {
    int status = scenario::allHeld;
    int expectations = 0;
    // With --timeline: what the run drew, once it ran.
    std::optional<scenario::TimelineSection> picture;
};

const char* const kPictureTitle = "panelhost demo: one transmission cycle";

// Where each automatic's slots lie, for the summary.
std::vector<DemoSummary::Watched> watchedSlots(const scenario::RunSession& session,
                                               const std::vector<CompositeInstance>& composites) {
    std::vector<DemoSummary::Watched> all;
    for (const CompositeInstance& composite : composites) {
        DemoSummary::Watched watched;
        watched.composite = composite.name;
        if (const FacilityAutomatic* automatic = session.facility().find(composite.name)) {
            if (automatic->recorder != nullptr) {
                watched.transport = DemoSummary::Place{automatic->recorder->device(),
                                                       automatic->recorder->slot(hyperdeck_slot_map::transportSlot)};
            }
            if (automatic->studio != nullptr) {
                watched.studio = DemoSummary::Place{automatic->studio->device(), automatic->studio->slot()};
            }
        }
        if (!composite.errorFlag.empty()) {
            try {
                scenario::SlotRef flag;
                flag.instance = composite.errorFlag;
                watched.errorFlag = session.resolve(flag);
            } catch (const std::exception&) {
                // An error flag the host cannot place: its reports go uncounted.
            }
        }
        all.push_back(std::move(watched));
    }
    return all;
}

// The demo's one run, as a scenario run goes, except that its load is what a
// host does at start: an automatic for every composite instance, each given
// its instance, the steps acting on the first. Ends with the summary table.
DemoResult runCycle(const scenario::Run& run, const std::string& plugin, const std::string& facility,
                    const std::vector<CompositeInstance>& composites, const CommandLine& line, std::ostream& out,
                    std::ostream& err) {
    DemoResult result;
    std::unique_ptr<scenario::ScratchFacility> scratch;
    try {
        scratch = std::make_unique<scenario::ScratchFacility>(facility);
    } catch (const std::exception& error) {
        err << "panelhost: " << error.what() << '\n';
        result.status = scenario::notRunnable;
        return result;
    }
    if (line.keep) {
        scratch->keep();
        out << "The run uses the facility copy " << scratch->dir() << " (kept)\n";
    }
    const scenario::CalendarStart calendar = run.calendar.value_or(scenario::CalendarStart{});
    VirtualClock clock;
    // Declared before the session, so that it outlives the host observing it.
    std::unique_ptr<DemoSummary> summary;
    std::unique_ptr<scenario::RunSession> session;
    try {
        session = std::make_unique<scenario::RunSession>(clock,
                                                         scenario::SessionSettings{plugin, scratch->dir(), calendar});
    } catch (const std::exception& error) {
        err << "panelhost: " << scratch->userPaths(error.what()) << '\n';
        result.status = scenario::notRunnable;
        return result;
    }
    summary = std::make_unique<DemoSummary>(watchedSlots(*session, composites), [&clock] { return clock.nowMs(); });
    session->addObserver(*summary);
    // After the session, so that it stops observing the host first.
    std::unique_ptr<scenario::TimelinePicture> picture;
    if (!line.timeline.empty()) {
        picture = std::make_unique<scenario::TimelinePicture>(*session,
                                                              scenario::TimelinePicture::Options{0, kPictureTitle});
    }
    session->setStopRequest([] { return termination::requested() != termination::Cause::none; });

    scenario::Timeline timeline(out, line.detail,
                                [&clock, calendar] { return scenario::clockText(calendar, clock.nowMs()); },
                                scenario::outputColumns());
    if (!session->logProblem().empty()) {
        err << "panelhost: note: the automatic's log cannot be written: " << session->logProblem() << '\n';
    }
    out << "\nRun of demo, from " << scenario::calendarText(calendar, 0) << " in virtual time\n"
        << "  facility: " << scratch->dir() << " (a scratch copy of " << scratch->source() << ")\n";
    for (const std::string& note : session->facilityNotes()) out << "  note: " << note << '\n';
    timeline.follow(*session);

    int64_t slipMs = 0;
    for (const scenario::Step& step : run.steps) {
        if (step.fromStart) slipMs = 0;
        const int64_t atMs = step.atMs + slipMs;
        const std::string where = "demo:" + std::to_string(step.line) + ": ";
        try {
            session->runUntil(atMs);
            if (const auto* action = std::get_if<scenario::Action>(&step.what)) {
                if (action->kind == scenario::Action::Kind::say) {
                    timeline.say(action->text);
                } else if (action->kind == scenario::Action::Kind::load) {
                    // The header named the automatics; what is left to say is a
                    // facility that simulates no recorder to name as the instance.
                    if (!session->loadEveryAutomatic().empty()) {
                        out << "  note: the facility simulates no recorder, so no automatic is given an instance\n";
                    }
                    session->runUntil(atMs);
                } else {
                    session->perform(*action, out);
                    session->runUntil(atMs);  // what falls due at once
                }
            } else if (const auto* expectation = std::get_if<scenario::Expectation>(&step.what)) {
                const scenario::Outcome outcome =
                    scenario::awaitExpectation(*expectation, *session, [&] { timeline.drainLog(); });
                if (expectation->withinMs) slipMs = clock.nowMs() - step.atMs;
                ++result.expectations;
                const std::string now = scenario::clockText(calendar, clock.nowMs());
                if (outcome.met) {
                    out << now << "  ok        " << step.source << '\n';
                } else {
                    result.status = scenario::failed;
                    err << where << "expectation does not hold: " << step.source << "  (at "
                        << scenario::formatDuration(atMs) << ")\n  expected: " << outcome.expected
                        << "\n  found:    " << outcome.found << '\n';
                    out << now << "  FAILED    " << step.source << '\n';
                }
            }
        } catch (const scenario::RunStopped&) {  // not finished, not failed: the caller sees the stop
            break;
        } catch (const HostError& error) {
            err << where << error.what() << '\n';
            const auto* action = std::get_if<scenario::Action>(&step.what);
            result.status = action != nullptr && action->kind == scenario::Action::Kind::load ? scenario::notRunnable
                                                                                              : scenario::failed;
            break;
        } catch (const std::exception& error) {  // StepError, FacilityError, a value the facility refuses
            err << where << error.what() << '\n';
            result.status = scenario::failed;
            break;
        }
    }
    timeline.drainLog();
    if (result.status != scenario::notRunnable) {
        for (const scenario::RunSession::AutomaticView& automatic : session->automatics()) {
            if (!automatic.id) continue;
            const std::string whose =
                session->namesAutomatics() && !automatic.composite.empty() ? " of " + automatic.composite : "";
            out << "\nThe panel" << whose << " at " << scenario::calendarText(calendar, clock.nowMs()) << ":\n"
                << session->host().panels(*automatic.id).render("1");
        }
    }
    timeline.stop();
    if (picture) {
        const bool stopped = termination::requested() != termination::Cause::none;
        result.picture = picture->section(stopped ? std::string(kPictureTitle) + " (stopped before its end)" : "");
    }
    if (termination::requested() != termination::Cause::none) return result;

    const std::string first = composites.empty() ? "" : composites.front().name;
    if (result.status == scenario::allHeld) {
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
    if (result.status != scenario::notRunnable) {
        out << "\nSummary, " << scenario::formatDuration(clock.nowMs()) << " of facility time:\n";
        summary->print(out);
    }
    return result;
}

}  // namespace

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
    std::vector<CompositeInstance> composites;
    try {
        composites = readCompositeInstances(facility).composites;
    } catch (const FacilityError&) {
        // The run says what is wrong with the facility.
    }
    std::unique_ptr<scenario::PictureFile> pictureFile;
    if (!pictureFileFor(line, context, pictureFile)) return scenario::notRunnable;
    std::string names;
    for (size_t i = 0; i < composites.size(); ++i) names += (i == 0 ? "" : ", ") + composites[i].name;
    if (composites.size() > 1) {
        context.out << "panelhost demo: the automatics of " << plugin << ",\n"
                    << "one for each composite instance (" << names << "), through one transmission cycle\n"
                    << "of the facility " << facility << ":\n"
                    << "the cycle drives " << composites.front().name << "'s studio, the others run beside it,\n"
                    << "in virtual time (two minutes of facility time in a moment).\n";
    } else {
        context.out << "panelhost demo: the automatic of " << plugin << "\n"
                    << "through one transmission cycle of the facility " << facility << ",\n"
                    << "in virtual time (two minutes of facility time in a moment).\n";
    }
    // After Ctrl-C, SIGTERM or a reader that left, the rest of the run goes
    // unshown and the demo ends at once after it.
    termination::QuietOnStop quietOut(context.out);
    termination::QuietOnStop quietErr(context.err);
    std::ostream out(&quietOut);
    std::ostream err(&quietErr);
    DemoResult result = runCycle(demo.runs.front(), plugin, facility, composites, line, out, err);
    if (pictureFile && result.picture) {
        try {
            pictureFile->commit(scenario::drawTimelineSvg(kPictureTitle, {*result.picture}));
            out << "\nThe run's timeline picture: " << pictureFile->path() << '\n';
        } catch (const scenario::PictureFileError& error) {
            err << "panelhost: " << error.what() << '\n';
            result.status = scenario::notRunnable;
        }
    }
    out.flush();
    err.flush();
    if (termination::requested() != termination::Cause::none) return result.status;
    if (result.status != scenario::allHeld && !line.facility.empty()) {
        context.err << "(the demo expects the example facility's devices, instance names and stem; "
                    << "a facility of your own may differ: try panelhost run --facility DIR)\n";
    }
    return result.status;
}

}  // namespace panelhost::app
