#include "support/config_root.h"

#include <cstdlib>

#include "platform/os_calls.h"

namespace {

// Undefined and defined-but-empty count alike as not set.
const char* setValue(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' ? value : nullptr;
}

}  // namespace

std::string configRoot() {
    const char* root = setValue("CC_ROOT");
    const char* system = setValue("CC_SYSTEM");
    if (root != nullptr && system != nullptr) return std::string(root) + "\\" + system + "\\config";

    char path[260] = {};
    GetPrivateProfileStringA("Config", "ConfigPath", "", path, sizeof path, "c:\\velk_config.ini");
    if (path[0] != '\0') return path;

    const char* windows = setValue("WINDIR");
    return windows != nullptr ? windows : "";
}
