// velk_string::toInt over any text, against a reading of its own: blanks
// (space, tab), an optional sign, decimal digits up to the first other
// character, 0 without digits, and values past 32 bits clamped to the
// nearest end. A number written by the string type reads back as itself,
// with or without zero fill.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_input.h"
#include "velk_string.h"

namespace {

int expectedValue(const std::string& text) {
    std::size_t i = text.find_first_not_of(" \t");
    if (i == std::string::npos) return 0;
    bool negative = false;
    if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
    const std::size_t digitsEnd = text.find_first_not_of("0123456789", i);
    std::string digits = text.substr(i, digitsEnd == std::string::npos ? std::string::npos : digitsEnd - i);
    digits.erase(0, digits.find_first_not_of('0'));  // all zeros: nothing left, which reads 0
    const std::string largest = negative ? "2147483648" : "2147483647";
    // Same length: the text order is the numeric order.
    if (digits.size() > largest.size() || (digits.size() == largest.size() && digits > largest)) {
        return negative ? INT_MIN : INT_MAX;
    }
    long long value = 0;
    for (const char d : digits) value = value * 10 + (d - '0');
    return static_cast<int>(negative ? -value : value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    const int width = static_cast<int>(in.choice(24));
    // The string type holds no zero byte: the text ends at the first one.
    const std::string text = in.text();

    const int value = velk_string(text.c_str()).toInt();
    check(value == expectedValue(text));

    check(velk_string(value).toInt() == value);
    check(velk_string(value, '0', width).toInt() == value);
    const std::string filled = velk_string(value, '0', width).toStdString();
    check(filled.size() >= static_cast<std::size_t>(width));
    return 0;
}
