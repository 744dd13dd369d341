// A script for host tests: records every notification, and lets each test
// say what it does in a call (send commands, hand replies back or not) and
// what it replies to parent messages. Created through fakeScriptEntry, the
// export a test hands to Host::loadScriptFrom.
#ifndef TESTS_PANELHOST_CORE_FAKE_SCRIPT_H
#define TESTS_PANELHOST_CORE_FAKE_SCRIPT_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "deckcue/velk_client.h"

class FakeScript final : public velk_client_callback {
public:
    struct Notice {
        int32_t kind = 0;
        int32_t device = 0;  // kind 1
        int32_t slot = 0;    // kind 1
        int32_t timer = 0;   // kind 4
        std::string text;    // kind 1: the value; kind 2: "id|command|value"; kind 3: the message
    };

    FakeScript(velk_host* host, const char* panelPath);
    // Runs onDestroy, then says "AS" as a script's teardown does.
    ~FakeScript() override;

    const char* notify(void* data, int32_t kind) override;

    // Commands, as a script sends them (mode 0); the reply as given.
    const char* send(const std::string& text);
    void handBack(const char* reply);  // mode 5
    // A query whose reply is copied and handed back, as the framework does;
    // nullopt for a null reply.
    std::optional<std::string> ask(const std::string& text);

    velk_host* host;
    std::string panelPath;
    std::vector<Notice> notices;
    int depth = 0;          // calls into this script now running
    int deepest = 0;        // most calls ever running at once (1 when never re-entered)
    std::vector<const char*> repliesGiven;     // kind 3 buffers handed to the host
    std::vector<const char*> repliesReleased;  // kind 5 pointers received

    // What the script does inside a notification, after recording it.
    std::function<void(FakeScript&, const Notice&)> onNotice;
    // The reply to a parent message; "" replies null.
    std::function<std::string(const std::string&)> reply;
    std::function<void(FakeScript&)> onDestroy;

    std::vector<Notice> ofKind(int32_t kind) const;
};

// What the next scripts do on construction (may be empty), and the scripts
// alive now, most recent last.
namespace fake {
extern std::function<void(FakeScript&)> onCreate;
extern bool createNull;  // the export returns null
extern std::vector<FakeScript*> alive;
FakeScript& last();
void reset();
}  // namespace fake

velk_client_callback* fakeScriptEntry(velk_host* host, const char* panelPath);

#endif
