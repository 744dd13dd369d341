// The plug-in's one export: a new, independent automatic for each call.
#include <new>

#include "automatic/deckcue.h"
#include "deckcue/velk_client.h"

extern "C" velk_client_callback* load_velk_client_script(velk_host* host, const char* text) {
    // Nothing may unwind into the host: a failed construction gives null.
    try {
        return new Deckcue(host, text);
    } catch (...) {
        return nullptr;
    }
}
