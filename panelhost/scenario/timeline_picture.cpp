#include "panelhost/scenario/timeline_picture.h"

#include "panelhost/scenario/timeline_picture_drawing.h"

namespace panelhost::scenario {

using session::RunSession;

struct TimelinePicture::State {
    State(RunSession& session, Options given) : options(std::move(given)), events(session, options.windowMs) {}

    Options options;
    TimelineCollector events;
};

TimelinePicture::TimelinePicture(RunSession& session, Options options)
    : state_(std::make_unique<State>(session, std::move(options))) {}

TimelinePicture::~TimelinePicture() = default;

std::string TimelinePicture::svg() const {
    return drawTimelineSvg(state_->options.title, {section()});
}

TimelineSection TimelinePicture::section(const std::string& title) const {
    return state_->events.section(title.empty() ? state_->options.title : title);
}

}  // namespace panelhost::scenario
