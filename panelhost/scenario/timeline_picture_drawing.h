// Draws runs collected for the timeline picture as one SVG document: a
// title, then for each run (section) a heading, a band of lanes per
// automatic (studio, recorder, status code, commands, time-outs) and a time
// axis, and a legend at the end.
//
// The document stands alone and can be put inside a web page as it is: no
// script, no style sheet (presentation attributes only, so nothing leaks
// into a page around it), no ids, no external reference; sized by its
// viewBox, 1000 units wide. Every span and mark has an SVG <title> with its
// details, which viewers show on hover; the values are also written on the
// spans where they fit, so that the picture reads without hovering. Every
// text is escaped (svg_text.h). Elements carry classes ("tl-record",
// "tl-studio", ...) for whoever reads the document.
//
// Pure: a function of its arguments.
#ifndef PANELHOST_SCENARIO_TIMELINE_PICTURE_DRAWING_H
#define PANELHOST_SCENARIO_TIMELINE_PICTURE_DRAWING_H

#include <string>
#include <vector>

#include "panelhost/scenario/timeline_picture_events.h"

namespace panelhost::scenario {

std::string drawTimelineSvg(const std::string& title, const std::vector<TimelineSection>& sections);

}  // namespace panelhost::scenario

#endif
