#include "panelhost/facility/clip_name_stem.h"

#include <pugixml.hpp>

#include "panelhost/core/bounded_file.h"

namespace panelhost {

namespace {

pugi::xml_node firstWithId(const pugi::xml_node& parent, const char* id) {
    for (pugi::xml_node child : parent.children()) {
        if (child.type() == pugi::node_element && std::string(child.attribute("id").value()) == id) return child;
    }
    return pugi::xml_node();
}

}  // namespace

std::optional<std::string> readClipNameStem(const std::string& facilityDir) {
    const FileText read =
        readBoundedFile(facilityDir + "/config/object_settings.xml", kConfigurationFileLimit, "object settings file");
    if (!read) return std::nullopt;
    pugi::xml_document document;
    if (!document.load_buffer(read.text.data(), read.text.size())) return std::nullopt;
    const pugi::xml_node object = firstWithId(document.document_element(), "deckcue_stem");
    if (!object) return std::nullopt;
    const pugi::xml_node setting = firstWithId(object, "stemName");
    const pugi::xml_attribute value = setting.attribute("value");
    if (!value) return std::nullopt;
    return std::string(value.value());
}

}  // namespace panelhost
