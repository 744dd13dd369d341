// The parsed configuration files that documents are opened from: read and
// parsed when a document is opened, or, inside a velk_config_scope, once
// for the scope and shared by every document opened in it. Why a file that
// is there could not be used is said on the debugger output, with the
// document's name.
#ifndef VELK_CONFIG_DOCUMENT_STORE_H
#define VELK_CONFIG_DOCUMENT_STORE_H

#include <memory>
#include <string>

#include <pugixml.hpp>

namespace velk_config_internal {

// One file as parsed. The parsed strings point into `text`.
struct ParsedFile {
    std::unique_ptr<char[]> text;
    pugi::xml_document xml;
};

// `file` + ".xml" in the document folder, parsed; null when there is no
// folder, no such file, or it cannot be read or parsed. `documentName` is
// the name being opened, for the debugger output.
std::shared_ptr<const ParsedFile> parsedFile(const std::string& file, const char* documentName);

// Says on the debugger output that the document was not read, and why.
void sayNotRead(const char* documentName, const char* why) noexcept;

}  // namespace velk_config_internal

#endif
