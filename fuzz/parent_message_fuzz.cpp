// ParentMessage over any text: counts in range, every pointer inside the
// record's buffer or at the shared empty text, and the pieces joined again
// give back the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/parent_message.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The host passes a zero-terminated text: it ends at the first zero byte.
    const std::string input(reinterpret_cast<const char*>(data), size);
    const char* text = input.c_str();
    const std::size_t length = std::strlen(text);

    const ParentMessage message(text);
    const velk_message_record& record = message;
    check(record.partCount >= 0 && record.partCount <= 32);
    check((record.buffer == nullptr) == (length == 0));
    const char* const begin = record.buffer;
    const char* const end = record.buffer != nullptr ? record.buffer + length : nullptr;
    auto inside = [&](const char* p) { return p == velkEmptyText || (begin != nullptr && p >= begin && p <= end); };
    check(inside(record.command));
    check(inside(record.value));
    check(record.hasValue || record.value == velkEmptyText);
    for (int i = 0; i < 32; ++i) {
        if (i < record.partCount) {
            check(inside(record.parts[i]));
        } else {
            check(record.parts[i] == velkEmptyText);
        }
    }

    // Nothing is lost: the separators that were acted on are the only cuts.
    std::string joined = record.command;
    for (int i = 0; i < record.partCount; ++i) joined += std::string(".") + record.parts[i];
    if (record.hasValue) joined += std::string("=") + record.value;
    check(joined == text);
    check(message.command() == record.command);
    check(message.value() == record.value);
    return 0;
}
