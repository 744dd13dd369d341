// The framework base class of scripts: notification dispatch, the host
// command channel and the alarm actions.
#ifndef DECKCUE_FRAMEWORK_SCRIPT_HELPER_H
#define DECKCUE_FRAMEWORK_SCRIPT_HELPER_H

#include <cstdint>
#include <string>

#include "deckcue/velk_client.h"
#include "framework/notices.h"
#include "framework/parent_message.h"
#include "platform/strings.h"

class CommandText;

class velk_script_helper : public velk_client_callback {
public:
    // Stores the host (may be null) and the panel path (null reads as empty).
    // Sends nothing.
    velk_script_helper(velk_host* host, const char* text);
    // Sends "AS" (when there is a host) after the derived script's own teardown.
    ~velk_script_helper() override;
    velk_script_helper(const velk_script_helper&) = delete;
    velk_script_helper& operator=(const velk_script_helper&) = delete;

    // Kinds 1 to 7 go to the handlers below; any other kind is ignored. The
    // result is null except for a non-empty parent-message reply, a buffer
    // of new[] that the host passes back with kind 5 to be released.
    // Nothing a handler throws reaches the host.
    const char* notify(void* data, int32_t kind) override;

    // Handler slots, in vtable order after notify. Note the crossing: the
    // slot after onParentMessage serves kind 7, the last one kind 6.
    virtual void onButton(ButtonNotice* notice) = 0;
    virtual int onRevertive(RevertiveNotice* notice) = 0;  // the result is not used
    virtual velk_string onParentMessage(ParentMessage* message) = 0;
    virtual void onKind7Notice(HostNotice* notice);
    virtual void onTimer(int32_t timerId) = 0;
    virtual void onKind6Notice(HostNotice* notice);

    // Host commands. Every command is sent with mode 0; with no host nothing
    // is sent and the no-reply result is returned. Texts go between single
    // quotes with no placeholder filled in; a quote inside a text goes out as
    // a backquote, since the host knows no escape (command_text.h).
    void infoRegister(int device, int firstSlot, int lastSlot, bool add);
    void infoPoll(int device, int firstSlot, int lastSlot);
    void infoUnregister(int device);
    // Warns on the debugger output when the value is over 256 characters,
    // and sends it in full all the same.
    void infoWrite(int device, const velk_string& value, int slot, bool flag);
    // A period of 0 stops the timer.
    void timerStart(int timerId, int periodMs);
    void timerStop(int timerId);
    void textPut(const velk_string& property, const velk_string& value, const velk_string& panel,
                 const velk_string& control);
    // The value of the property ("all": the whole reply), or empty when there
    // is no reply or the reply is for another property.
    void textGet(const velk_string& property, const velk_string& panel, const velk_string& control,
                 velk_string& result);
    // False only when the host answers with null.
    bool panelShow(const velk_string& panel, const velk_string& file, const velk_string& extra);
    void stateSet(const velk_string& panel, const velk_string& state);
    // device and offset may be null; both are set to 0 first. True when the
    // host replied, whatever the reply held.
    bool instanceLookup(const velk_string& name, int* device, int* offset);
    velk_stringlist controlList(const velk_string& panel, const velk_string& pattern);
    // The "value" of the first child of "object_settings.<object>" whose "id"
    // is `id`; empty when there is none.
    velk_string objectSetting(const velk_string& object, const velk_string& id);
    // Fills "%1", "%2", ... with t1 to t9 and writes the text to the debugger
    // output.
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
    // When true, "ActionAll" and "AckAll" button events run alarmActions
    // instead of reaching onButton.
    bool alarmHandling;

private:
    // Sends one text with mode 0 and returns the host's reply (null without a host).
    const char* send(const CommandText& text);
    // Hands a query's reply back to the host (mode 5).
    void handBack(const char* reply);
    void dispatchButton(ButtonNotice* notice);
    const char* dispatchParentMessage(const char* text);

    // Holds a query's reply and hands it back exactly once, also when the
    // operation leaves early.
    class QueryReply;
};

#endif
