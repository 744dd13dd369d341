// A text of the form command.part.part=value, split in place.
#ifndef DECKCUE_FRAMEWORK_PARENT_MESSAGE_H
#define DECKCUE_FRAMEWORK_PARENT_MESSAGE_H

#include <cstddef>
#include <type_traits>

#include "deckcue/velk_client.h"
#include "platform/strings.h"

// The shared empty text that unfilled pointers of the splitters point to.
extern const char velkEmptyText[1];

// The splitters' one allocation: a zero-terminated copy of the first
// `length` characters of `text`, released with delete[].
char* velkCopyText(const char* text, std::size_t length);

// Keeps the host's record layout (velk_message_record) and adds the decoder
// and the accessors. One allocation, the copy of the text; never copied.
struct ParentMessage : velk_message_record {
    // Splits `text`, which may be null.
    explicit ParentMessage(const char* text);
    ~ParentMessage();
    ParentMessage(const ParentMessage&) = delete;
    ParentMessage& operator=(const ParentMessage&) = delete;

    // The texts as copies. These hide the record's fields `command` and
    // `value`, which stay reachable as velk_message_record::command and ::value.
    velk_string command() const;
    velk_string value() const;

    // The accessors over any record with this layout, such as one a host
    // built for a button event; null pointers read as empty.
    static velk_string commandOf(const velk_message_record* record);
    static velk_string valueOf(const velk_message_record* record);

private:
    void decode(const char* text);
};

// A ParentMessage must be usable wherever the host's record is expected.
static_assert(sizeof(ParentMessage) == sizeof(velk_message_record), "no fields beyond the host's record");
static_assert(std::is_standard_layout<ParentMessage>::value, "the host's record layout");

#endif
