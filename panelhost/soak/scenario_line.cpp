#include "panelhost/soak/scenario_line.h"

#include <stdexcept>

#include "panelhost/scenario/duration_text.h"

namespace panelhost::soak {

namespace {

using scenario::Action;
using scenario::Fault;
using scenario::FaultKind;

std::string onOff(bool on) { return on ? "on" : "off"; }

// Bare when it reads back as it stands, else quoted.
std::string textArgument(const std::string& text) {
    if (!text.empty() && text.find_first_of(" \t\r\n\"#\\") == std::string::npos) return text;
    return quotedText(text);
}

std::string faultLine(const Fault& fault) {
    const std::string number = std::to_string(fault.number);
    switch (fault.kind) {
        case FaultKind::disconnect: return "disconnect";
        case FaultKind::reconnect: return "reconnect";
        case FaultKind::connection: return "connection " + textArgument(fault.text);
        case FaultKind::disk: return "disk " + number + " " + fault.text;
        case FaultKind::remaining: return "remaining " + number + " " + std::to_string(fault.seconds);
        case FaultKind::stuckInPreview: return "stuck-in-preview " + onOff(fault.on);
        case FaultKind::noAnswer: return "no-answer " + onOff(fault.on);
        case FaultKind::loseControl: return "lose-control";
        case FaultKind::regainControl: return "regain-control";
        case FaultKind::operate: return "operate " + fault.text;
        case FaultKind::transport: return "transport " + textArgument(fault.text);
        case FaultKind::recordDelay: return "record-delay " + scenario::formatDuration(fault.ms);
        case FaultKind::activeDisk: return "active-disk " + number;
        case FaultKind::lateTick: return "late-tick " + number;
    }
    throw std::invalid_argument("a fault of no known kind");
}

}  // namespace

std::string quotedText(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        switch (c) {
            case '\n': quoted += "\\n"; break;
            case '\t': quoted += "\\t"; break;
            case '\r': quoted += "\\r"; break;
            case '"': quoted += "\\\""; break;
            case '\\': quoted += "\\\\"; break;
            default: quoted += c;
        }
    }
    return quoted + "\"";
}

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
