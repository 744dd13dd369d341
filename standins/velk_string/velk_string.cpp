/*
 * Wraps a std::string with number formatting and parsing, searching, splitting and numbered
 * placeholders. The text is handled byte by byte, and letter case is known for ASCII only,
 * whatever the locale. A null C string is taken as empty throughout. Formatting a number into a
 * placeholder goes through the integer constructor and then the same replacement as text does, so
 * both kinds of arg() follow one set of rules.
 */
#include "velk_string.h"

#include <climits>
#include <cstring>
#include <ostream>
#include <utility>

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Bytes outside A to Z pass unchanged, so the bytes of a multi-byte character are never altered.
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The width counts the sign, and the fill goes between the sign and the digits: -5 with fill '0'
// and width 4 uses 2 characters, gets 2 of padding and becomes "-005". A number longer than the
// width is not cut.
std::string formatInteger(int value, char fill, int width, int base) {
    // Also keeps a base of 0 from dividing by zero, and a base of 1 from looping for ever.
    if (base < 2 || base > 36) base = 10;
    // Work on the magnitude as unsigned so that INT_MIN has one too. The
    // digits fill a buffer from its end: 32 binary digits at the most.
    const bool negative = value < 0;
    // Subtracting from 0u wraps by definition, where negating INT_MIN as an int would overflow.
    unsigned magnitude = negative ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    char digits[32];
    std::size_t first = sizeof digits;
    // Runs at least once, so that zero gives "0" and not an empty string.
    do {
        const unsigned d = magnitude % static_cast<unsigned>(base);
        digits[--first] = static_cast<char>(d < 10 ? '0' + d : 'a' + (d - 10));
        magnitude /= static_cast<unsigned>(base);
    } while (magnitude != 0);
    const std::size_t digitCount = sizeof digits - first;

    const std::size_t used = (negative ? 1 : 0) + digitCount;
    // A zero fill character means no padding. The comparison comes before the subtraction, which
    // would otherwise wrap for a width that is too small.
    const std::size_t padding =
        fill != '\0' && width > 0 && static_cast<std::size_t>(width) > used ? static_cast<std::size_t>(width) - used : 0;
    std::string out;
    out.reserve(used + padding);
    if (negative) out += '-';
    out.append(padding, fill);
    out.append(digits + first, digitCount);
    return out;
}

// Finds the placeholders "%1" to "%99": a "%", a digit 1 to 9, and a second
// digit when one follows. Gives the number and length at `at`, or 0.
int placeholderAt(const std::string& text, std::size_t at, std::size_t& length) {
    if (text[at] != '%' || at + 1 >= text.size()) return 0;
    const char first = text[at + 1];
    if (first < '1' || first > '9') return 0;
    int number = first - '0';
    length = 2;
    // The second digit is taken whenever there is one: "%12" is placeholder 12, never placeholder
    // 1 followed by a "2", and "%100" is placeholder 10 followed by a "0".
    if (at + 2 < text.size() && isDigit(text[at + 2])) {
        number = number * 10 + (text[at + 2] - '0');
        length = 3;
    }
    return number;
}

// `a` then `b`, in one allocation.
std::string joined(const char* a, std::size_t aLength, const char* b, std::size_t bLength) {
    std::string out;
    out.reserve(aLength + bLength);
    out.append(a, aLength).append(b, bLength);
    return out;
}

std::size_t textLength(const char* text) { return text != nullptr ? std::strlen(text) : 0; }

// Finds the lowest number in a first pass, then replaces every placeholder with that number in a
// second. "%2 of %1, %1" with "a" gives "%2 of a, a". A text without placeholders comes back as it
// is, and the replacement is dropped.
std::string replaceLowestPlaceholder(const std::string& text, const std::string& replacement) {
    int lowest = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::size_t length = 0;
        const int number = placeholderAt(text, i, length);
        if (number != 0 && (lowest == 0 || number < lowest)) lowest = number;
    }
    if (lowest == 0) return text;

    std::string out;
    out.reserve(text.size() + replacement.size());
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = 0;
        if (placeholderAt(text, i, length) == lowest) {
            // The replacement goes straight to the output, so a "%1" inside it is not expanded in
            // this call.
            out += replacement;
            i += length;
        } else {
            out += text[i];
            ++i;
        }
    }
    return out;
}

}  // namespace

velk_string::velk_string() = default;
velk_string::velk_string(const char* text) : text_(text != nullptr ? text : "") {}
velk_string::velk_string(const velk_string& other) = default;
velk_string::velk_string(velk_string&& other) noexcept : text_(std::move(other.text_)) {}
velk_string::velk_string(const std::string& text) : text_(text) {}
velk_string::velk_string(std::string&& text) noexcept : text_(std::move(text)) {}
velk_string::velk_string(int value, char fill, int width, int base) : text_(formatInteger(value, fill, width, base)) {}
velk_string::~velk_string() = default;

velk_string& velk_string::operator=(const velk_string& other) = default;

velk_string& velk_string::operator=(velk_string&& other) noexcept {
    text_ = std::move(other.text_);
    return *this;
}

velk_string& velk_string::operator=(const char* text) {
    text_ = text != nullptr ? text : "";
    return *this;
}

velk_string& velk_string::operator+=(const velk_string& other) {
    text_ += other.text_;
    return *this;
}

velk_string& velk_string::operator+=(const char* text) {
    if (text != nullptr) text_ += text;
    return *this;
}

bool velk_string::operator==(const velk_string& other) const { return text_ == other.text_; }
bool velk_string::operator==(const char* text) const { return text_ == (text != nullptr ? text : ""); }
bool velk_string::operator!=(const velk_string& other) const { return !(*this == other); }
bool velk_string::operator!=(const char* text) const { return !(*this == text); }

unsigned velk_string::length() const { return static_cast<unsigned>(text_.size()); }
const char* velk_string::c_str() const { return text_.c_str(); }
std::string velk_string::toStdString() const { return text_; }

// Skips leading blanks, takes at most one sign and reads digits up to the first other character: "
// -12ab" gives -12, while "" and "abc" give 0. Values out of range clamp to INT_MAX or INT_MIN.
int velk_string::toInt() const {
    std::size_t i = 0;
    while (i < text_.size() && isBlank(text_[i])) ++i;
    bool negative = false;
    if (i < text_.size() && (text_[i] == '+' || text_[i] == '-')) {
        negative = text_[i] == '-';
        ++i;
    }
    // One past INT_MAX is enough to know that the value clamps either way.
    const long long limit = static_cast<long long>(INT_MAX) + 1;
    long long value = 0;
    for (; i < text_.size() && isDigit(text_[i]); ++i) {
        // Once the limit is reached, further digits are passed over, so `value` cannot overflow
        // however long the number is.
        if (value < limit) value = value * 10 + (text_[i] - '0');
    }
    if (value > limit) value = limit;
    // The limit of 2147483648, negated, is exactly INT_MIN, so the clamp above serves both signs.
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

// Tries each position in turn from `start`, a negative one counting as 0. An empty needle is found
// at `start` itself, even at the very end of the text; a start beyond the end gives -1.
int velk_string::find(const velk_string& text, int start, bool caseSensitive) const {
    if (start < 0) start = 0;
    const std::size_t from = static_cast<std::size_t>(start);
    if (from > text_.size()) return -1;
    const std::string& needle = text.text_;
    // Cannot wrap, as `from` is known by now to be within the text.
    if (needle.size() > text_.size() - from) return -1;
    for (std::size_t at = from; at + needle.size() <= text_.size(); ++at) {
        std::size_t k = 0;
        if (caseSensitive) {
            while (k < needle.size() && text_[at + k] == needle[k]) ++k;
        } else {
            while (k < needle.size() && lowerAscii(text_[at + k]) == lowerAscii(needle[k])) ++k;
        }
        if (k == needle.size()) return static_cast<int>(at);
    }
    return -1;
}

// An `n` beyond the length gives the whole string.
velk_string velk_string::left(unsigned n) const { return velk_string(text_.substr(0, n)); }

velk_string velk_string::lower() const {
    std::string out = text_;
    for (char& c : out) c = lowerAscii(c);
    return velk_string(std::move(out));
}

void velk_string::replace(char from, char to) {
    for (char& c : text_) {
        if (c == from) c = to;
    }
}

// Splits at the first delimiter only and returns its position: "a:b:c" at ':' gives "a", "b:c" and
// 1. Without a delimiter the whole text goes to `before`, `after` is emptied and the result is -1.
int velk_string::split(char delimiter, velk_string& before, velk_string& after) const {
    // Built apart first: `before` or `after` may be this very string.
    const std::size_t at = text_.find(delimiter);
    std::string head = at == std::string::npos ? text_ : text_.substr(0, at);
    std::string tail = at == std::string::npos ? std::string() : text_.substr(at + 1);
    before.text_ = std::move(head);
    after.text_ = std::move(tail);
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

// In a chain, each call searches the result of the one before, inserted text included: "%1 %2"
// with "%2" becomes "%2 %2", and a further "x" then fills both.
velk_string velk_string::arg(const velk_string& text) const {
    return velk_string(replaceLowestPlaceholder(text_, text.text_));
}

// With 7, fill '0', width 2 and base 10, "clip%1" becomes "clip07".
velk_string velk_string::arg(int value, char fill, int width, int base) const {
    return arg(velk_string(value, fill, width, base));
}

velk_string operator+(const velk_string& a, const velk_string& b) {
    return velk_string(joined(a.c_str(), a.length(), b.c_str(), b.length()));
}

velk_string operator+(const velk_string& a, const char* b) {
    return velk_string(joined(a.c_str(), a.length(), b != nullptr ? b : "", textLength(b)));
}

velk_string operator+(const char* a, const velk_string& b) {
    return velk_string(joined(a != nullptr ? a : "", textLength(a), b.c_str(), b.length()));
}

// A temporary on the left is appended to and passed on, so a chain of + reuses one buffer instead
// of building a new string at each step.
velk_string operator+(velk_string&& a, const velk_string& b) {
    a += b;
    return std::move(a);
}

velk_string operator+(velk_string&& a, const char* b) {
    a += b;
    return std::move(a);
}

std::ostream& operator<<(std::ostream& out, const velk_string& text) {
    // Written by length as raw output: zero bytes are kept, and a field width set on the stream
    // has no effect.
    return out.write(text.c_str(), static_cast<std::streamsize>(text.length()));
}
