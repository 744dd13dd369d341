#include "panelhost/app/input_wait.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace panelhost::app {

struct InputWait::State {
    int input;
    bool ended = false;
};

InputWait::InputWait(int input) : state_(std::make_shared<State>(State{input})) {}

InputWait::~InputWait() = default;

InputWait::Got InputWait::wait(int timeoutMs, std::string& text) {
    if (state_->ended) return Got::end;
    pollfd watched{state_->input, POLLIN, 0};
    const int ready = ::poll(&watched, 1, timeoutMs < 0 ? 0 : timeoutMs);
    if (ready == 0 || (ready < 0 && errno == EINTR)) return Got::nothing;
    if (ready > 0) {
        // POLLHUP and POLLERR come here too: read() then says end or error.
        char buffer[4096];
        ssize_t got;
        do {
            got = ::read(state_->input, buffer, sizeof buffer);
        } while (got < 0 && errno == EINTR);
        if (got > 0) {
            text.append(buffer, static_cast<size_t>(got));
            return Got::text;
        }
    }
    state_->ended = true;
    return Got::end;
}

}  // namespace panelhost::app
