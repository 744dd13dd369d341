// Debugger output: to a sink tests install, else to standard error.
#include <cstdio>
#include <mutex>

#include "winapi.h"
#include "winapi_testing.h"

namespace {

struct Sink {
    std::mutex lock;
    winapi_debug_sink sink = nullptr;
    void* context = nullptr;
};

Sink& theSink() {
    static Sink sink;
    return sink;
}

}  // namespace

extern "C" {

void OutputDebugStringA(LPCSTR text) {
    if (text == nullptr) return;
    Sink& s = theSink();
    winapi_debug_sink sink = nullptr;
    void* context = nullptr;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        sink = s.sink;
        context = s.context;
    }
    // Called without the lock, so a sink may itself write debugger output.
    if (sink != nullptr) {
        sink(text, context);
        return;
    }
    std::fputs(text, stderr);
    std::fflush(stderr);
}

void winapi_set_debug_sink(winapi_debug_sink sink, void* context) {
    Sink& s = theSink();
    std::lock_guard<std::mutex> guard(s.lock);
    s.sink = sink;
    s.context = sink != nullptr ? context : nullptr;
}

}  // extern "C"
