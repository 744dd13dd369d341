/*
 * Stands between the host and a script: notify turns each raw notification into a call on a
 * handler, and the destructor sends a last command. Notices are built on the stack and end with
 * the call. Only a parent message can return text to the host; that text is allocated here and
 * comes back in a later release notification to be freed.
 */
#include "framework/script_helper.h"

#include <cstdio>
#include <cstring>

#include "platform/os_calls.h"

namespace {

// Nothing may unwind into the host; a failed handler only leaves a trace
// on the debugger output.
void reportDroppedNotification(int32_t kind) noexcept {
    // A stack buffer needs no allocation, which could fail again just after a failed handler. The
    // longest kind number still fits in 96 bytes.
    char text[96];
    std::snprintf(text, sizeof text, "velk_script_helper: a handler failed; notification of kind %d dropped\n",
                  static_cast<int>(kind));
    OutputDebugStringA(text);
}

}  // namespace

velk_script_helper::velk_script_helper(velk_host* host, const char* text)
    : host(host), panelPath(text != nullptr ? text : ""), alarmHandling(false) {}

velk_script_helper::~velk_script_helper() {
    if (host == nullptr) return;
    try {
        host->hostCommand("AS", VELK_HOST_SEND);
    } catch (...) {
        // A destructor has no one to report to.
    }
}

// The kind decides what data is: a record, a text, a number held in the pointer, or a block to
// free. A cast in the wrong case would misread it.
const char* velk_script_helper::notify(void* data, int32_t kind) {
    try {
        switch (kind) {
        case VELK_NOTIFY_REVERTIVE: {
            if (data == nullptr) return nullptr;  // no record, nothing to report
            RevertiveNotice notice{static_cast<const velk_revertive_record*>(data)};
            onRevertive(&notice);
            return nullptr;
        }
        case VELK_NOTIFY_BUTTON: {
            // Null data is let through here, unlike for a revertive, because the accessors of
            // ButtonNotice read it as empty texts.
            ButtonNotice notice{static_cast<const velk_button_record*>(data)};
            if (alarmHandling) {
                dispatchButton(&notice);
            } else {
                onButton(&notice);
            }
            return nullptr;
        }
        case VELK_NOTIFY_PARENT_MESSAGE:
            return dispatchParentMessage(static_cast<const char*>(data));
        case VELK_NOTIFY_TIMER:
            // The identifier travels in the pointer itself.
            onTimer(static_cast<int32_t>(reinterpret_cast<intptr_t>(data)));
            return nullptr;
        case VELK_NOTIFY_RELEASE:
            // Frees what dispatchParentMessage returned; null is harmless.
            delete[] static_cast<char*>(data);
            return nullptr;
        case VELK_NOTIFY_KIND6: {
            HostNotice notice{data};
            onKind6Notice(&notice);
            return nullptr;
        }
        case VELK_NOTIFY_KIND7: {
            HostNotice notice{data};
            onKind7Notice(&notice);
            return nullptr;
        }
        default:
            return nullptr;
        }
    } catch (...) {
        reportDroppedNotification(kind);
        return nullptr;
    }
}

void velk_script_helper::onKind7Notice(HostNotice*) {}

void velk_script_helper::onKind6Notice(HostNotice*) {}

// The handler's reply is a local string that ends with this call, so its characters are copied to
// a block that outlives it. An empty reply becomes null and leaves the host nothing to release.
const char* velk_script_helper::dispatchParentMessage(const char* text) {
    ParentMessage message(text);
    const velk_string reply = onParentMessage(&message);
    const std::size_t length = reply.length();
    if (length == 0) return nullptr;
    // Released by kind 5 with the matching delete[].
    char* hostText = new char[length + 1];
    std::memcpy(hostText, reply.c_str(), length);
    hostText[length] = '\0';
    return hostText;
}
