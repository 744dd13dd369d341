// One point in local time, to the millisecond, rendered by letter tokens.
#ifndef DECKCUE_SUPPORT_DATE_TIME_H
#define DECKCUE_SUPPORT_DATE_TIME_H

#include <cstddef>

#include "platform/os_calls.h"

class velk_dateTime {
public:
    // From calendar fields; the day of the week is ignored. Fields that do
    // not convert, or 1 January 1601 00:00:00.000, make an invalid time.
    explicit velk_dateTime(const SYSTEMTIME& calendar);
    virtual ~velk_dateTime();

    // The current local clock reading.
    static velk_dateTime now();

    // Formats into formatBuffer (capacity 64) and returns it; valid until
    // the next toString on this object or its destruction.
    const char* toString(const char* format);
    // Formats into `out`, never writing more than `capacity` characters,
    // terminator included; a result that does not fit is cut at the capacity.
    void formatInto(char* out, std::size_t capacity, const char* format);

    bool isValid() const { return timeValid; }

private:
    FILETIME fileTime;
    char formatBuffer[64];
    bool timeValid;
};

#endif
