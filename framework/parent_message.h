// A text of the form command.part.part=value, split in place.
#ifndef DECKCUE_FRAMEWORK_PARENT_MESSAGE_H
#define DECKCUE_FRAMEWORK_PARENT_MESSAGE_H

#include "deckcue/velk_client.h"
#include "platform/strings.h"

// The shared empty text that unfilled pointers of the splitters point to.
extern const char velkEmptyText[1];

// Keeps the host's record layout (velk_message_record) and adds the decoder
// and the accessors. One allocation, the copy of the text; never copied.
struct ParentMessage : velk_message_record {
    // Splits `text`, which may be null.
    explicit ParentMessage(const char* text);
    ~ParentMessage();
    ParentMessage(const ParentMessage&) = delete;
    ParentMessage& operator=(const ParentMessage&) = delete;

    velk_string command() const;
    velk_string value() const;

    // The accessors over any record with this layout, such as one a host
    // built for a button event; null pointers read as empty.
    static velk_string commandOf(const velk_message_record* record);
    static velk_string valueOf(const velk_message_record* record);

private:
    void decode(const char* text);
};

#endif
