#include "panelhost/web/command_form.h"

#include <algorithm>

#include "panelhost/facility/composite_instances.h"
#include "panelhost/web/fault_offers.h"

namespace panelhost::web {

namespace {

FormLine refused(std::string why) { return FormLine{"", std::move(why)}; }

const std::string* field(const Form& form, const std::string& name) {
    const auto found = form.find(name);
    return found == form.end() ? nullptr : &found->second;
}

// A value for an error message: short, and only printable ASCII shown.
std::string shown(const std::string& value) {
    std::string text;
    for (const char c : value.substr(0, 40)) {
        text += (c >= 0x20 && c < 0x7f) ? c : '?';
    }
    return "\"" + text + (value.size() > 40 ? "...\"" : "\"");
}

std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (size_t i = 0; i < words.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + words[i];
    }
    return text;
}

bool isPrintableAscii(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}

// A whole number of digits only, 0 to `largest`.
bool isNumberUpTo(const std::string& text, long largest) {
    if (text.empty() || text.size() > 9) return false;
    if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
    return std::stol(text) <= largest;
}

// The argument's word in the line, or the reason it cannot be one.
FormLine argumentWord(const FaultOffer& offer, const FaultArgument& argument, const std::string* value) {
    const std::string what = argument.label + " of fault " + offer.name;
    if (value == nullptr || value->empty()) return refused(what + " is missing");
    switch (argument.kind) {
        case FaultArgument::Kind::choice:
            if (std::find(argument.choices.begin(), argument.choices.end(), *value) == argument.choices.end()) {
                return refused(what + " is " + joined(argument.choices) + ", not " + shown(*value));
            }
            return FormLine{*value, ""};
        case FaultArgument::Kind::seconds:
            if (!isNumberUpTo(*value, kLongestSeconds)) {
                return refused(what + " is a whole number from 0 to " + std::to_string(kLongestSeconds) + ", not " +
                               shown(*value));
            }
            return FormLine{std::to_string(std::stol(*value)), ""};
        case FaultArgument::Kind::milliseconds:
            if (!isNumberUpTo(*value, kLongestMs)) {
                return refused(what + " is a whole number from 0 to " + std::to_string(kLongestMs) + ", not " +
                               shown(*value));
            }
            return FormLine{std::to_string(std::stol(*value)) + "ms", ""};
        case FaultArgument::Kind::text:
            if (value->size() > kLongestText || !isPrintableAscii(*value)) {
                return refused(what + " is 1 to " + std::to_string(kLongestText) +
                               " printable characters (ASCII), not " + shown(*value));
            }
            return FormLine{consoleQuoted(*value), ""};
    }
    return refused(what + " cannot be read");
}

}  // namespace

// One rule for the names of composites, which the facility refuses at
// load, and of every instance a form names.
bool isInstanceName(const std::string& name) { return isCommandName(name); }

std::string consoleQuoted(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '\\' || c == '"' || c == '#') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

FormLine studioLine(const Form& form) {
    const std::string* status = field(form, "status");
    if (status == nullptr || status->empty()) return refused("the studio status is missing");
    if (status->size() != 1 || (*status)[0] < '0' || (*status)[0] > '3') {
        return refused("the studio status is 0, 1, 2 or 3, not " + shown(*status));
    }
    return FormLine{"studio " + *status, ""};
}

FormLine faultLine(const Form& form, const std::vector<std::string>& taken) {
    const std::string* name = field(form, "fault");
    if (name == nullptr || name->empty()) return refused("the fault is missing");
    const FaultOffer* offer = findFaultOffer(*name);
    if (offer == nullptr || std::find(taken.begin(), taken.end(), *name) == taken.end()) {
        return refused("this recorder takes the faults " + joined(taken) + ", not " + shown(*name));
    }
    std::string line = "fault " + offer->name;
    for (const FaultArgument& argument : offer->arguments) {
        const FormLine word = argumentWord(*offer, argument, field(form, argument.field));
        if (!word.ok()) return word;
        line += " " + word.line;
    }
    // A field the fault does not take would be dropped without a word; say it.
    for (const auto& given : form) {
        if (given.first == "fault" || given.first == "automatic" || given.second.empty()) continue;
        const bool used = std::any_of(offer->arguments.begin(), offer->arguments.end(),
                                      [&](const FaultArgument& argument) { return argument.field == given.first; });
        if (!used) return refused("fault " + offer->name + " takes no " + shown(given.first));
    }
    return FormLine{line, ""};
}

FormLine instanceLine(const Form& form) {
    const std::string* name = field(form, "name");
    if (name == nullptr || name->empty()) return refused("the instance name is missing");
    if (!isInstanceName(*name)) {
        return refused("an instance name is 1 to " + std::to_string(kLongestName) +
                       " letters, digits, _, - or ., not " + shown(*name));
    }
    return FormLine{"instance " + *name, ""};
}

}  // namespace panelhost::web
