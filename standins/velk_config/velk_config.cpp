#include "velk_config.h"

#include <exception>
#include <new>
#include <string>
#include <string_view>

#include "document_store.h"

struct velk_config::Document {
    // Shared with the other documents opened from the same reading of the file.
    std::shared_ptr<const velk_config_internal::ParsedFile> file;
    // Both nodes are mere handles into the tree that `file` keeps alive; they must not be used
    // once it is released.
    pugi::xml_node element;
    pugi::xml_node child;
};

namespace {

// The file part of a name comes from panel messages: it must name a file in
// the folder and nothing outside it.
bool isSafeFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

pugi::xml_node firstElementChild(const pugi::xml_node& node) {
    for (pugi::xml_node n = node.first_child(); n; n = n.next_sibling()) {
        if (n.type() == pugi::node_element) return n;
    }
    return pugi::xml_node();
}

pugi::xml_node nextElementSibling(const pugi::xml_node& node) {
    if (!node) return pugi::xml_node();
    for (pugi::xml_node n = node.next_sibling(); n; n = n.next_sibling()) {
        if (n.type() == pugi::node_element) return n;
    }
    return pugi::xml_node();
}

// An absent attribute and one with an empty value give the same result, so callers cannot tell
// them apart.
velk_string attributeOf(const pugi::xml_node& node, const velk_string& name) {
    if (!node) return velk_string();
    const pugi::xml_attribute attribute = node.attribute(name.c_str());
    return attribute ? velk_string(attribute.value()) : velk_string();
}

}  // namespace

velk_config::velk_config(const velk_string& documentName) {
    try {
        const std::string name = documentName.toStdString();
        const std::size_t dot = name.find('.');
        const std::string file = name.substr(0, dot);
        if (!isSafeFileName(file)) return;

        auto document = std::make_unique<Document>();
        document->file = velk_config_internal::parsedFile(file, documentName.c_str());
        if (!document->file) return;
        const pugi::xml_node root = document->file->xml.document_element();

        if (dot == std::string::npos) {
            document->element = root;
        } else {
            // The whole key, so that one holding a zero byte never matches.
            const std::string_view key(name.data() + dot + 1, name.size() - dot - 1);
            const auto found = document->file->firstById.find(key);
            if (found == document->file->firstById.end()) return;
            document->element = found->second;
        }
        document->child = firstElementChild(document->element);
        document_ = std::move(document);
    } catch (const std::bad_alloc&) {
        document_.reset();
        velk_config_internal::sayNotRead(documentName.c_str(), "out of memory");
    } catch (const std::exception& failure) {
        document_.reset();
        velk_config_internal::sayNotRead(documentName.c_str(), failure.what());
    }
}

velk_config::~velk_config() = default;

bool velk_config::isValid() const { return document_ != nullptr; }

velk_string velk_config::attr(const velk_string& name) const {
    return document_ ? attributeOf(document_->element, name) : velk_string();
}

bool velk_config::isChildValid() const { return document_ && document_->child; }

velk_string velk_config::childAttr(const velk_string& name) const {
    return document_ ? attributeOf(document_->child, name) : velk_string();
}

// Past the last child the handle is null and stays null: further calls return false, and going
// back to the first child takes a new velk_config.
bool velk_config::nextChild() {
    if (!document_) return false;
    document_->child = nextElementSibling(document_->child);
    return static_cast<bool>(document_->child);
}
