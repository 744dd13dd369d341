#include "panelhost/core/message_record.h"

namespace panelhost {

namespace {

const char emptyText[] = "";

}  // namespace

MessageRecord::MessageRecord(const std::string& text) {
    record_.command = emptyText;
    for (const char*& part : record_.parts) part = emptyText;
    record_.value = emptyText;
    record_.partCount = 0;
    record_.hasValue = false;
    record_.buffer = nullptr;
    if (text.empty()) return;
    buffer_.assign(text.begin(), text.end());
    buffer_.push_back('\0');
    char* buffer = buffer_.data();
    for (size_t i = 0; i < text.size(); ++i) {
        if (record_.partCount == 32) break;
        if (buffer[i] == '.') {
            buffer[i] = '\0';
            record_.parts[record_.partCount++] = buffer + i + 1;
        } else if (buffer[i] == '=') {
            buffer[i] = '\0';
            record_.value = buffer + i + 1;
            record_.hasValue = true;
            break;
        }
    }
    record_.command = buffer;
    record_.buffer = buffer;
}

}  // namespace panelhost
