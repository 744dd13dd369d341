/*
 * Builds a host command in a member array and moves it to a heap string once it no longer fits.
 * After the verb, each public call adds a blank and its own piece, then returns the object, so
 * chained calls fix the order of the fields. All text passes through append, which keeps the
 * result zero-terminated at every step.
 */
#include "framework/command_text.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "platform/os_calls.h"

CommandText::CommandText(const char* verb) {
    stack_[0] = '\0';
    append(verb, std::strlen(verb));
}

CommandText& CommandText::number(int value) {
    // A blank and the longest 32-bit value, -2147483648, take 12 characters, so to_chars has room
    // and its error code needs no check.
    char digits[16];
    digits[0] = ' ';
    const std::to_chars_result end = std::to_chars(digits + 1, digits + sizeof digits, value);
    append(digits, static_cast<std::size_t>(end.ptr - digits));
    return *this;
}

CommandText& CommandText::word(const char* literal) {
    append(" ", 1);
    append(literal, std::strlen(literal));
    return *this;
}

CommandText& CommandText::field(const velk_string& text) {
    append(" '", 2);
    const bool replaced = appendInsideQuotes(text);
    endField(replaced);
    return *this;
}

CommandText& CommandText::field(const velk_string& first, char joiner, const velk_string& second) {
    append(" '", 2);
    bool replaced = appendInsideQuotes(first);
    append(&joiner, 1);
    // The call stands left of || so that the second text is appended even when the first held a
    // quote.
    replaced = appendInsideQuotes(second) || replaced;
    endField(replaced);
    return *this;
}

void CommandText::append(const char* data, std::size_t size) {
    // Strictly less leaves a byte for the terminator: 255 characters stay in the array, a 256th
    // moves the text to the heap.
    if (!onHeap_ && length_ + size < sizeof stack_) {
        std::memcpy(stack_ + length_, data, size);
        length_ += size;
        stack_[length_] = '\0';
        return;
    }
    if (!onHeap_) {
        heap_.assign(stack_, length_);
        onHeap_ = true;
    }
    heap_.append(data, size);
    length_ += size;
}

bool CommandText::appendInsideQuotes(const velk_string& text) {
    // An offset, because append may move the text to the heap and leave a pointer behind.
    const std::size_t from = length_;
    append(text.c_str(), text.length());
    char* const begin = data() + from;
    char* const end = data() + length_;
    if (std::find(begin, end, '\'') == end) return false;
    std::replace(begin, end, '\'', '`');
    return true;
}

void CommandText::endField(bool quoteReplaced) {
    append("'", 1);
    if (quoteReplaced) OutputDebugStringA("A quote in a command field went out as a backquote\n");
}
