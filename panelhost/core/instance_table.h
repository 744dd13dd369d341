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
// The file is read afresh on every lookup, so a facility edited during a run
// is followed and a missing file is reported where it matters; what it says
// is worked out again only when its text differs from the last read (a
// facility of a thousand composites is looked up four thousand times as
// its automatics start).
//
// Threads: on the host's thread; holds the path and what the last text
// read says.
#ifndef PANELHOST_CORE_INSTANCE_TABLE_H
#define PANELHOST_CORE_INSTANCE_TABLE_H

#include <memory>
#include <optional>
#include <string>

namespace panelhost {

struct InstanceAnswer {
    std::optional<std::string> reply;  // "DEVICE OFFSET"; nullopt: no such ordinary instance
    std::string problem;               // set when the file or the entry is faulty: why
};

class InstanceTable {
public:
    explicit InstanceTable(std::string path) : path_(std::move(path)) {}
    const std::string& path() const { return path_; }

    // A missing offset counts as 0. A device or offset that is no number,
    // a missing or unreadable file: no reply, and the problem named.
    InstanceAnswer lookup(const std::string& name) const;

private:
    struct Read;  // a text read and the answers it gives
    std::string path_;
    mutable std::shared_ptr<const Read> last_;
};

}  // namespace panelhost

#endif
