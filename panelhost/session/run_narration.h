// The executor's narration of a run (--verbose, the demo): a heading that
// names the run, its facility and its automatics, then the timeline of what
// happened (scenario/timeline.h), the "say" lines and each expectation's
// "ok" or "FAILED" in their places.
//
// Threads and ownership: a RunObserver on the executor's thread, writing to
// a stream it does not own, which must outlive it.
#ifndef PANELHOST_SESSION_RUN_NARRATION_H
#define PANELHOST_SESSION_RUN_NARRATION_H

#include <memory>
#include <ostream>
#include <string>

#include "panelhost/scenario/timeline.h"
#include "panelhost/session/run_observer.h"

namespace panelhost::session {

class RunNarration final : public RunObserver {
public:
    RunNarration(std::ostream& out, scenario::Timeline::Detail detail, int width);
    ~RunNarration() override;

    void runStarted(RunSession& session, const RunInHand& run) override;
    void said(const std::string& text) override;
    void checking() override;
    void checked(const scenario::Step& step, const scenario::Outcome& outcome) override;
    void runEnded(RunSession& session, const ScenarioResult& result) override;

private:
    std::ostream& out_;
    scenario::Timeline::Detail detail_;
    int width_;
    std::unique_ptr<scenario::Timeline> timeline_;  // while a run goes on
};

}  // namespace panelhost::session

#endif
