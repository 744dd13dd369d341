// The stamp in front of every log line, "dd/MM/yyyy hh:mm:ss.zzz ", written
// digit by digit into a buffer of its own: every line takes one, and one
// printf of the fields costs several times as much.
#ifndef DECKCUE_SUPPORT_LOG_STAMP_H
#define DECKCUE_SUPPORT_LOG_STAMP_H

#include <cstddef>

#include "platform/os_calls.h"

class LogStamp {
public:
    // The stamp of one clock reading. A reading that is no calendar time
    // (SystemTimeToFileTime refuses it, or it is the count 0, 1 January 1601
    // 00:00:00.000) gives the empty stamp. A year
    // after 9999 is written with its five digits.
    explicit LogStamp(const SYSTEMTIME& time);
    // The stamp of the local clock's current reading.
    static LogStamp now();

    const char* c_str() const { return text_; }
    std::size_t length() const { return length_; }

private:
    // The longest stamp, a five-digit year's, and its terminator.
    char text_[26];
    std::size_t length_;
};

#endif
