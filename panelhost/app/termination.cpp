#include "panelhost/app/termination.h"

#include <asio/post.hpp>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace panelhost::app::termination {

namespace {

// 0, or the cause's number: the signal's number for a signal, so that the
// handler needs nothing but this word.
volatile std::sig_atomic_t requestedCause = 0;
constexpr std::sig_atomic_t readerLeftMark = -1;

// Told when the reader of the output leaves (the run loop, through LoopStop).
std::function<void()>* readerLeftListener = nullptr;

bool isSignal(std::sig_atomic_t mark) { return mark == SIGINT || mark == SIGTERM; }

extern "C" void onSignal(int number) {
    // The first signal asks; a second one, while the teardown it asked for
    // runs, insists.
    if (isSignal(requestedCause)) _exit(128 + number);
    requestedCause = static_cast<std::sig_atomic_t>(number);
#if defined(_WIN32)
    // The C runtime puts the default back before calling a handler.
    std::signal(number, onSignal);
#endif
}

void installHandlers() {
#if defined(_WIN32)
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
#else
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // A write or read the signal falls into goes on: the modes look at the
    // request between events, not in the middle of a line.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    struct sigaction ignore;
    std::memset(&ignore, 0, sizeof ignore);
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
#endif
}

std::size_t writeSome(int fd, const char* data, std::size_t size) {
#if defined(_WIN32)
    const int written = _write(fd, data, static_cast<unsigned>(size));
#else
    const ssize_t written = ::write(fd, data, size);
#endif
    return written < 0 ? 0 : static_cast<std::size_t>(written);
}

}  // namespace

bool isTerminal(int fd) {
#if defined(_WIN32)
    return _isatty(fd) != 0;
#else
    return isatty(fd) != 0;
#endif
}

void install() { installHandlers(); }

Cause requested() {
    const std::sig_atomic_t mark = requestedCause;
    if (mark == SIGINT) return Cause::interrupt;
    if (mark == SIGTERM) return Cause::terminate;
    if (mark == readerLeftMark) return Cause::readerLeft;
    return Cause::none;
}

void request(Cause cause) {
    const std::sig_atomic_t mark = requestedCause;
    switch (cause) {
        case Cause::none:
            return;
        case Cause::interrupt:
        case Cause::terminate:
            if (!isSignal(mark)) requestedCause = cause == Cause::interrupt ? SIGINT : SIGTERM;
            return;
        case Cause::readerLeft:
            if (mark == 0) requestedCause = readerLeftMark;
            if (readerLeftListener != nullptr) (*readerLeftListener)();
            return;
    }
}

int exitStatus(int status) {
    const std::sig_atomic_t mark = requestedCause;
    return isSignal(mark) ? 128 + mark : status;
}

const char* signalName(Cause cause) {
    switch (cause) {
        case Cause::interrupt:
            return "SIGINT";
        case Cause::terminate:
            return "SIGTERM";
        case Cause::none:
        case Cause::readerLeft:
            break;
    }
    return "";
}

void reset() {
    requestedCause = 0;
    readerLeftListener = nullptr;
}

OutputBuffer::OutputBuffer(int fd) : fd_(fd), lineBuffered_(isTerminal(fd)) {
    setp(buffer_, buffer_ + sizeof buffer_);
}

OutputBuffer::~OutputBuffer() { drain(); }

bool OutputBuffer::drain() {
    const char* next = pbase();
    const char* const end = pptr();
    while (next < end && !gone_ && !failed_) {
        errno = 0;
        const std::size_t written = writeSome(fd_, next, static_cast<std::size_t>(end - next));
        if (written > 0) {
            next += written;
        } else if (errno == EINTR) {
            continue;
        } else if (errno == EPIPE) {
            gone_ = true;
            request(Cause::readerLeft);
        } else {
            failed_ = true;  // a full disk, a closed descriptor: the output is lost, the run goes on
        }
    }
    setp(buffer_, buffer_ + sizeof buffer_);
    return !gone_ && !failed_;
}

OutputBuffer::int_type OutputBuffer::overflow(int_type c) {
    if (!drain()) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    if (lineBuffered_ && traits_type::to_char_type(c) == '\n' && !drain()) return traits_type::eof();
    return c;
}

std::streamsize OutputBuffer::xsputn(const char* text, std::streamsize count) {
    if (gone_ || failed_) return 0;
    std::streamsize done = 0;
    while (done < count) {
        if (pptr() == epptr() && !drain()) return done;
        const std::streamsize room = epptr() - pptr();
        const std::streamsize part = count - done < room ? count - done : room;
        std::memcpy(pptr(), text + done, static_cast<std::size_t>(part));
        pbump(static_cast<int>(part));
        done += part;
    }
    if (lineBuffered_ && std::memchr(text, '\n', static_cast<std::size_t>(count)) != nullptr && !drain()) {
        return done;
    }
    return done;
}

int OutputBuffer::sync() { return drain() ? 0 : -1; }

QuietOnStop::int_type QuietOnStop::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    if (requested() != Cause::none) return c;  // taken, and dropped
    return target_.rdbuf()->sputc(traits_type::to_char_type(c));
}

std::streamsize QuietOnStop::xsputn(const char* text, std::streamsize count) {
    if (requested() != Cause::none) return count;
    return target_.rdbuf()->sputn(text, count);
}

int QuietOnStop::sync() {
    if (requested() != Cause::none) return 0;
    return target_.rdbuf()->pubsync();
}

LoopStop::LoopStop(asio::io_context& io, std::function<void()> stop, Interrupt interrupt)
    : io_(io), signals_(io, SIGINT, SIGTERM), stop_(std::move(stop)), interrupt_(std::move(interrupt)) {
    static std::function<void()> listener;
    listener = [this] { postStop(); };
    readerLeftListener = &listener;
    wait();
    if (requested() != Cause::none) postStop();
}

void LoopStop::postStop() {
    // Run from a handler of its own, never inside the write that found the
    // reader gone; not at all once this is destroyed.
    std::weak_ptr<bool> alive = alive_;
    asio::post(io_, [this, alive] {
        if (!alive.expired()) stopOnce();
    });
}

LoopStop::~LoopStop() {
    readerLeftListener = nullptr;
#if !defined(_WIN32)
    // The signal set puts the default action back when it lets a signal
    // go; the flag's handler follows at once, with nothing let through
    // between the two.
    sigset_t both;
    sigset_t before;
    sigemptyset(&both);
    sigaddset(&both, SIGINT);
    sigaddset(&both, SIGTERM);
    sigprocmask(SIG_BLOCK, &both, &before);
#endif
    asio::error_code ignored;
    signals_.cancel(ignored);
    signals_.clear(ignored);
    installHandlers();
#if !defined(_WIN32)
    sigprocmask(SIG_SETMASK, &before, nullptr);
#endif
}

void LoopStop::wait() {
    signals_.async_wait([this](const asio::error_code& error, int number) {
        if (error) return;  // cancelled: the loop is over
        if (stopped_ && isSignal(requestedCause)) _exit(128 + number);
        if (number == SIGINT && !stopped_ && interrupt_ && interrupt_()) {
            wait();
            return;
        }
        request(number == SIGINT ? Cause::interrupt : Cause::terminate);
        stopOnce();
        wait();
    });
}

void LoopStop::stopOnce() {
    if (stopped_) return;
    stopped_ = true;
    stop_();
}

}  // namespace panelhost::app::termination
