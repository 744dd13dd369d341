// Standard input on Windows is read by a thread of its own, in plain blocking
// ReadFile calls, and the caller waits on a condition variable with its
// time-out. The waits that Windows offers on the handle itself do not fit:
// - a console handle is signalled by every input event (a key let go, the
//   focus, the mouse), not by a whole line, and the line-mode ReadFile that
//   follows then blocks until Enter, so timers would stop while one types;
// - an anonymous pipe's handle cannot be waited on at all, which leaves
//   polling PeekNamedPipe at a fixed pace: late events or needless wake-ups;
// - a redirected file is always ready.
// A blocking ReadFile behaves alike for a console, a pipe and a file, on
// Windows and under wine, and it keeps the console's own line editing.
//
// The reader reads ahead of the caller; what it read waits here. When the
// object goes while a read is still pending (the user typed "quit" and the
// console or pipe stays open), the reader is left to the end of the process,
// holding its share of the state: no call can take a console read back
// reliably, and the program ends right after.
#include "panelhost/app/input_wait.h"

#include <io.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/windows/winapi.h"

namespace panelhost::app {

struct InputWait::State {
    HANDLE input = INVALID_HANDLE_VALUE;
    std::mutex lock;
    std::condition_variable arrived;
    std::string text;    // read, not yet handed over; under `lock`
    bool ended = false;  // the reader has stopped; under `lock`
    std::thread reader;  // started and ended by the owning InputWait only
};

InputWait::InputWait(int input) : state_(std::make_shared<State>()) {
    const intptr_t handle = ::_get_osfhandle(input);
    // -1: no such descriptor; -2: a descriptor with no stream (no console).
    if (handle == -1 || handle == -2) {
        state_->ended = true;
        return;
    }
    state_->input = reinterpret_cast<HANDLE>(handle);
    // Reads until the end of the input or an error. A console gives 0 bytes
    // for Ctrl+Z, a pipe ERROR_BROKEN_PIPE once its writer has gone.
    state_->reader = std::thread([state = state_] {
        char buffer[4096];
        for (;;) {
            DWORD got = 0;
            const BOOL read = ReadFile(state->input, buffer, sizeof buffer, &got, nullptr);
            std::lock_guard<std::mutex> guard(state->lock);
            if (read == FALSE || got == 0) {
                state->ended = true;
                state->arrived.notify_one();
                return;
            }
            state->text.append(buffer, got);
            state->arrived.notify_one();
        }
    });
}

InputWait::~InputWait() {
    if (!state_->reader.joinable()) return;
    bool ended;
    {
        std::lock_guard<std::mutex> guard(state_->lock);
        ended = state_->ended;
    }
    if (ended) {
        state_->reader.join();
    } else {
        state_->reader.detach();
    }
}

InputWait::Got InputWait::wait(int timeoutMs, std::string& text) {
    std::unique_lock<std::mutex> guard(state_->lock);
    state_->arrived.wait_for(guard, std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs),
                             [this] { return !state_->text.empty() || state_->ended; });
    if (!state_->text.empty()) {
        text += state_->text;
        state_->text.clear();
        return Got::text;
    }
    return state_->ended ? Got::end : Got::nothing;
}

}  // namespace panelhost::app
