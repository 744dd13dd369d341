/*
 * Gathers a timeline section from each pair of runStarted and runEnded, and draws those gathered
 * when svg is called.
 */
#include "panelhost/app/run_pictures.h"

#include "panelhost/scenario/timeline_picture_drawing.h"

namespace panelhost::app {

void RunPictures::runStarted(session::RunSession& session, const session::RunInHand& run) {
    // Kept for runEnded, which is not handed the run.
    current_ = title_(run);
    picture_ = std::make_unique<scenario::TimelinePicture>(session, scenario::TimelinePicture::Options{0, current_});
}

void RunPictures::runEnded(session::RunSession&, const session::ScenarioResult& result) {
    if (!picture_) return;
    sections_.push_back(picture_->section(result.stopped ? current_ + " (stopped before its end)" : ""));
    // Makes a second runEnded without a new start add nothing.
    picture_.reset();
}

std::string RunPictures::svg(const std::string& title) const { return scenario::drawTimelineSvg(title, sections_); }

}  // namespace panelhost::app
