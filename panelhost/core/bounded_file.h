// Reading a whole file that the host reads (scenario files and their
// includes, panel files, the facility's configuration), safely: the path
// must name a regular file (symbolic links followed) no larger than a limit
// for its kind. A FIFO would block the host, a device such as /dev/zero
// never ends, a folder reads as nothing on some systems: each is refused
// with a clear message instead. The limit is enforced while reading too, so
// a file that grows as it is read stops at the limit.
//
// Messages name the file's use and its path:
//   the scenario file x.scenario does not exist
//   the scenario file /dev/zero is not a regular file (a character device)
//   the panel file panels/big.velk_ui is larger than 16 MB
//   the instance table config/instances.xml cannot be read: Permission denied
//
// Threads: a function of the file system only, safe anywhere.
#ifndef PANELHOST_CORE_BOUNDED_FILE_H
#define PANELHOST_CORE_BOUNDED_FILE_H

#include <cstdint>
#include <string>

namespace panelhost {

constexpr std::uintmax_t kMegabyte = 1024 * 1024;
// Far above any hand-written file, low enough that a wrong path cannot
// take the machine's memory.
constexpr std::uintmax_t kScenarioFileLimit = 16 * kMegabyte;
constexpr std::uintmax_t kPanelFileLimit = 16 * kMegabyte;
// instances.xml and the other configuration documents: generated
// facilities of thousands of composites stay far below it.
constexpr std::uintmax_t kConfigurationFileLimit = 64 * kMegabyte;

enum class FileProblem {
    none,
    missing,     // nothing at the path (or a symbolic link to nothing)
    notRegular,  // a folder, a FIFO, a device, a socket
    tooLarge,    // larger than the limit, before or while reading
    unreadable,  // the system refused to open or read it
};

struct FileText {
    FileProblem problem = FileProblem::none;
    std::string text;     // the whole file, when problem is none
    // When it is not: what is wrong, with the path ("does not exist", "is
    // not a regular file (a FIFO)", "is larger than 16 MB", "cannot be
    // read: REASON"), and the whole message, "the WHAT PATH " + reason.
    std::string reason;
    std::string message;
    explicit operator bool() const { return problem == FileProblem::none; }
};

// Reads the file at `path`, at most `limit` bytes. `what` names its use for
// the messages ("scenario file", "panel file", "instance table").
FileText readBoundedFile(const std::string& path, std::uintmax_t limit, const std::string& what);

// "16 MB" for whole megabytes (of 1024 * 1024 bytes), else "N bytes".
std::string sizeText(std::uintmax_t bytes);

}  // namespace panelhost

#endif
