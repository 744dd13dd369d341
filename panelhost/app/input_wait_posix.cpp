#include "panelhost/app/input_wait.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <asio/buffer.hpp>
#include <asio/post.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <system_error>

namespace panelhost::app {

struct InputReader::State {
    explicit State(asio::io_context& io) : descriptor(io) {}

    asio::posix::stream_descriptor descriptor;  // over a duplicate of the input
    int input = -1;
    int savedFlags = -1;  // the input's file status flags before asio changed them
    OnText onText;
    OnEnd onEnd;
    std::array<char, 4096> buffer{};
    bool closed = false;  // the reader is going: hand nothing more over
};

namespace {

void readNext(const std::shared_ptr<InputReader::State>& state);

}  // namespace

InputReader::InputReader(asio::io_context& io, int input) : state_(std::make_shared<State>(io)) {
    state_->input = input;
    state_->savedFlags = ::fcntl(input, F_GETFL);
    // A duplicate, so that closing it leaves the input itself open.
    const int copy = state_->savedFlags < 0 ? -1 : ::fcntl(input, F_DUPFD_CLOEXEC, 0);
    if (copy >= 0) {
        std::error_code error;
        state_->descriptor.assign(copy, error);
        if (error) ::close(copy);
    }
}

InputReader::~InputReader() {
    state_->closed = true;
    std::error_code ignored;
    state_->descriptor.close(ignored);  // a pending read ends as aborted and finds the state closed
    if (state_->savedFlags >= 0) ::fcntl(state_->input, F_SETFL, state_->savedFlags);
}

namespace {

void readNext(const std::shared_ptr<InputReader::State>& state) {
    if (!state->descriptor.is_open()) {
        // No descriptor to read (standard input closed): the input has ended.
        asio::post(state->descriptor.get_executor(), [weak = std::weak_ptr<InputReader::State>(state)] {
            const std::shared_ptr<InputReader::State> live = weak.lock();
            if (live && !live->closed) live->onEnd();
        });
        return;
    }
    // The handler holds the state only weakly: the reader owns it, and once
    // the reader is gone nothing of it runs.
    state->descriptor.async_read_some(
        asio::buffer(state->buffer),
        [weak = std::weak_ptr<InputReader::State>(state)](const std::error_code& error, std::size_t got) {
            const std::shared_ptr<InputReader::State> live = weak.lock();
            if (!live || live->closed) return;
            if (got > 0) live->onText(std::string(live->buffer.data(), got));
            if (live->closed) return;
            if (error) {
                // The end of the input, or an error that ends it just the same.
                live->onEnd();
                return;
            }
            readNext(live);
        });
}

}  // namespace

void InputReader::start(OnText onText, OnEnd onEnd) {
    state_->onText = std::move(onText);
    state_->onEnd = std::move(onEnd);
    readNext(state_);
}

}  // namespace panelhost::app
