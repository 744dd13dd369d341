// A plug-in whose export gives nothing, as one that cannot allocate its script.
#include "deckcue/velk_client.h"

extern "C" VELK_CLIENT_EXPORT velk_client_callback* load_velk_client_script(velk_host*, const char*) {
    return nullptr;
}
