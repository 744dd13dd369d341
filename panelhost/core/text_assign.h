// Copies a text into a string kept from one use to the next (a slot's value,
// a property's, the observers' copies), cheaper than std::string::assign in
// the case the host meets most: a text as long as the one it replaces (the
// same control and property names, a countdown's digits), which is copied
// over in place. Any other length goes to assign, which keeps the string's
// capacity when it has room.
//
// Threads: pure function.
#ifndef PANELHOST_CORE_TEXT_ASSIGN_H
#define PANELHOST_CORE_TEXT_ASSIGN_H

#include <cstring>
#include <string>
#include <string_view>

namespace panelhost {

inline void assignText(std::string& to, std::string_view from) {
    if (to.size() == from.size()) {
        // memmove: `from` may lie inside `to`.
        if (!from.empty()) std::memmove(&to[0], from.data(), from.size());
        return;
    }
    to.assign(from.data(), from.size());
}

}  // namespace panelhost

#endif
