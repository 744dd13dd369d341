#include "panelhost/facility/composite_instances.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>

#include <pugixml.hpp>

#include "panelhost/core/bounded_file.h"
#include "panelhost/facility/facility_error.h"

namespace panelhost {

namespace {

std::string lowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string childInstance(const pugi::xml_node& composite, const char* role) {
    for (pugi::xml_node child : composite.children()) {
        if (child.type() == pugi::node_element && std::string(child.attribute("id").value()) == role) {
            return child.attribute("instance").value();
        }
    }
    return "";
}

std::optional<int32_t> parseInt32(const std::string& text) {
    if (text.empty()) return std::nullopt;
    const std::size_t first = text[0] == '-' ? 1 : 0;
    if (first == text.size()) return std::nullopt;
    for (std::size_t i = first; i < text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
    }
    errno = 0;
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(value);
}

// The id as a message can show it: what is not printable ASCII as '?'.
std::string shownId(const std::string& id) {
    std::string shown;
    for (const char c : id.substr(0, 80)) shown += c >= ' ' && c <= '~' ? c : '?';
    return shown;
}

}  // namespace

bool isCommandName(const std::string& name) {
    if (name.empty() || name.size() > 64) return false;
    for (const char c : name) {
        // ASCII only, whatever the locale says a letter is.
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                             c == '_' || c == '-' || c == '.';
        if (!allowed) return false;
    }
    return true;
}

CompositeInstances readCompositeInstances(const std::string& facilityDir) {
    return readCompositeInstancesFile(facilityDir + "/config/instances.xml");
}

CompositeInstances readCompositeInstancesFile(const std::string& path) {
    const FileText read = readBoundedFile(path, kConfigurationFileLimit, "instances file");
    if (read.problem == FileProblem::missing) {
        throw FacilityError("cannot read the facility's instances: " + path + " is missing");
    }
    if (!read) throw FacilityError("cannot read the facility's instances: " + path + " " + read.reason);

    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_buffer(read.text.data(), read.text.size());
    if (!parsed) {
        throw FacilityError(path + " is not well-formed XML (" + parsed.description() + " at byte " +
                            std::to_string(parsed.offset) + ")");
    }
    const pugi::xml_node root = document.document_element();
    if (!root) throw FacilityError(path + " has no root element");

    CompositeInstances result;
    // As the configuration library does: the first element with an id wins.
    std::map<std::string, pugi::xml_node> first;
    for (pugi::xml_node element : root.children()) {
        if (element.type() != pugi::node_element) continue;
        const std::string name = element.attribute("id").value();
        if (!first.emplace(name, element).second) {
            if (lowerCase(element.attribute("composite").value()) == "yes") {
                result.notes.push_back("composite instance \"" + name +
                                       "\" is given twice; only the first one counts");
            }
            continue;
        }
        if (lowerCase(element.attribute("composite").value()) != "yes") continue;
        if (!isCommandName(name)) {
            throw FacilityError(path + ": the composite instance \"" + shownId(name) +
                                "\" has an id the run's commands cannot name: 1 to 64 letters, digits, '_', "
                                "'-' and '.' only");
        }
        CompositeInstance composite;
        composite.name = name;
        composite.hyperdeck = childInstance(element, "Hyperdeck");
        composite.studio = childInstance(element, "RehTxStat");
        composite.errorFlag = childInstance(element, "ErrorStat");
        composite.errorMessage = childInstance(element, "ErrorMsg");
        result.composites.push_back(std::move(composite));
    }
    for (CompositeInstance& composite : result.composites) {
        const auto recorder = first.find(composite.hyperdeck);
        if (!composite.hyperdeck.empty() && recorder != first.end()) {
            composite.recorderKind = recorder->second.attribute("recorder").value();
            composite.recorderAddress = recorder->second.attribute("address").value();
            composite.recorderEnableRemote = recorder->second.attribute("enable-remote").value();
            composite.recorderDiskSlots = recorder->second.attribute("disk-slots").value();
        }
    }
    return result;
}

std::optional<InstancePlace> parseInstanceAnswer(const std::string& answer) {
    const std::size_t blank = answer.find(' ');
    if (blank == std::string::npos) return std::nullopt;
    const std::optional<int32_t> device = parseInt32(answer.substr(0, blank));
    const std::optional<int32_t> offset = parseInt32(answer.substr(blank + 1));
    if (!device || !offset) return std::nullopt;
    return InstancePlace{*device, *offset};
}

}  // namespace panelhost
