// Follows the state the HyperDeck driver publishes in its infodriver and
// shows it on the status panel.
#include <cstdint>

#include "automatic/deckcue.h"
#include "automatic/log_text.h"
#include "automatic/state_names.h"
#include "automatic/status_codes.h"
#include "deckcue/hyperdeck_slot_map.h"

using namespace hyperdeck_slot_map;

void Deckcue::onHyperdeckRevertive(int slot, const velk_string& value) {
    // The watchdog slot is absolute; every other slot moves with the offset.
    if (slot == watchdogSlot) {
        checkWatchdogAnswer(value);
        return;
    }
    // In 64 bits: the host may send any slot, and the difference of two ints
    // need not fit in one.
    const int64_t relative = static_cast<int64_t>(slot) - hyperdeckOffset;
    switch (relative) {
    case connectionSlot:
        onConnectionState(value);
        break;
    case speedSlot:
        textPut("text", value + "%", panelId, "HD_Speed");
        break;
    case transportSlot:
        onTransportState(value);
        break;
    case recordSlot:
        // Not shown: the deck's clip, compared with the one we asked for. A
        // driver may publish it after the transport: a recording under way
        // is looked at again.
        recorderClip = value;
        if (studioStatus == studioRehearse) apply(request.onRehearse(recorderView()));
        break;
    case fileFormatSlot:
        textPut("text", value, panelId, "FileFormat");
        break;
    case activeDiskSlot:
        onActiveDisk(value);
        break;
    case disk1MediaSlot:
        onMediaState(1, value);
        break;
    case disk2MediaSlot:
        onMediaState(2, value);
        break;
    case disk1RemainingSlot:
        textPut("text", value, panelId, "Disk1_02");
        disk1Remaining = value.toInt();
        break;
    case disk2RemainingSlot:
        textPut("text", value, panelId, "Disk2_02");
        disk2Remaining = value.toInt();
        break;
    case clipCountSlot:
        textPut("text", value, panelId, "HD_ClipCount");
        break;
    default:
        break;  // registered with the range, or unknown: nothing to do
    }
}

void Deckcue::onConnectionState(const velk_string& value) {
    const bool wasUp = linkUp();
    const int state = connectionStateOf(value);
    commsState = state;
    connectionHeard = true;
    if (state != previousCommsState && processingEnabled) {
        const bool connected = state == connectionConnected;
        textPut("text", connected ? "OK" : "FAIL", panelId, "HD_Comms");
        textPut("statesheet", connected ? "alarm_ok" : "alarm_alarm", panelId, "HD_Comms");
        if (connected) {
            failures.clearComms();
            log.logWrite("HyperDeck comms OK");
            // Status 0 only when nothing else still stands.
            showStanding(log.lastLineRef());
        } else {
            failures.raiseComms(value);
            reportCommsFailure();
        }
    }
    previousCommsState = commsState;
    if (!wasUp && linkUp()) onLinkBack();
}

void Deckcue::onLinkBack() {
    // The deck's state as it now is: what the driver kept from before the
    // loss may be stale, and a state that did not change is not published.
    infoPoll(hyperdeckDevice, hyperdeckSlot(firstStatusSlot), hyperdeckSlot(lastStatusSlot));
    apply(request.onLinkBack(recorderView(), onAir()));
}

void Deckcue::onTransportState(const velk_string& value) {
    textPut("text", value, panelId, "HD_Transport");
    const int state = transportStateOf(value);
    reportedTransport = state;
    if (state == transportUnknown) {
        request.onUnrecognisedTransport(onAir());
        return;
    }
    transportState = state;
    // The request sees every recognised state: what it does with one while
    // processing is off is its own rule.
    reactToTransport();
}

void Deckcue::onActiveDisk(const velk_string& value) {
    const char* const tick = "/images/tick.png";
    const char* const cross = "/images/cross.png";
    if (value == "1") {
        textPut("pixmap", tick, panelId, "Disk1_03");
        textPut("pixmap", cross, panelId, "Disk2_03");
    } else if (value == "2") {
        textPut("pixmap", cross, panelId, "Disk1_03");
        textPut("pixmap", tick, panelId, "Disk2_03");
    }
}

void Deckcue::onMediaState(int disk, const velk_string& value) {
    const int state = mediaStateOf(value);
    if (state == mediaUnknown) return;
    textPut("text", value, panelId, disk == 1 ? "Disk1_01" : "Disk2_01");
    (disk == 1 ? disk1State : disk2State) = state;
    // Media availability follows at the timer's tick, not at once.
    timerStart(mediaCheckTimer, mediaCheckPeriodMs);
}

void Deckcue::reportCommsFailure() {
    logAndReport(statusCommsFailure, "HyperDeck comms failure. Status is " + onOneLine(failures.commsText()));
}
