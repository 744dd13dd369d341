// One configuration document's file, read whole with the checks that keep a
// bad file from stopping or exhausting the process: only a regular file is
// opened (looked at before the open, so a FIFO or a device is never opened,
// and again on what the open gave), and none larger than the limit is read.
#ifndef VELK_CONFIG_DOCUMENT_FILE_H
#define VELK_CONFIG_DOCUMENT_FILE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace velk_config_internal {

struct DocumentFile {
    enum class Outcome { read, missing, notRegular, tooLarge, outOfMemory, unreadable };
    Outcome outcome = Outcome::missing;
    std::unique_ptr<char[]> bytes;  // read: the file's bytes
    std::size_t length = 0;         // read: how many
    std::uint64_t fileSize = 0;     // the size the file has, once known
    int error = 0;                  // unreadable: the errno value
};

// The file at the native path `path`, if it is a regular file of at most
// `limit` bytes.
DocumentFile readDocumentFile(const std::string& path, std::size_t limit);

}  // namespace velk_config_internal

#endif
