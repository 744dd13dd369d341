// The parent panel's commands: name the instance to work with, or ask what
// the automatic offers.
#include "automatic/deckcue.h"
#include "automatic/status_codes.h"

namespace {


velk_string listText(const velk_string& entry) {
    velk_stringlist list;
    list << entry;
    return list.toString('\n');
}

}  // namespace

velk_string Deckcue::onParentMessage(ParentMessage* message) {
    const velk_string command = message->command();
    const velk_string value = message->value();
    if (command == "return") {
        return value == "all" ? listText("") : velk_string();
    }
    if (command == "instance") {
        if (value != instanceName && resolveInstance(value) == 0) registerInstance();
        return velk_string();
    }
    if (command == "_events") return listText("notify=*");
    if (command == "_commands") return listText("myParam=[value]");
    return velk_string();
}

void Deckcue::registerInstance() {
    instanceResolved = true;
    const int firstStatus = hyperdeckSlot(hyperdeck_slot_map::firstStatusSlot);
    const int lastStatus = hyperdeckSlot(hyperdeck_slot_map::lastStatusSlot);
    const int clipCount = hyperdeckSlot(hyperdeck_slot_map::clipCountSlot);
    infoRegister(hyperdeckDevice, firstStatus, lastStatus, false);
    infoRegister(hyperdeckDevice, clipCount, clipCount, true);
    infoRegister(hyperdeckDevice, watchdogSlot, watchdogSlot, true);
    hyperdeckRegistered = true;
    // On the recorder already watched the watchdog keeps its pace: started
    // again, a driver lost just before would be found a period later.
    if (!recorderKept) startWatchdog();
    // A studio status kept in the HyperDeck's own infodriver is a further
    // range of that device: registering it without 'ADD' would replace the
    // HyperDeck's ranges and silence its revertives.
    infoRegister(studioDevice, studioOffset, studioOffset, studioDevice == hyperdeckDevice);
    studioRegistered = true;
    // Status 0 "" unless a failure of the recorder kept in use still stands.
    showStanding("");
    infoPoll(hyperdeckDevice, firstStatus, lastStatus);
    infoPoll(hyperdeckDevice, clipCount, clipCount);
    infoPoll(studioDevice, studioOffset, studioOffset);
}
