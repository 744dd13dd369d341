#include "velk_config.h"
#include "winapi.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <new>
#include <string>

#include <pugixml.hpp>

struct velk_config::Document {
    pugi::xml_document xml;
    pugi::xml_node element;
    pugi::xml_node child;
};

namespace {

// Undefined and defined-but-empty count alike as not set.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The facility's configuration root, Windows-style: CC_ROOT\CC_SYSTEM\config
// when both are set, else "ConfigPath" of section "Config" in
// c:\velk_config.ini, else WINDIR, else empty. The plug-in's log finds its
// folder by the same rule (support/config_root.cpp); the two must agree, or
// the documents are looked for in one place and the log written in another.
// The rule is repeated rather than shared: this library is the maker's and
// links nothing of the plug-in, whose support layer links this library.
std::string configRoot() {
    const std::string root = environment("CC_ROOT");
    const std::string system = environment("CC_SYSTEM");
    if (!root.empty() && !system.empty()) return root + "\\" + system + "\\config";

    // The same buffer as the plug-in's, so a long value is cut where it cuts it.
    char path[260] = {};
    GetPrivateProfileStringA("Config", "ConfigPath", "", path, sizeof path, "c:\\velk_config.ini");
    if (path[0] != '\0') return path;

    return environment("WINDIR");
}

bool endsInSeparator(const std::string& folder) {
#if defined(_WIN32)
    if (folder.back() == '\\') return true;
#endif
    return folder.back() == '/';
}

// The folder of the documents, ending in a separator; empty when there is
// none. VELK_CONFIG_DIR, a native path, overrides the configuration root.
std::string documentFolder() {
    std::string folder = environment("VELK_CONFIG_DIR");
    if (folder.empty()) {
        const std::string root = configRoot();
        if (root.empty()) return folder;
        // A Windows-style root ("D:\\facility") lands where the Windows calls
        // put that path, beside the log.
        folder = winapiNativePath(root.c_str());
        if (folder.empty()) return folder;
    }
    if (!endsInSeparator(folder)) folder += '/';
    return folder;
}

// The file part of a name comes from panel messages: it must name a file in
// the folder and nothing outside it.
bool isSafeFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

// Reads a regular file whole; a folder, a device or a missing file gives false.
bool readRegularFile(const std::string& path, std::string& content) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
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

velk_string attributeOf(const pugi::xml_node& node, const velk_string& name) {
    if (!node) return velk_string();
    const pugi::xml_attribute attribute = node.attribute(name.c_str());
    return attribute ? velk_string(attribute.value()) : velk_string();
}

}  // namespace

velk_config::velk_config(const velk_string& documentName) {
    try {
        const std::string folder = documentFolder();
        if (folder.empty()) return;

        const std::string name = documentName.toStdString();
        const std::size_t dot = name.find('.');
        const std::string file = name.substr(0, dot);
        if (!isSafeFileName(file)) return;

        std::string content;
        if (!readRegularFile(folder + file + ".xml", content)) return;

        auto document = std::make_unique<Document>();
        if (!document->xml.load_buffer(content.data(), content.size())) return;
        const pugi::xml_node root = document->xml.document_element();
        if (!root) return;

        if (dot == std::string::npos) {
            document->element = root;
        } else {
            const std::string key = name.substr(dot + 1);
            for (pugi::xml_node n = firstElementChild(root); n; n = nextElementSibling(n)) {
                const pugi::xml_attribute id = n.attribute("id");
                // Compared as whole strings so that a key holding a zero byte never matches.
                if (id && key == id.value()) {
                    document->element = n;
                    break;
                }
            }
            if (!document->element) return;
        }
        document->child = firstElementChild(document->element);
        document_ = std::move(document);
    } catch (const std::exception&) {
        // Out of memory on a huge file: the document is simply not valid.
        document_.reset();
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

bool velk_config::nextChild() {
    if (!document_) return false;
    document_->child = nextElementSibling(document_->child);
    return static_cast<bool>(document_->child);
}
