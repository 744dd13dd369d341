// Random calendar fields, formats and capacities: the formatter never
// writes past its capacity, always terminates, and a cut result is the
// start of the whole one. spliceText is driven with random positions too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "support/date_time.h"

namespace {

constexpr std::size_t guardSize = 64;
constexpr char guardByte = '\xA5';

void checkGuard(const std::vector<char>& buffer, std::size_t capacity) {
    for (std::size_t i = capacity; i < buffer.size(); ++i) check(buffer[i] == guardByte);
    if (capacity != 0) check(std::memchr(buffer.data(), '\0', capacity) != nullptr);
}

struct Reader {
    const uint8_t* data;
    std::size_t size;
    uint16_t take16() {
        uint16_t v = 0;
        for (int i = 0; i < 2 && size > 0; ++i, ++data, --size) v = static_cast<uint16_t>(v << 8 | *data);
        return v;
    }
    uint8_t take8() {
        if (size == 0) return 0;
        --size;
        return *data++;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    Reader in{data, size};
    // Mostly plausible fields, sometimes out of range, so both valid and
    // invalid objects are formatted.
    SYSTEMTIME fields{};
    const uint16_t year = in.take16();
    fields.wYear = static_cast<WORD>(year & 0x8000 ? year : 1600 + year % 29300);
    fields.wMonth = static_cast<WORD>(in.take8() % 14);
    fields.wDayOfWeek = in.take8();
    fields.wDay = static_cast<WORD>(in.take8() % 33);
    fields.wHour = static_cast<WORD>(in.take8() % 25);
    fields.wMinute = static_cast<WORD>(in.take8() % 61);
    fields.wSecond = static_cast<WORD>(in.take8() % 61);
    fields.wMilliseconds = static_cast<WORD>(in.take16() % 1001);
    const std::size_t capacity = in.take8() % 100;
    const std::size_t splicePosition = in.take8();
    const std::size_t spliceCount = in.take8();
    const std::string format(reinterpret_cast<const char*>(in.data), in.size);  // stops at a NUL when used

    velk_dateTime time(fields);

    std::vector<char> whole(format.size() + 64, guardByte);
    time.formatInto(whole.data(), whole.size(), format.c_str());
    checkGuard(whole, whole.size());
    const std::string full(whole.data());

    std::vector<char> out(capacity + guardSize, guardByte);
    time.formatInto(out.data(), capacity, format.c_str());
    checkGuard(out, capacity);
    if (capacity != 0) check(std::string(out.data()) == full.substr(0, capacity - 1));
    if (!time.isValid()) check(full.empty());

    const std::string viaToString = time.toString(format.c_str());
    check(viaToString == full.substr(0, 63));

    // Splice a piece of the format into the result, within the same capacity.
    if (capacity != 0) {
        const std::string piece = format.substr(0, format.size() / 2);
        velk_dateTime::spliceText(out.data(), capacity, splicePosition, spliceCount, piece.c_str());
        checkGuard(out, capacity);
    }
    return 0;
}
