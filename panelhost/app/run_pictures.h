// --timeline FILE: a picture of every run the executor carries out, a
// section each (scenario/timeline_picture.h), drawn into one document once
// the runs are over, also when a stop ended them early.
//
// Threads and ownership: a RunObserver on the executor's thread.
#ifndef PANELHOST_APP_RUN_PICTURES_H
#define PANELHOST_APP_RUN_PICTURES_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "panelhost/scenario/timeline_picture.h"
#include "panelhost/session/run_observer.h"

namespace panelhost::app {

class RunPictures final : public session::RunObserver {
public:
    // The title of a run's section.
    using SectionTitle = std::function<std::string(const session::RunInHand& run)>;
    explicit RunPictures(SectionTitle title) : title_(std::move(title)) {}

    void runStarted(session::RunSession& session, const session::RunInHand& run) override;
    void runEnded(session::RunSession& session, const session::ScenarioResult& result) override;

    // The document of every section so far, under `title`.
    std::string svg(const std::string& title) const;
    bool empty() const { return sections_.empty(); }

private:
    SectionTitle title_;
    std::string current_;
    std::unique_ptr<scenario::TimelinePicture> picture_;
    std::vector<scenario::TimelineSection> sections_;
};

}  // namespace panelhost::app

#endif
