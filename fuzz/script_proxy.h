// Notifications a host would not make on its own (a tick of a timer that is
// not due, a kind the host never sends), handed to a script inside a Host
// call so that what the script sends in answer is taken as in any call:
// the script is loaded through loadThroughProxy, and a button press with
// the event `directEvent` reaches it as the notification expected last.
#ifndef DECKCUE_FUZZ_SCRIPT_PROXY_H
#define DECKCUE_FUZZ_SCRIPT_PROXY_H

#include <cstdint>
#include <cstring>
#include <optional>

#include "deckcue/velk_client.h"

struct DirectNotice {
    void* data = nullptr;
    int32_t kind = 0;
};

inline const char* const directEvent = "\x01" "direct";

class ScriptProxy final : public velk_client_callback {
public:
    explicit ScriptProxy(velk_client_callback* script) : script_(script) {}
    ~ScriptProxy() override { delete script_; }
    ScriptProxy(const ScriptProxy&) = delete;
    ScriptProxy& operator=(const ScriptProxy&) = delete;

    const char* notify(void* data, int32_t kind) override {
        if (kind == VELK_NOTIFY_BUTTON && pending_) {
            const auto* button = static_cast<const velk_button_record*>(data);
            if (button->id != nullptr && std::strcmp(button->id, directEvent) == 0) {
                const DirectNotice notice = *pending_;
                pending_.reset();
                return script_->notify(notice.data, notice.kind);
            }
        }
        return script_->notify(data, kind);
    }
    // The next press of directEvent delivers `notice` instead.
    void expect(DirectNotice notice) { pending_ = notice; }

    // The proxy loadThroughProxy made last.
    static ScriptProxy*& lastLoaded() {
        static ScriptProxy* last = nullptr;
        return last;
    }

private:
    velk_client_callback* script_;
    std::optional<DirectNotice> pending_;
};

// The plug-in's export, linked in, with the script it makes behind a proxy.
inline velk_client_callback* loadThroughProxy(velk_host* host, const char* text) {
    velk_client_callback* script = load_velk_client_script(host, text);
    if (script == nullptr) return nullptr;
    ScriptProxy::lastLoaded() = new ScriptProxy(script);
    return ScriptProxy::lastLoaded();
}

#endif
