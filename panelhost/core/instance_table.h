// The facility's ordinary instances, for SD: config/instances.xml, whose
// root element holds one element per instance, told apart by the attribute
// "id" (the first element with an id counts). An ordinary instance carries
// device= and offset= (plain signed decimal); a composite one carries
// neither and answers nothing.
//
//   <instances>
//     <instance id="hyperdeck_1" device="101" offset="0"/>
//   </instances>
//
// Every lookup sees the file as it is now, so a facility edited during a
// run is followed and a missing file is reported where it matters; but the
// file is read and parsed only once, and again only when it has changed
// (file_stamp.h: its stamp tells, and for a reading within a tick of the
// file's last change its bytes are compared), so that the four lookups of
// each automatic of a facility of thousands take constant time.
//
// Threads: on the host's thread; holds the path and what the last reading
// says.
#ifndef PANELHOST_CORE_INSTANCE_TABLE_H
#define PANELHOST_CORE_INSTANCE_TABLE_H

#include <memory>
#include <optional>
#include <string>

#include "panelhost/core/file_stamp.h"

namespace panelhost {

struct InstanceAnswer {
    std::optional<std::string> reply;  // "DEVICE OFFSET"; nullopt: no such ordinary instance
    std::string problem;               // set when the file or the entry is faulty: why
};

class InstanceTable {
public:
    // `clock`: the clock the file's stamp is judged against (tests drive it).
    explicit InstanceTable(std::string path, FileClock clock = systemFileClockNs)
        : path_(std::move(path)), clock_(std::move(clock)) {}
    const std::string& path() const { return path_; }

    // A missing offset counts as 0. A device or offset that is no number,
    // a missing or unreadable file: no reply, and the problem named.
    InstanceAnswer lookup(const std::string& name) const;

private:
    struct Read;  // a reading of the file and the answers it gives
    std::shared_ptr<const Read> fresh(std::string text, const FileStamp& stamp, bool settled) const;
    std::string path_;
    FileClock clock_;
    mutable std::shared_ptr<const Read> last_;
};

}  // namespace panelhost

#endif
