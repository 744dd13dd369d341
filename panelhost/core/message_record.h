// A text split into a velk_message_record (command, parts, value) the way
// the script's own splitter does it, for the button records the host builds.
//
// Threads: on the host's thread; the record points into `buffer`, so both
// live together and only as long as the MessageRecord.
#ifndef PANELHOST_CORE_MESSAGE_RECORD_H
#define PANELHOST_CORE_MESSAGE_RECORD_H

#include <string>
#include <vector>

#include "deckcue/velk_client.h"

namespace panelhost {

class MessageRecord {
public:
    // "command.part.part=value": cut at every "." before the first "=" (at
    // most 32 parts; the rest stays in the last part) and at that "=".
    explicit MessageRecord(const std::string& text);
    MessageRecord(const MessageRecord&) = delete;
    MessageRecord& operator=(const MessageRecord&) = delete;

    const velk_message_record& record() const { return record_; }

private:
    std::vector<char> buffer_;
    velk_message_record record_{};
};

}  // namespace panelhost

#endif
