// What the handlers receive: a small object holding one pointer, valid only
// during the handler's call.
#ifndef DECKCUE_FRAMEWORK_NOTICES_H
#define DECKCUE_FRAMEWORK_NOTICES_H

#include "deckcue/velk_client.h"
#include "platform/strings.h"

struct RevertiveNotice {
    const velk_revertive_record* record;  // never null when a handler gets it
    velk_string value() const;
};

struct ButtonNotice {
    // May be null, and so may its id, its message and the message's texts;
    // the accessors then give empty texts.
    const velk_button_record* record;
    velk_string id() const;
    velk_string command() const;
    velk_string value() const;
};

// Kinds 6 and 7: the host's data pointer, unread.
struct HostNotice {
    void* data;
};

#endif
