// What the web server asks of the run, on the host's thread (the server
// runs on the run loop's io_context): the timeline picture and the
// page's actions.
#ifndef PANELHOST_WEB_PANEL_BACKEND_H
#define PANELHOST_WEB_PANEL_BACKEND_H

#include <string>

#include "panelhost/web/command_form.h"

namespace panelhost::web {

// An action's answer to the page: an HTTP status and a JSON object
// ({"ok":..,"command":..,"message":..,"output":..}).
struct ActionAnswer {
    int status = 200;
    std::string json;
};

class PanelBackend {
public:
    virtual ~PanelBackend() = default;
    // The last minutes of the run as an SVG document.
    virtual std::string timelineSvg() = 0;
    // `action` is "studio", "fault" or "instance"; `form` holds the fields,
    // "automatic" (the composite) among them.
    virtual ActionAnswer act(const std::string& action, const Form& form) = 0;
};

}  // namespace panelhost::web

#endif
