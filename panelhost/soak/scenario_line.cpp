#include "panelhost/soak/scenario_line.h"

#include <stdexcept>

#include "panelhost/core/text_escape.h"
#include "panelhost/scenario/duration_text.h"

namespace panelhost::soak {

namespace {

using scenario::Action;
using scenario::Fault;

std::string onOff(bool on) { return on ? "on" : "off"; }

// Bare when it reads back as it stands, else quoted.
std::string textArgument(const std::string& text) {
    if (!text.empty() && text.find_first_of(" \t\r\n\"#\\") == std::string::npos) return text;
    return quotedText(text);
}

// The step's words after "fault", each argument as its kind writes it.
std::string faultLine(const Fault& fault) {
    checkFaultCall(fault);
    std::string line = fault.name();
    for (size_t i = 0; i < fault.spec->arguments.size(); ++i) {
        line += ' ';
        switch (fault.spec->arguments[i].kind) {
            case FaultArgument::Kind::disk:
            case FaultArgument::Kind::seconds:
            case FaultArgument::Kind::number: line += std::to_string(fault.number(i)); break;
            case FaultArgument::Kind::choice: line += fault.text(i); break;
            case FaultArgument::Kind::onOff: line += onOff(fault.on(i)); break;
            case FaultArgument::Kind::text: line += textArgument(fault.text(i)); break;
            case FaultArgument::Kind::duration: line += scenario::formatDuration(fault.number(i)); break;
        }
    }
    return line;
}

}  // namespace

std::string quotedText(const std::string& text) { return escape::scenarioQuoted(text); }

std::string scenarioLine(const Action& action) {
    switch (action.kind) {
        case Action::Kind::load: return action.text.empty() ? "load" : "load " + textArgument(action.text);
        case Action::Kind::destroy: return "destroy";
        case Action::Kind::message:
            if (action.text.rfind("instance=", 0) == 0) return "instance " + action.text.substr(9);
            return "message " + textArgument(action.text);
        case Action::Kind::studio: return "studio " + textArgument(action.text);
        case Action::Kind::fault: return "fault " + faultLine(action.fault);
        case Action::Kind::mark: return "mark";
        case Action::Kind::say: return "say " + textArgument(action.text);
        case Action::Kind::use: return "use " + action.word;
        case Action::Kind::start:
        case Action::Kind::press:
        case Action::Kind::publish:
        case Action::Kind::show: break;
    }
    throw std::invalid_argument("a soak writes no such action");
}

}  // namespace panelhost::soak
