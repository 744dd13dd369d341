// A host command text, built in place: a two-letter verb, then fields
// separated by single blanks. It lives in a buffer on the stack while it
// fits, which every command does but one carrying a very long value, so
// that building a command allocates nothing.
#ifndef DECKCUE_FRAMEWORK_COMMAND_TEXT_H
#define DECKCUE_FRAMEWORK_COMMAND_TEXT_H

#include <cstddef>
#include <string>

#include "platform/strings.h"

class CommandText {
public:
    explicit CommandText(const char* verb);
    CommandText(const CommandText&) = delete;
    CommandText& operator=(const CommandText&) = delete;

    // A blank, then the number in plain signed decimal.
    CommandText& number(int value);
    // A blank, then the literal as it stands ("'ADD'", "1").
    CommandText& word(const char* literal);
    // A blank, then the text between single quotes. The host reads a quoted
    // field up to the next quote and knows no escape, so a quote inside
    // would end the field early and let the rest pose as further fields: it
    // goes out as a backquote, and the debugger output says so.
    CommandText& field(const velk_string& text);
    // The same for one field made of `first`, `joiner` and `second`
    // ("property=value", "path/file"); said on the debugger output once.
    CommandText& field(const velk_string& first, char joiner, const velk_string& second);

    // Zero-terminated; valid while the object lives and is not changed.
    const char* c_str() const { return onHeap_ ? heap_.c_str() : stack_; }
    std::size_t length() const { return length_; }

private:
    void append(const char* data, std::size_t size);
    // Appends the text with any quote in it turned into a backquote; true
    // when there was one.
    bool appendInsideQuotes(const velk_string& text);
    void endField(bool quoteReplaced);
    char* data() { return onHeap_ ? &heap_[0] : stack_; }

    char stack_[256];
    std::size_t length_ = 0;
    bool onHeap_ = false;
    std::string heap_;
};

#endif
