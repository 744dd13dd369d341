#include "support/log_stamp.h"

namespace {

char* twoDigits(char* at, unsigned value) {
    at[0] = static_cast<char>('0' + value / 10 % 10);
    at[1] = static_cast<char>('0' + value % 10);
    return at + 2;
}

char* threeDigits(char* at, unsigned value) {
    at[0] = static_cast<char>('0' + value / 100 % 10);
    return twoDigits(at + 1, value % 100);
}

// At least four digits, as "%04d" writes a year.
char* year(char* at, unsigned value) {
    if (value > 9999) *at++ = static_cast<char>('0' + value / 10000 % 10);
    at = twoDigits(at, value / 100 % 100);
    return twoDigits(at, value % 100);
}

bool isCalendarTime(const SYSTEMTIME& time) {
    FILETIME ticks{0, 0};
    if (SystemTimeToFileTime(&time, &ticks) == FALSE) return false;
    return ticks.dwLowDateTime != 0 || ticks.dwHighDateTime != 0;
}

}  // namespace

LogStamp::LogStamp(const SYSTEMTIME& time) : text_{}, length_(0) {
    if (!isCalendarTime(time)) return;
    char* at = twoDigits(text_, time.wDay);
    *at++ = '/';
    at = twoDigits(at, time.wMonth);
    *at++ = '/';
    at = year(at, time.wYear);
    *at++ = ' ';
    at = twoDigits(at, time.wHour);
    *at++ = ':';
    at = twoDigits(at, time.wMinute);
    *at++ = ':';
    at = twoDigits(at, time.wSecond);
    *at++ = '.';
    at = threeDigits(at, time.wMilliseconds);
    *at++ = ' ';
    *at = '\0';
    length_ = static_cast<std::size_t>(at - text_);
}

LogStamp LogStamp::now() {
    SYSTEMTIME local{};
    GetLocalTime(&local);
    return LogStamp(local);
}
