// The framework base class of scripts: notification dispatch, the host
// command channel and the alarm actions.
#ifndef DECKCUE_FRAMEWORK_SCRIPT_HELPER_H
#define DECKCUE_FRAMEWORK_SCRIPT_HELPER_H

#include <cstdint>

#include "deckcue/velk_client.h"
#include "framework/notices.h"
#include "framework/parent_message.h"
#include "platform/strings.h"

class velk_script_helper : public velk_client_callback {
public:
    // Stores the host (may be null) and the panel path (null reads as empty).
    // Sends nothing.
    velk_script_helper(velk_host* host, const char* text);
    // Sends "AS" (when there is a host) after the derived script's own teardown.
    ~velk_script_helper() override;
    velk_script_helper(const velk_script_helper&) = delete;
    velk_script_helper& operator=(const velk_script_helper&) = delete;

    const char* notify(void* data, int32_t kind) override;

    // Handler slots, in vtable order after notify.
    virtual void onButton(ButtonNotice* notice) = 0;
    virtual int onRevertive(RevertiveNotice* notice) = 0;
    virtual velk_string onParentMessage(ParentMessage* message) = 0;
    virtual void onKind7Notice(HostNotice* notice);
    virtual void onTimer(int32_t timerId) = 0;
    virtual void onKind6Notice(HostNotice* notice);

    // Host commands. Every command is sent with mode 0; with no host nothing
    // is sent and the no-reply result is returned.
    void infoRegister(int device, int firstSlot, int lastSlot, bool add);
    void infoPoll(int device, int firstSlot, int lastSlot);
    void infoUnregister(int device);
    void infoWrite(int device, const velk_string& value, int slot, bool flag);
    void timerStart(int timerId, int periodMs);
    void timerStop(int timerId);
    void textPut(const velk_string& property, const velk_string& value, const velk_string& panel,
                 const velk_string& control);
    void textGet(const velk_string& property, const velk_string& panel, const velk_string& control,
                 velk_string& result);
    bool panelShow(const velk_string& panel, const velk_string& file, const velk_string& extra);
    void stateSet(const velk_string& panel, const velk_string& state);
    // device and offset may be null.
    bool instanceLookup(const velk_string& name, int* device, int* offset);
    velk_stringlist controlList(const velk_string& panel, const velk_string& pattern);
    velk_string objectSetting(const velk_string& object, const velk_string& id);
    void debugPrint(const velk_string& format, const velk_string& t1 = velk_string(),
                    const velk_string& t2 = velk_string(), const velk_string& t3 = velk_string(),
                    const velk_string& t4 = velk_string(), const velk_string& t5 = velk_string(),
                    const velk_string& t6 = velk_string(), const velk_string& t7 = velk_string(),
                    const velk_string& t8 = velk_string(), const velk_string& t9 = velk_string());

    // Sets the alarm level of every "alm_" control of panel "1".
    void alarmActions(const velk_string& level);

protected:
    velk_host* host;
    velk_string panelPath;
    bool alarmHandling;

private:
    // Sends one text with mode 0 and returns the host's reply (null without a host).
    const char* send(const velk_string& text);
    // Hands a query's reply back to the host (mode 5).
    void handBack(const char* reply);
    void dispatchButton(ButtonNotice* notice);
    const char* dispatchParentMessage(const char* text);
};

#endif
