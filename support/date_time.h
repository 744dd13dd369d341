// One point in local time, to the millisecond, rendered by letter tokens.
#ifndef DECKCUE_SUPPORT_DATE_TIME_H
#define DECKCUE_SUPPORT_DATE_TIME_H

#include <cstddef>

#include "platform/os_calls.h"

// Token language (first occurrence of each token, in this order, case
// counts, no escapes): hh h mm m ss s zzz z yyyy yy, then a lone d or M
// (only while no "dd" / "MM" is anywhere in the text), then ddddd (day with
// ordinal suffix) dddd ddd dd MMMM MMM MM. "VELKDATE", "VELKTIME" and "ISO"
// as a whole format stand for "dd MMM yyyy", "hh:mm:ss" and
// "yyyy-MM-ddThh:mm:ss".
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
    // terminator included: a result that does not fit is cut to its first
    // capacity - 1 characters. Capacity 0 writes nothing; an invalid time
    // gives ""; a null format formats as "".
    void formatInto(char* out, std::size_t capacity, const char* format);

    // Replaces the `n` characters at `position` of the zero-terminated
    // `text` (a buffer of `capacity` characters) by `replacement`, moving the
    // rest behind it; whatever would pass the capacity is cut, and the text
    // stays terminated. A position beyond the end splices at the end, and n
    // stops at the end. `replacement` must not lie inside `text`.
    static void spliceText(char* text, std::size_t capacity, std::size_t position, std::size_t n,
                           const char* replacement);

    bool isValid() const { return timeValid; }

private:
    FILETIME fileTime;
    char formatBuffer[64];
    bool timeValid;
};

#endif
