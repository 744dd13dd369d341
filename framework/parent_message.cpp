/*
 * Cuts a message inside a single heap copy, so command, parts and value point into that buffer and
 * are valid only while the object lives. Pointers with nothing to show aim at one shared static
 * text, which is why the destructor deletes buffer alone. The member accessors pass the object to
 * the static ones, which read any record of this layout.
 */
#include "framework/parent_message.h"

#include <cstring>

const char velkEmptyText[1] = {'\0'};

char* velkCopyText(const char* text, std::size_t length) {
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

namespace {

const int maxParts = 32;

velk_string textOrEmpty(const char* text) { return velk_string(text != nullptr ? text : velkEmptyText); }

}  // namespace

ParentMessage::ParentMessage(const char* text) { decode(text); }

ParentMessage::~ParentMessage() { delete[] buffer; }

velk_string ParentMessage::command() const { return commandOf(this); }

velk_string ParentMessage::value() const { return valueOf(this); }

velk_string ParentMessage::commandOf(const velk_message_record* record) {
    return record != nullptr ? textOrEmpty(record->command) : velk_string();
}

velk_string ParentMessage::valueOf(const velk_message_record* record) {
    return record != nullptr ? textOrEmpty(record->value) : velk_string();
}

void ParentMessage::decode(const char* text) {
    // The accessors hide the record's fields of the same names.
    const char*& command = velk_message_record::command;
    const char*& value = velk_message_record::value;
    // All fields are set before the early return, so null or empty input leaves readable texts and
    // a null buffer that delete[] accepts.
    command = velkEmptyText;
    value = velkEmptyText;
    for (const char*& part : parts) part = velkEmptyText;
    partCount = 0;
    hasValue = false;
    buffer = nullptr;
    if (text == nullptr || text[0] == '\0') return;

    // Example: "a.b.c=d.e" becomes command "a", parts "b" and "c", and value "d.e".
    const std::size_t length = std::strlen(text);
    buffer = velkCopyText(text, length);

    // Only the first "=" splits; the value keeps any "." or "=" after it.
    for (std::size_t i = 0; i < length; ++i) {
        // After the 32nd dot the scan ends, and the last part keeps the rest of the text, even an
        // "=".
        if (partCount == maxParts) break;
        if (buffer[i] == '.') {
            buffer[i] = '\0';
            parts[partCount] = buffer + i + 1;
            ++partCount;
        } else if (buffer[i] == '=') {
            buffer[i] = '\0';
            value = buffer + i + 1;
            hasValue = true;
            break;
        }
    }
    command = buffer;
}
