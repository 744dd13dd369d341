#include "support/date_time.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

const char* const fullDayNames[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thusday", "Friday", "Saturday"};
const char* const shortDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const fullMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};
const char* const shortMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The most the token steps can lengthen a text: one character each for h,
// m, s, a five-digit year, a lone d and a lone M, two for z, five each for
// "dddd" and "MMMM" ("Wednesday", "September"). Rounded up.
constexpr std::size_t maxGrowth = 32;

const char* ordinalSuffix(int day) {
    if (day >= 11 && day <= 13) return "th";
    switch (day % 10) {
        case 1: return "st";
        case 2: return "nd";
        case 3: return "rd";
        default: return "th";
    }
}

// The text being formatted, in a buffer that has room for every growth.
class Work {
public:
    Work(char* text, std::size_t capacity) : text_(text), capacity_(capacity) {}

    char* find(const char* token) const { return std::strstr(text_, token); }

    // The token's characters replaced by exactly as many; nothing moves.
    void overwrite(const char* token, const char* replacement) {
        if (char* at = find(token)) std::memcpy(at, replacement, std::strlen(token));
    }
    // Numbers are only rendered for a token that is there.
    void overwriteNumber(const char* token, const char* conversion, int value) {
        if (char* at = find(token)) {
            char digits[16];
            std::snprintf(digits, sizeof digits, conversion, value);
            std::memcpy(at, digits, std::strlen(token));
        }
    }

    // The token's characters replaced by a text of any length.
    void splice(const char* token, const char* replacement) {
        if (char* at = find(token)) spliceAt(at, token, replacement);
    }
    void spliceNumber(const char* token, const char* conversion, int value, const char* suffix = "") {
        if (char* at = find(token)) {
            char digits[16];
            std::snprintf(digits, sizeof digits, conversion, value);
            std::strcat(digits, suffix);
            spliceAt(at, token, digits);
        }
    }

private:
    void spliceAt(char* at, const char* token, const char* replacement) {
        velk_dateTime::spliceText(text_, capacity_, static_cast<std::size_t>(at - text_), std::strlen(token),
                                  replacement);
    }

    char* text_;
    std::size_t capacity_;
};

void applyTokens(Work& work, const SYSTEMTIME& t) {
    work.overwriteNumber("hh", "%02d", t.wHour);
    work.spliceNumber("h", "%d", t.wHour);
    work.overwriteNumber("mm", "%02d", t.wMinute);
    work.spliceNumber("m", "%d", t.wMinute);
    work.overwriteNumber("ss", "%02d", t.wSecond);
    work.spliceNumber("s", "%d", t.wSecond);
    work.overwriteNumber("zzz", "%03d", t.wMilliseconds);
    work.spliceNumber("z", "%d", t.wMilliseconds);
    // Years after 9999 have five digits; they are put in whole, and "yy"
    // takes the last two, rather than cutting the number at four.
    work.spliceNumber("yyyy", "%04d", t.wYear);
    work.overwriteNumber("yy", "%02d", t.wYear % 100);
    if (work.find("dd") == nullptr) work.spliceNumber("d", "%d", t.wDay);
    if (work.find("MM") == nullptr) work.spliceNumber("M", "%d", t.wMonth);

    work.spliceNumber("ddddd", "%d", t.wDay, ordinalSuffix(t.wDay));
    if (t.wDayOfWeek <= 6) {
        work.splice("dddd", fullDayNames[t.wDayOfWeek]);
        work.overwrite("ddd", shortDayNames[t.wDayOfWeek]);
    } else {
        work.overwrite("dddd", "?DD?");
        work.overwrite("ddd", "?D?");
    }
    work.overwriteNumber("dd", "%02d", t.wDay);
    if (t.wMonth >= 1 && t.wMonth <= 12) {
        work.splice("MMMM", fullMonthNames[t.wMonth - 1]);
        work.overwrite("MMM", shortMonthNames[t.wMonth - 1]);
    } else {
        work.overwrite("MMMM", "?MM?");
        work.overwrite("MMM", "?M?");
    }
    work.overwriteNumber("MM", "%02d", t.wMonth);
}

}  // namespace

velk_dateTime::velk_dateTime(const SYSTEMTIME& calendar) : fileTime{0, 0}, formatBuffer{}, timeValid(false) {
    timeValid = SystemTimeToFileTime(&calendar, &fileTime) != FALSE;
    if (!timeValid || (fileTime.dwLowDateTime == 0 && fileTime.dwHighDateTime == 0)) {
        fileTime = FILETIME{0, 0};
        std::memset(formatBuffer, 0, sizeof formatBuffer);
        timeValid = false;
    }
}

velk_dateTime::~velk_dateTime() {}

velk_dateTime velk_dateTime::now() {
    SYSTEMTIME local{};
    GetLocalTime(&local);
    return velk_dateTime(local);
}

const char* velk_dateTime::toString(const char* format) {
    formatInto(formatBuffer, sizeof formatBuffer, format);
    return formatBuffer;
}

void velk_dateTime::formatInto(char* out, std::size_t capacity, const char* format) {
    if (out == nullptr) capacity = 0;
    if (!timeValid) {
        if (capacity != 0) out[0] = '\0';
        return;
    }
    if (format == nullptr) format = "";
    if (std::strcmp(format, "VELKDATE") == 0) return formatInto(out, capacity, "dd MMM yyyy");
    if (std::strcmp(format, "VELKTIME") == 0) return formatInto(out, capacity, "hh:mm:ss");
    if (std::strcmp(format, "ISO") == 0) return formatInto(out, capacity, "yyyy-MM-ddThh:mm:ss");

    SYSTEMTIME t{};
    timeValid = FileTimeToSystemTime(&fileTime, &t) != FALSE;
    if (!timeValid) {
        if (capacity != 0) out[0] = '\0';
        return;
    }
    if (capacity == 0) return;

    // The steps run on the whole format in a scratch buffer with room for
    // every growth, so that each token is found where the full text has it;
    // only the finished text is cut to the caller's capacity.
    const std::size_t length = std::strlen(format);
    const std::size_t room = length + maxGrowth + 1;
    char small[256];
    std::vector<char> large;
    char* text = small;
    if (room > sizeof small) {
        large.resize(room);
        text = large.data();
    }
    std::memcpy(text, format, length + 1);
    Work work(text, room);
    applyTokens(work, t);

    std::size_t n = std::strlen(text);
    if (n > capacity - 1) n = capacity - 1;
    std::memcpy(out, text, n);
    out[n] = '\0';
}

void velk_dateTime::spliceText(char* text, std::size_t capacity, std::size_t position, std::size_t n,
                               const char* replacement) {
    if (text == nullptr || capacity == 0) return;
    const std::size_t limit = capacity - 1;  // characters, terminator aside
    std::size_t length = 0;
    while (length < limit && text[length] != '\0') ++length;
    if (position > length) position = length;
    if (n > length - position) n = length - position;
    if (replacement == nullptr) replacement = "";

    const std::size_t replacementLength = std::strlen(replacement);
    const std::size_t keptReplacement = replacementLength < limit - position ? replacementLength : limit - position;
    const std::size_t tailFrom = position + n;
    const std::size_t tailTo = position + keptReplacement;
    const std::size_t tailLength = length - tailFrom;
    const std::size_t keptTail = tailLength < limit - tailTo ? tailLength : limit - tailTo;

    // The rest moves first, so the replacement may take the room it leaves.
    std::memmove(text + tailTo, text + tailFrom, keptTail);
    std::memcpy(text + position, replacement, keptReplacement);
    text[tailTo + keptTail] = '\0';
}
