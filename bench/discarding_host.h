// A host that accepts every command and throws it away, so that a figure
// holds the script's own work and one virtual call per command, nothing of
// a host's. It answers the one query the start-up makes ("SD", from a
// table) and shows panels; it can keep the texts it is given for the
// benchmarks' checks, outside the timed loops.
//
// Threads: one, the caller's; the script calls it from inside notify, the
// export and its destructor.
#ifndef DECKCUE_BENCH_DISCARDING_HOST_H
#define DECKCUE_BENCH_DISCARDING_HOST_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "deckcue/velk_client.h"

namespace bench {

class DiscardingHost final : public velk_host {
public:
    void hostReserved() override {}
    // Mode 0: counts the text (and keeps a copy while capturing). "SD 'name'"
    // gets the table's "DEVICE OFFSET", owned by this host and to be handed
    // back; "PS" gets a non-null reply; everything else null. Mode 5 counts
    // the hand-back.
    const char* hostCommand(const char* text, int32_t mode) override;

    // The reply to "SD 'name'"; a name not set gets null.
    void setInstance(const std::string& name, int device, int offset);

    uint64_t commandCount() const { return commands_; }
    uint64_t handBackCount() const { return handBacks_; }
    // Keeps the texts of mode-0 calls from now on, until stopCapture().
    void startCapture();
    // The texts kept, in order; capturing ends.
    std::vector<std::string> stopCapture();

private:
    const char* lookup(const char* text);

    std::map<std::string, std::string> instances_;
    std::vector<std::string> captured_;
    bool capturing_ = false;
    uint64_t commands_ = 0;
    uint64_t handBacks_ = 0;
};

// The same host, behind a pointer whose target the optimiser cannot know
// (defined apart), so that calls through it stay virtual calls.
velk_host* opaque(DiscardingHost* host);

}  // namespace bench

#endif
