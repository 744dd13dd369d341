/*
 * Turns handler calls and debugger output into plain data that a test can compare. Each handler
 * hands one line of text to seen, which stores it and then throws if the test asked for that.
 * RevertiveRecord builds a record with its text in one block of memory, and DebugCapture collects
 * messages for as long as it lives.
 */
#include "tests/framework/test_script.h"

#include <cstring>
#include <stdexcept>

#include "winapi_testing.h"

TestScript::~TestScript() {
    // This runs before the base class is destroyed, so infoUnregister can still be used. A
    // negative number, the default, skips it.
    if (unregisterOnDestroy >= 0) infoUnregister(unregisterOnDestroy);
}

void TestScript::seen(const std::string& event) {
    // Stored before the throw, so a test can still see which handler was called.
    events.push_back(event);
    if (throwInHandlers) throw std::runtime_error("handler failed");
}

void TestScript::onButton(ButtonNotice* notice) {
    seen("button id=" + notice->id().toStdString() + " command=" + notice->command().toStdString() +
         " value=" + notice->value().toStdString());
}

int TestScript::onRevertive(RevertiveNotice* notice) {
    seen("revertive " + std::to_string(notice->record->device) + " " + std::to_string(notice->record->index) +
         " value=" + notice->value().toStdString());
    return 0;
}

velk_string TestScript::onParentMessage(ParentMessage* message) {
    seen("parent command=" + message->command().toStdString() + " value=" + message->value().toStdString());
    return velk_string(parentReply);
}

void TestScript::onKind7Notice(HostNotice* notice) {
    // Kept before seen is called, because seen may throw.
    lastHostData = notice->data;
    seen("kind7");
}

void TestScript::onTimer(int32_t timerId) { seen("timer " + std::to_string(timerId)); }

void TestScript::onKind6Notice(HostNotice* notice) {
    lastHostData = notice->data;
    seen("kind6");
}

// One record for the head, then enough whole records for the text and its closing zero: n / s + 1
// records of s bytes always hold at least n + 1 bytes.
RevertiveRecord::RevertiveRecord(int32_t device, int32_t index, const std::string& value)
    : bytes_(2 + value.size() / sizeof(velk_revertive_record)) {
    bytes_[0] = velk_revertive_record{device, 0, index, 0};
    // The extra byte copies the closing zero, so the text can be read as a C string.
    std::memcpy(&bytes_[1], value.c_str(), value.size() + 1);
}

namespace {

void collect(const char* text, void* context) {
    static_cast<DebugCapture*>(context)->messages.push_back(text != nullptr ? text : "");
}

}  // namespace

// The sink holds this object's address, which is why the class cannot be copied.
DebugCapture::DebugCapture() { winapi_set_debug_sink(&collect, this); }

// Removes the sink before `messages` is destroyed, so later output cannot reach a dead object.
DebugCapture::~DebugCapture() { winapi_set_debug_sink(nullptr, nullptr); }
