// The source of one studio's rehearse/transmit status: publishes a number
// 0 to 3 in one slot (normally of an internal device), as the facility's
// studio control does.
//
// The names are ours, after what the automatic does with each value:
//   0 "off"        nothing is recorded; entering it from 2 or 3 stops nothing
//   1 "rehearse"   a recording under way is stopped
//   2 "transmit"   a recording is started
//   3 "transmit, new clip"  started from 0 or 1; from 2 the clip is closed
//                  and a fresh one started
//
// Threads and ownership: the host's thread; keeps a reference to the Host,
// which must outlive it.
#ifndef PANELHOST_FACILITY_STUDIO_STATUS_SOURCE_H
#define PANELHOST_FACILITY_STUDIO_STATUS_SOURCE_H

#include <cstdint>
#include <optional>
#include <string>

#include "panelhost/core/host.h"

namespace panelhost {

enum class StudioStatus { off = 0, rehearse = 1, transmit = 2, transmitNewClip = 3 };

const char* studioStatusName(StudioStatus status);
// 0..3 as the enum; nullopt for anything else.
std::optional<StudioStatus> studioStatusFromNumber(int value);

class StudioStatusSource {
public:
    // Throws std::invalid_argument for a device below 1 or a slot outside
    // the host's range. Publishes nothing until set.
    StudioStatusSource(Host& host, int32_t device, int32_t slot);
    StudioStatusSource(const StudioStatusSource&) = delete;
    StudioStatusSource& operator=(const StudioStatusSource&) = delete;

    int32_t device() const { return device_; }
    int32_t slot() const { return slot_; }

    // Publishes the number ("0" to "3"); every call publishes, also the same
    // value again, as a source that repeats its state does.
    void set(StudioStatus status);
    // Publishes any text as it stands ("4", "-1", "", "two"), for a faulty
    // source; the status the source reports is then unknown.
    void setText(const std::string& text);

    // The last status set; nullopt before the first, or after a text that is
    // not 0 to 3.
    std::optional<StudioStatus> status() const { return status_; }
    const std::string& text() const { return text_; }   // as last published
    // "studio 201:10 transmit (2)", for a narration.
    std::string summary() const;

private:
    Host& host_;
    const int32_t device_;
    const int32_t slot_;
    std::optional<StudioStatus> status_;
    std::string text_;
    bool published_ = false;
};

}  // namespace panelhost

#endif
