/*
 * Holds one dlopen reference to the plug-in from constructor to destructor, with the exported
 * entry point looked up in between.
 */
#include "bench/plugin_library.h"

#include <dlfcn.h>

namespace bench {

namespace {

std::string lastError() {
    const char* why = ::dlerror();
    return why != nullptr ? why : "unknown reason";
}

}  // namespace

const char* pluginPath() { return DECKCUE_PLUGIN_PATH; }

PluginLibrary::PluginLibrary(const char* path) {
    handle_ = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        error_ = std::string("cannot load ") + path + ": " + lastError();
        return;
    }
    ::dlerror();
    // The dlerror call before this discards older error text, so lastError tells what dlsym
    // reported. If the symbol is missing, handle_ stays set and the destructor still closes the
    // library.
    void* symbol = ::dlsym(handle_, "load_velk_client_script");
    if (symbol == nullptr) {
        error_ = std::string(path) + " has no load_velk_client_script: " + lastError();
        return;
    }
    entry_ = reinterpret_cast<velk_load_client_script_fn>(symbol);
}

PluginLibrary::~PluginLibrary() {
    if (handle_ != nullptr) ::dlclose(handle_);
}

bool PluginLibrary::isLoaded(const char* path) {
    void* handle = ::dlopen(path, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    // A successful RTLD_NOLOAD open still adds a reference, hence the dlclose.
    if (handle == nullptr) return false;
    ::dlclose(handle);
    return true;
}

}  // namespace bench
