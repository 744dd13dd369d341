// The page's actions and pictures, carried out on the host's thread (the
// server runs on the run loop's io_context): a form is checked
// (command_form.h), for an automatic the run has, and becomes one console
// line, which goes through the console's command path (command_sink.h). The
// answer carries what the console printed; a line the console refused
// (an "error: " line) is a 400 with that message. Nothing is done for a
// form refused here.
//
// Threads and ownership: the host's thread only. The session, the console
// are not owned and must outlive this.
#ifndef PANELHOST_WEB_RUN_ACTIONS_H
#define PANELHOST_WEB_RUN_ACTIONS_H

#include <functional>
#include <string>

#include "panelhost/session/run_session.h"
#include "panelhost/web/command_sink.h"
#include "panelhost/web/panel_backend.h"

namespace panelhost::web {

class RunActions final : public PanelBackend {
public:
    // Draws the timeline (timeline_picture.h); empty: a picture that says
    // there is none.
    using Drawing = std::function<std::string()>;

    RunActions(session::RunSession& session, CommandSink& console, Drawing timeline);

    std::string timelineSvg() override;
    ActionAnswer act(const std::string& action, const Form& form) override;

private:
    session::RunSession& session_;
    CommandSink& console_;
    Drawing timeline_;
};

}  // namespace panelhost::web

#endif
