// A small script on the framework base, as a derived script would be, that
// writes down every handler call so that tests can drive it through notify
// exactly as a host does.
#ifndef DECKCUE_TESTS_FRAMEWORK_TEST_SCRIPT_H
#define DECKCUE_TESTS_FRAMEWORK_TEST_SCRIPT_H

#include <cstdint>
#include <string>
#include <vector>

#include "deckcue/velk_client.h"
#include "framework/script_helper.h"

class TestScript : public velk_script_helper {
public:
    TestScript(velk_host* host, const char* panelPath = "") : velk_script_helper(host, panelPath) {}
    ~TestScript() override;

    void onButton(ButtonNotice* notice) override;
    int onRevertive(RevertiveNotice* notice) override;
    velk_string onParentMessage(ParentMessage* message) override;
    void onKind7Notice(HostNotice* notice) override;
    void onTimer(int32_t timerId) override;
    void onKind6Notice(HostNotice* notice) override;

    void enableAlarmHandling() { alarmHandling = true; }

    // One line per handler call, such as "timer 5" or "button id= command= value=".
    std::vector<std::string> events;
    // The data pointer of the last kind-6 or kind-7 notice.
    void* lastHostData = nullptr;
    // What onParentMessage returns.
    std::string parentReply;
    // Every handler throws after writing down its call.
    bool throwInHandlers = false;
    // The destructor unregisters this device first, as a script's own teardown does.
    int unregisterOnDestroy = -1;

private:
    void seen(const std::string& event);
};

// A revertive record with its value text behind it, laid out as a host does.
class RevertiveRecord {
public:
    RevertiveRecord(int32_t device, int32_t index, const std::string& value);
    void* data() { return bytes_.data(); }

private:
    std::vector<velk_revertive_record> bytes_;  // whole records, for alignment
};

// Debugger output captured for the lifetime of the object.
class DebugCapture {
public:
    DebugCapture();
    ~DebugCapture();
    DebugCapture(const DebugCapture&) = delete;
    DebugCapture& operator=(const DebugCapture&) = delete;

    std::vector<std::string> messages;
};

// The timer identifier as the host passes it: in the pointer itself.
inline void* timerData(intptr_t id) { return reinterpret_cast<void*>(id); }

#endif
