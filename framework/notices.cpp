/*
 * Turns the host's raw record pointers into strings for the handlers; button texts go through
 * ParentMessage's static accessors, so host-built records and parsed messages follow the same null
 * rules.
 */
#include "framework/notices.h"

#include "framework/parent_message.h"

velk_string RevertiveNotice::value() const {
    return record != nullptr ? velk_string(velk_revertive_value(record)) : velk_string();
}

velk_string ButtonNotice::id() const {
    return record != nullptr && record->id != nullptr ? velk_string(record->id) : velk_string();
}

velk_string ButtonNotice::command() const {
    return ParentMessage::commandOf(record != nullptr ? record->message : nullptr);
}

velk_string ButtonNotice::value() const {
    return ParentMessage::valueOf(record != nullptr ? record->message : nullptr);
}
