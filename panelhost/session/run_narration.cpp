/*
 * Prints a run to a stream: first a heading made from the session's facility and composites, then
 * a timeline that follows the session and takes in the spoken lines and the results of the
 * expectations. The timeline lives from runStarted to runEnded, and the callbacks in between do
 * nothing without one.
 */
#include "panelhost/session/run_narration.h"

#include "panelhost/scenario/calendar_time.h"

namespace panelhost::session {

RunNarration::RunNarration(std::ostream& out, scenario::Timeline::Detail detail, int width)
    : out_(out), detail_(detail), width_(width) {}

RunNarration::~RunNarration() {
    // Still set here only when a run was started and did not reach runEnded, which resets it.
    if (timeline_) timeline_->stop();
}

void RunNarration::runStarted(RunSession& session, const RunInHand& run) {
    const scenario::CalendarStart calendar = run.run.calendar.value_or(scenario::CalendarStart{});
    out_ << "\n" << (run.run.title.empty() ? std::string("Run") : "Run \"" + run.run.title + "\"") << " of "
         << run.scenario.path << ", from " << scenario::calendarText(calendar, 0) << " in virtual time\n"
         << "  facility: " << run.setup.facilityText() << '\n';
    const Facility& facility = session.facility();
    if (facility.size() > 1) {
        std::string names;
        for (size_t i = 0; i < facility.size(); ++i) names += (i == 0 ? "" : ", ") + facility.automatic(i).composite;
        out_ << "  composite instances: " << names << " (one automatic each; \"use NAME\" picks the one the "
             << "steps act on, else those of " << (session.composite().empty() ? "none" : session.composite())
             << ")\n";
    } else {
        out_ << "  recorder and studio: "
             << (session.composite().empty() ? std::string("none simulated")
                                              : "those of the composite instance " + session.composite())
             << '\n';
    }
    for (const std::string& note : session.facilityNotes()) out_ << "  note: " << note << '\n';
    Host& host = session.host();
    // The clock function copies the calendar but refers to the host, so the timeline must not be
    // asked for the time once the session is gone.
    timeline_ = std::make_unique<scenario::Timeline>(
        out_, detail_, [&host, calendar] { return scenario::clockText(calendar, host.clock().nowMs()); }, width_);
    timeline_->follow(session);
}

void RunNarration::said(const std::string& text) {
    if (timeline_) timeline_->say(text);
}

void RunNarration::checking() {
    if (timeline_) timeline_->drainLog();
}

void RunNarration::checked(const scenario::Step& step, const scenario::Outcome& outcome) {
    if (timeline_) timeline_->note(outcome.met ? "ok" : "FAILED", step.source);
}

void RunNarration::runEnded(RunSession&, const ScenarioResult&) {
    if (!timeline_) return;
    // The log is drained before the timeline is stopped. The reset then drops the clock function
    // with its reference to the host, and a second call returns at the top.
    timeline_->drainLog();
    timeline_->stop();
    timeline_.reset();
}

}  // namespace panelhost::session
