// OutputDebugStringA raises DBG_PRINTEXCEPTION_C with the text; a vectored
// handler sees it before the call's own handler swallows it, and lets it go
// on unchanged.
#include "winapi_testing.h"

namespace {

winapi_debug_sink currentSink = nullptr;
void* currentContext = nullptr;
void* handler = nullptr;

LONG CALLBACK takeDebugText(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* record = info->ExceptionRecord;
    if (record->ExceptionCode == DBG_PRINTEXCEPTION_C && record->NumberParameters >= 2 && currentSink != nullptr) {
        currentSink(reinterpret_cast<const char*>(record->ExceptionInformation[1]), currentContext);
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

extern "C" void winapi_set_debug_sink(winapi_debug_sink sink, void* context) {
    currentSink = sink;
    currentContext = context;
    if (sink != nullptr && handler == nullptr) {
        handler = AddVectoredExceptionHandler(1, &takeDebugText);
    } else if (sink == nullptr && handler != nullptr) {
        RemoveVectoredExceptionHandler(handler);
        handler = nullptr;
    }
}
