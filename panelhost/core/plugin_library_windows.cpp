/*
 * Opens a plug-in DLL, finds its one export and keeps the module handle until destruction. A
 * failed load throws with the system's text for the error; a missing export frees the module
 * before throwing, since the destructor does not run when the constructor throws.
 */
#include <windows.h>

#include "panelhost/core/host.h"
#include "panelhost/core/plugin_library.h"

namespace panelhost {

namespace {

std::string lastError() {
    const DWORD code = ::GetLastError();
    char* text = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and writes its address through the buffer
    // argument, hence the cast; LocalFree releases it. If no text is found, the message is just
    // "error N".
    const DWORD length = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
    std::string message = length != 0 && text != nullptr ? std::string(text, length) : std::string();
    if (text != nullptr) ::LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) {
        message.pop_back();
    }
    return message.empty() ? "error " + std::to_string(code) : message + " (error " + std::to_string(code) + ")";
}

}  // namespace

PluginLibrary::PluginLibrary(const std::string& path) : path_(path) {
    HMODULE module = ::LoadLibraryA(path.c_str());
    if (module == nullptr) throw HostError("cannot load plug-in " + path + ": " + lastError());
    FARPROC symbol = ::GetProcAddress(module, "load_velk_client_script");
    if (symbol == nullptr) {
        ::FreeLibrary(module);
        throw HostError(path + " has no load_velk_client_script export");
    }
    handle_ = module;
    // FARPROC to the export's own type: the documented way to use GetProcAddress.
    entry_ = reinterpret_cast<velk_load_client_script_fn>(reinterpret_cast<void (*)()>(symbol));
}

PluginLibrary::~PluginLibrary() {
    if (handle_ != nullptr) ::FreeLibrary(static_cast<HMODULE>(handle_));
}

}  // namespace panelhost
