#include <dlfcn.h>

#include "panelhost/core/host.h"
#include "panelhost/core/plugin_library.h"

namespace panelhost {

namespace {

std::string lastError() {
    const char* why = ::dlerror();
    return why != nullptr ? why : "unknown reason";
}

}  // namespace

PluginLibrary::PluginLibrary(const std::string& path) : path_(path) {
    // RTLD_LOCAL: each plug-in keeps its own symbols, so two different
    // plug-ins never bind to each other's.
    handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) throw HostError("cannot load plug-in " + path + ": " + lastError());
    ::dlerror();
    void* symbol = ::dlsym(handle_, "load_velk_client_script");
    if (symbol == nullptr) {
        ::dlclose(handle_);
        throw HostError(path + " has no load_velk_client_script export");
    }
    entry_ = reinterpret_cast<velk_load_client_script_fn>(symbol);
}

PluginLibrary::~PluginLibrary() {
    if (handle_ != nullptr) ::dlclose(handle_);
}

}  // namespace panelhost
