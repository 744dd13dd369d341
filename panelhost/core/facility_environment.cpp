/*
 * Splits the facility folder's path into parent and last name, puts both into the process
 * environment and clears one variable, through helpers that cover the Windows and POSIX calls.
 */
#include "panelhost/core/facility_environment.h"

#include <cstdlib>
#include <filesystem>

#include "panelhost/core/host.h"

namespace panelhost {

namespace {

bool setVariable(const char* name, const std::string& value) {
#if defined(_WIN32)
    return ::_putenv_s(name, value.c_str()) == 0;
#else
    // The 1 replaces a value that is already set; with 0, setenv would keep the old one and still
    // report success.
    return ::setenv(name, value.c_str(), 1) == 0;
#endif
}

bool clearVariable(const char* name) {
#if defined(_WIN32)
    return ::_putenv_s(name, "") == 0;  // an empty value removes the variable
#else
    return ::unsetenv(name) == 0;
#endif
}

}  // namespace

void setFacilityEnvironment(const std::string& facilityDir) {
    const std::filesystem::path path(facilityDir);
    // "/srv/site/north" gives "/srv/site" and "north"; a trailing separator would leave the last
    // name empty.
    const std::string root = path.parent_path().string();
    const std::string system = path.filename().string();
    if (!setVariable("CC_ROOT", root) || !setVariable("CC_SYSTEM", system)) {
        throw HostError("cannot set CC_ROOT and CC_SYSTEM for the facility folder " + facilityDir);
    }
    if (!clearVariable("VELK_CONFIG_DIR")) {
        throw HostError("cannot clear VELK_CONFIG_DIR for the facility folder " + facilityDir);
    }
}

}  // namespace panelhost
