#include "panelhost/web/run_actions.h"

#include <algorithm>
#include <set>
#include <sstream>

#include "panelhost/web/fault_offers.h"
#include "panelhost/web/json_text.h"

namespace panelhost::web {

namespace {

ActionAnswer refusal(const std::string& message, const std::string& command = "", const std::string& output = "") {
    JsonWriter json;
    json.beginObject();
    json.key("ok").boolean(false).key("message").value(message);
    if (!command.empty()) json.key("command").value(command);
    if (!output.empty()) json.key("output").value(output);
    json.endObject();
    return ActionAnswer{400, json.text()};
}

// The first error line the console printed for a line, without "error: ";
// "" when it printed none.
std::string consoleError(const std::string& printed) {
    std::istringstream lines(printed);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("error: ", 0) == 0) return line.substr(7);
    }
    return "";
}

const std::set<std::string>& fieldsOf(const std::string& action) {
    static const std::set<std::string> studio = {"automatic", "status"};
    static const std::set<std::string> fault = {"automatic", "fault", "disk", "value"};
    static const std::set<std::string> instance = {"automatic", "name"};
    static const std::set<std::string> none;
    return action == "studio" ? studio : action == "fault" ? fault : action == "instance" ? instance : none;
}

}  // namespace

RunActions::RunActions(session::RunSession& session, CommandSink& console, Drawing timeline)
    : session_(session), console_(console), timeline_(std::move(timeline)) {}

std::string RunActions::timelineSvg() {
    if (timeline_) return timeline_();
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"40\"><text x=\"8\" y=\"24\">"
           "no timeline in this run</text></svg>";
}

ActionAnswer RunActions::act(const std::string& action, const Form& form) {
    const std::set<std::string>& fields = fieldsOf(action);
    if (fields.empty()) return refusal("there is no action " + jsonString(action.substr(0, 40)));
    for (const auto& field : form) {
        if (fields.count(field.first) == 0) {
            return refusal(action + " takes no field " + jsonString(field.first.substr(0, 40)));
        }
    }
    const auto chosen = form.find("automatic");
    if (chosen == form.end() || chosen->second.empty()) return refusal("the automatic is missing");
    const std::string& composite = chosen->second;
    if (!isInstanceName(composite)) return refusal("no automatic is called " + jsonString(composite.substr(0, 40)));
    const std::vector<session::RunSession::AutomaticView> automatics = session_.automatics();
    const bool known = std::any_of(automatics.begin(), automatics.end(),
                                   [&](const session::RunSession::AutomaticView& view) {
                                       return view.composite == composite;
                                   });
    if (!known) return refusal("the run has no automatic of " + composite);

    FormLine line;
    if (action == "studio") {
        line = studioLine(form);
    } else if (action == "instance") {
        line = instanceLine(form);
    } else {
        const FacilityAutomatic* automatic = session_.facility().find(composite);
        if (automatic == nullptr || automatic->recorder == nullptr) {
            return refusal("the facility runs no recorder for " + composite);
        }
        line = faultLine(form, faultsTakenBy(*automatic->recorder));
    }
    if (!line.ok()) return refusal(line.error);

    const std::string printed = console_.runFor(composite, line.line);
    if (const std::string error = consoleError(printed); !error.empty()) {
        return refusal(error, line.line, printed);
    }
    JsonWriter json;
    json.beginObject();
    json.key("ok").boolean(true).key("command").value(line.line).key("output").value(printed);
    json.endObject();
    return ActionAnswer{200, json.text()};
}

}  // namespace panelhost::web
