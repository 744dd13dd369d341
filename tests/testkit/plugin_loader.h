// Loads the built plug-in as a host does: by its one exported function.
#ifndef DECKCUE_TESTS_PLUGIN_LOADER_H
#define DECKCUE_TESTS_PLUGIN_LOADER_H

#include "deckcue/velk_client.h"

// The export of the plug-in built with the tests (loaded once per process);
// fails the current test and returns null when it cannot be found.
velk_load_client_script_fn pluginEntryPoint();

#endif
