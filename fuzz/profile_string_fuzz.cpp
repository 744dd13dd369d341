// Random initialisation files and look-ups: the reader stays within its
// buffer, terminates it, reports what it copied, and returns either the
// default or a text that stands in the file.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/os_calls.h"

namespace {

constexpr std::size_t guardSize = 64;
constexpr char guardByte = '\x5A';

std::string drive;

void removeDrive() {
    std::remove((drive + "/velk_config.ini").c_str());
    ::rmdir(drive.c_str());
}

// Splits off the text up to the next NUL.
std::string field(const uint8_t*& data, std::size_t& size) {
    const void* end = std::memchr(data, '\0', size);
    const std::size_t n = end != nullptr ? static_cast<std::size_t>(static_cast<const uint8_t*>(end) - data) : size;
    std::string text(reinterpret_cast<const char*>(data), n);
    const std::size_t used = n < size ? n + 1 : n;
    data += used;
    size -= used;
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/deckcue-profile-fuzz-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) std::abort();
    drive = pattern;
    ::setenv("VELK_DRIVE_C", drive.c_str(), 1);
    std::atexit(removeDrive);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t bufferSize = data[0] % 80;
    ++data;
    --size;
    const std::string section = field(data, size);
    const std::string key = field(data, size);
    const std::string fallback = field(data, size);
    const std::string content(reinterpret_cast<const char*>(data), size);

    if (std::FILE* file = std::fopen((drive + "/velk_config.ini").c_str(), "wb")) {
        std::fwrite(content.data(), 1, content.size(), file);
        std::fclose(file);
    }

    std::vector<char> buffer(bufferSize + guardSize, guardByte);
    const DWORD copied = GetPrivateProfileStringA(section.c_str(), key.c_str(), fallback.c_str(), buffer.data(),
                                                  static_cast<DWORD>(bufferSize), "c:\\velk_config.ini");
    for (std::size_t i = bufferSize; i < buffer.size(); ++i) check(buffer[i] == guardByte);
    if (bufferSize == 0) {
        check(copied == 0);
    } else {
        check(copied < bufferSize);
        check(buffer[copied] == '\0');
        const std::string value(buffer.data(), copied);
        check(fallback.compare(0, copied, value) == 0 || content.find(value) != std::string::npos);
    }

    // No buffer: nothing copied, nothing read past.
    check(GetPrivateProfileStringA(section.c_str(), key.c_str(), fallback.c_str(), nullptr, 16,
                                   "c:\\velk_config.ini") == 0);
    return 0;
}
