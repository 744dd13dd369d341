/*
 * Plays the script's side of the host interface and keeps a log that tests can check.
 * fakeScriptEntry builds a script and puts it in fake::alive, where last() finds it until the
 * destructor takes it out. Notifications come in through notify, which records them before running
 * the test's hook; commands go out through send, handBack and ask. depth is raised around the
 * creation hook, notify and the destructor's commands, so a deepest above 1 means the host called
 * in while a call was still running.
 */
#include "tests/panelhost/core/fake_script.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>

namespace fake {
std::function<void(FakeScript&)> onCreate;
bool createNull = false;
std::vector<FakeScript*> alive;

FakeScript& last() {
    if (alive.empty()) throw std::logic_error("no fake script alive");
    return *alive.back();
}

// Leaves alive untouched, since scripts enter and leave that list through fakeScriptEntry and the
// destructor.
void reset() {
    onCreate = nullptr;
    createNull = false;
}
}  // namespace fake

FakeScript::FakeScript(velk_host* h, const char* path) : host(h), panelPath(path != nullptr ? path : "") {}

FakeScript::~FakeScript() {
    ++depth;
    deepest = std::max(deepest, depth);
    if (onDestroy) onDestroy(*this);
    send("AS");
    --depth;
    // A pointer in repliesReleased was already deleted in notify, so deleting it here as well
    // would free it twice.
    for (const char* given : repliesGiven) {
        if (std::find(repliesReleased.begin(), repliesReleased.end(), given) == repliesReleased.end()) {
            delete[] given;
        }
    }
    fake::alive.erase(std::remove(fake::alive.begin(), fake::alive.end(), this), fake::alive.end());
}

const char* FakeScript::notify(void* data, int32_t kind) {
    ++depth;
    deepest = std::max(deepest, depth);
    Notice notice;
    notice.kind = kind;
    const char* result = nullptr;
    if (kind == VELK_NOTIFY_REVERTIVE) {
        const auto* record = static_cast<const velk_revertive_record*>(data);
        notice.device = record->device;
        notice.slot = record->index;
        notice.text = velk_revertive_value(record);
    } else if (kind == VELK_NOTIFY_BUTTON) {
        const auto* record = static_cast<const velk_button_record*>(data);
        notice.text = std::string(record->id) + "|" + record->message->command + "|" + record->message->value;
    } else if (kind == VELK_NOTIFY_PARENT_MESSAGE) {
        notice.text = data != nullptr ? static_cast<const char*>(data) : "";
        const std::string answer = reply ? reply(notice.text) : std::string();
        if (!answer.empty()) {
            char* buffer = new char[answer.size() + 1];
            std::memcpy(buffer, answer.c_str(), answer.size() + 1);
            repliesGiven.push_back(buffer);
            result = buffer;
        }
    } else if (kind == VELK_NOTIFY_TIMER) {
        // The timer number travels in the pointer itself, which must not be dereferenced.
        notice.timer = static_cast<int32_t>(reinterpret_cast<intptr_t>(data));
    } else if (kind == VELK_NOTIFY_RELEASE) {
        const char* released = static_cast<const char*>(data);
        repliesReleased.push_back(released);
        // A pointer this script did not hand out is recorded but not deleted, because it is not
        // the script's to free.
        if (std::find(repliesGiven.begin(), repliesGiven.end(), released) != repliesGiven.end()) delete[] released;
    }
    notices.push_back(notice);
    // The hook gets the local notice, not the stored one, so it may clear or grow notices without
    // invalidating its argument.
    if (onNotice) onNotice(*this, notice);
    --depth;
    return result;
}

const char* FakeScript::send(const std::string& text) { return host->hostCommand(text.c_str(), VELK_HOST_SEND); }

void FakeScript::handBack(const char* reply) { host->hostCommand(reply, VELK_HOST_RELEASE); }

std::optional<std::string> FakeScript::ask(const std::string& text) {
    const char* answer = send(text);
    if (answer == nullptr) return std::nullopt;
    std::string copy(answer);
    handBack(answer);
    return copy;
}

std::vector<FakeScript::Notice> FakeScript::ofKind(int32_t kind) const {
    std::vector<Notice> found;
    for (const Notice& notice : notices) {
        if (notice.kind == kind) found.push_back(notice);
    }
    return found;
}

velk_client_callback* fakeScriptEntry(velk_host* host, const char* panelPath) {
    if (fake::createNull) return nullptr;
    auto* script = new FakeScript(host, panelPath);
    fake::alive.push_back(script);
    ++script->depth;
    // depth was raised here without going through notify, so the creation call is entered in
    // deepest by hand.
    script->deepest = 1;
    if (fake::onCreate) fake::onCreate(*script);
    --script->depth;
    return script;
}
