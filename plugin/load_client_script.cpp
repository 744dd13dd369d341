#include "deckcue/velk_client.h"

extern "C" velk_client_callback* load_velk_client_script(velk_host*, const char*) { return nullptr; }
