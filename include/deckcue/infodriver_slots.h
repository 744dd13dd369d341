// The slots of an infodriver: 1 to lastInfodriverSlot. A command that names
// a slot past the last is refused by the host as malformed, so the
// automatic takes no instance whose slots would lie past it.
#ifndef DECKCUE_INFODRIVER_SLOTS_H
#define DECKCUE_INFODRIVER_SLOTS_H

#include <cstdint>

namespace deckcue {

constexpr int32_t lastInfodriverSlot = 65535;

}  // namespace deckcue

#endif
