// A run drawn on a time axis, as one SVG picture: for each automatic its
// studio's status, its recorder's transport state, the status code it
// reported (the message on hover, through SVG <title>), each record and stop
// command it sent, its retries and its time-outs. The picture needs no
// script and no browser's help: a viewer that draws SVG shows it all, with
// the texts as text.
//
// The modes in virtual time draw a whole run into a file (--timeline FILE);
// the run's web page draws the last minutes live. What is collected and
// how is in timeline_picture_events.h, the drawing in
// timeline_picture_drawing.h.
//
// Threads and ownership: a HostObserver on the host's thread; svg() is
// called there too (a server hands the text to its own threads). The
// session is not owned and must outlive the picture; the destructor stops
// observing it.
#ifndef PANELHOST_SCENARIO_TIMELINE_PICTURE_H
#define PANELHOST_SCENARIO_TIMELINE_PICTURE_H

#include <cstdint>
#include <memory>
#include <string>

#include "panelhost/scenario/timeline_picture_events.h"

namespace panelhost::session {
class RunSession;
}  // namespace panelhost::session

namespace panelhost::scenario {

class TimelinePicture {
public:
    struct Options {
        // 0: the whole run from its start. Otherwise only the last windowMs
        // are drawn and nothing older is kept, so memory stays bounded in a
        // run of any length.
        int64_t windowMs = 0;
        // The picture's title (the scenario file, "panelhost demo", ...).
        std::string title;
    };

    TimelinePicture(session::RunSession& session, Options options);
    ~TimelinePicture();
    TimelinePicture(const TimelinePicture&) = delete;
    TimelinePicture& operator=(const TimelinePicture&) = delete;

    // The picture up to the session's clock now: a whole SVG document.
    std::string svg() const;
    // What it draws, up to now, titled `title` (the options' title when
    // empty): for one picture of several runs, each a section of it
    // (drawTimelineSvg, timeline_picture_drawing.h).
    TimelineSection section(const std::string& title = "") const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace panelhost::scenario

#endif
