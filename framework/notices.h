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
    const velk_button_record* record;  // may be null; the accessors then give empty
    velk_string id() const;
    velk_string command() const;
    velk_string value() const;
};

// Kinds 6 and 7: the host's data pointer, unread.
struct HostNotice {
    void* data;
};

#endif
