// The configuration library's suite, as written for POSIX, built for Windows.
// The one POSIX call it makes that Windows has no counterpart for here is
// symlink(): wine creates no symbolic links (CreateSymbolicLinkA reports
// success and makes nothing). The suite links a folder's "up" to its parent
// only so that the files it then names through "up" exist, and the library's
// name check alone keeps them out; a real folder in the link's place gives
// that too (its files are written through it), so one is made instead.
#include <cerrno>
#include <string>

#include "platform/windows/winapi.h"

namespace {

int symlink(const char* /*target*/, const char* path) {
    if (CreateDirectoryA(path, nullptr) != 0) return 0;
    errno = EEXIST;
    return -1;
}

}  // namespace

#include "tests/standins/velk_config_test.cpp"
