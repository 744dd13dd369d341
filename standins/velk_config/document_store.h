// The parsed configuration files that documents are opened from: parsed
// once and kept for the process, read and parsed again only when the file
// has changed (file_stamp.h tells), so that a facility of thousands of
// documents in one file opens each in constant time. Inside a
// velk_config_scope, the file as the scope first found it is shared by
// every document opened in it. Why a file that is there could not be used
// is said on the debugger output, with the document's name.
#ifndef VELK_CONFIG_DOCUMENT_STORE_H
#define VELK_CONFIG_DOCUMENT_STORE_H

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include <pugixml.hpp>

namespace velk_config_internal {

// One file as parsed. The parsed strings point into `text`.
struct ParsedFile {
    std::unique_ptr<char[]> text;
    pugi::xml_document xml;
    // The first element directly under the root with each "id", for the
    // documents "F.K".
    std::unordered_map<std::string_view, pugi::xml_node> firstById;
};

// `file` + ".xml" in the document folder, parsed; null when there is no
// folder, no such file, or it cannot be read or parsed. `documentName` is
// the name being opened, for the debugger output.
std::shared_ptr<const ParsedFile> parsedFile(const std::string& file, const char* documentName);

// How many times a file was parsed since the process began (tests).
std::size_t filesParsed() noexcept;

// Says on the debugger output that the document was not read, and why.
void sayNotRead(const char* documentName, const char* why) noexcept;

}  // namespace velk_config_internal

#endif
