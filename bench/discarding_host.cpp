#include "bench/discarding_host.h"

#include <cstring>
#include <utility>

namespace bench {

namespace {

// What a shown panel is answered with; the script only tests it for null.
const char panelShown[] = "";

}  // namespace

const char* DiscardingHost::hostCommand(const char* text, int32_t mode) {
    if (mode == VELK_HOST_RELEASE) {
        ++handBacks_;
        return nullptr;
    }
    ++commands_;
    if (capturing_) captured_.emplace_back(text);
    if (text[0] == 'S' && text[1] == 'D' && text[2] == ' ') return lookup(text);
    if (text[0] == 'P' && text[1] == 'S' && text[2] == ' ') return panelShown;
    return nullptr;
}

velk_host* opaque(DiscardingHost* host) { return host; }

void DiscardingHost::setInstance(const std::string& name, int device, int offset) {
    instances_[name] = std::to_string(device) + " " + std::to_string(offset);
}

const char* DiscardingHost::lookup(const char* text) {
    // "SD 'name'": the name stands between the first and the last quote.
    const char* first = std::strchr(text, '\'');
    const char* last = std::strrchr(text, '\'');
    if (first == nullptr || last == first) return nullptr;
    const auto found = instances_.find(std::string(first + 1, last));
    return found != instances_.end() ? found->second.c_str() : nullptr;
}

void DiscardingHost::startCapture() {
    captured_.clear();
    capturing_ = true;
}

std::vector<std::string> DiscardingHost::stopCapture() {
    capturing_ = false;
    return std::move(captured_);
}

}  // namespace bench
