#include "tests/testkit/plugin_loader.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

namespace {

struct LoadedPlugin {
    velk_load_client_script_fn entry = nullptr;
    std::string error;
};

// Loaded once and never closed: scripts created from it may outlive a test.
LoadedPlugin load() {
    LoadedPlugin plugin;
    void* library = ::dlopen(DECKCUE_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* why = ::dlerror();
        plugin.error = std::string("cannot load ") + DECKCUE_PLUGIN_PATH + ": " + (why != nullptr ? why : "?");
        return plugin;
    }
    ::dlerror();
    void* symbol = ::dlsym(library, "load_velk_client_script");
    if (symbol == nullptr) {
        const char* why = ::dlerror();
        plugin.error = std::string("no load_velk_client_script in ") + DECKCUE_PLUGIN_PATH + ": " +
                       (why != nullptr ? why : "?");
        return plugin;
    }
    plugin.entry = reinterpret_cast<velk_load_client_script_fn>(symbol);
    return plugin;
}

}  // namespace

velk_load_client_script_fn pluginEntryPoint() {
    static const LoadedPlugin plugin = load();
    if (plugin.entry == nullptr) ADD_FAILURE() << plugin.error;
    return plugin.entry;
}
