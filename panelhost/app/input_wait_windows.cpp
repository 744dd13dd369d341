// Standard input on Windows is read by a thread of its own, in plain blocking
// ReadFile calls, and each chunk is posted onto the io_context, where the
// handlers run on the host's thread. The waits that Windows offers on the
// handle itself do not fit:
// - a console handle is signalled by every input event (a key let go, the
//   focus, the mouse), not by a whole line, and the line-mode ReadFile that
//   follows then blocks until Enter, so timers would stop while one types;
// - an anonymous pipe's handle cannot be waited on at all, which leaves
//   polling PeekNamedPipe at a fixed pace: late events or needless wake-ups;
// - a redirected file is always ready.
// A blocking ReadFile behaves alike for a console, a pipe and a file, on
// Windows and under wine, and it keeps the console's own line editing.
//
// When the object goes while a read is still pending (the user typed "quit"
// and the console or pipe stays open), the reader is left to the end of the
// process, holding its share of the state: no call can take a console read
// back reliably, and the program ends right after. From then on it posts
// nothing, so it never touches an io_context that may be gone.
#include "panelhost/app/input_wait.h"

#include <io.h>

#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/windows/winapi.h"

namespace panelhost::app {

struct InputReader::State {
    explicit State(asio::io_context& context) : io(&context) {}

    HANDLE input = INVALID_HANDLE_VALUE;
    std::mutex lock;
    asio::io_context* io;  // null once the reader has gone; under `lock`
    bool readerEnded = false;  // the reading thread has returned; under `lock`
    std::thread reader;    // started and ended by the owning InputReader only

    // On the io_context's thread only.
    OnText onText;
    OnEnd onEnd;
    bool closed = false;   // the InputReader is going: hand nothing more over
    // The io_context has work while input may still come from the thread.
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
};

InputReader::InputReader(asio::io_context& io, int input) : state_(std::make_shared<State>(io)) {
    const intptr_t handle = ::_get_osfhandle(input);
    // -1: no such descriptor; -2: a descriptor with no stream (no console).
    if (handle != -1 && handle != -2) state_->input = reinterpret_cast<HANDLE>(handle);
}

InputReader::~InputReader() {
    state_->closed = true;
    state_->work.reset();
    bool ended;
    {
        std::lock_guard<std::mutex> guard(state_->lock);
        state_->io = nullptr;
        ended = state_->readerEnded;
    }
    if (!state_->reader.joinable()) return;
    if (ended) {
        state_->reader.join();
    } else {
        state_->reader.detach();
    }
}

void InputReader::start(OnText onText, OnEnd onEnd) {
    state_->onText = std::move(onText);
    state_->onEnd = std::move(onEnd);
    state_->work.emplace(state_->io->get_executor());
    // Runs on the io_context's thread: the end, once.
    auto end = [state = state_] {
        if (state->closed) return;
        state->work.reset();
        state->onEnd();
    };
    if (state_->input == INVALID_HANDLE_VALUE) {
        asio::post(*state_->io, end);
        return;
    }
    // Reads until the end of the input or an error. A console gives 0 bytes
    // for Ctrl+Z, a pipe ERROR_BROKEN_PIPE once its writer has gone.
    state_->reader = std::thread([state = state_, end] {
        char buffer[4096];
        for (;;) {
            DWORD got = 0;
            const BOOL read = ReadFile(state->input, buffer, sizeof buffer, &got, nullptr);
            std::lock_guard<std::mutex> guard(state->lock);
            if (read == FALSE || got == 0) {
                state->readerEnded = true;
                if (state->io != nullptr) asio::post(*state->io, end);
                return;
            }
            if (state->io == nullptr) return;
            asio::post(*state->io, [state, text = std::string(buffer, got)] {
                if (!state->closed) state->onText(text);
            });
        }
    });
}

}  // namespace panelhost::app
