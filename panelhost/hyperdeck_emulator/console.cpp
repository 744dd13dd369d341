#include "panelhost/hyperdeck_emulator/console.h"

#include <cstdlib>
#include <system_error>
#include <vector>

namespace panelhost {
namespace deckemu {
namespace {

std::vector<std::string> words(std::string_view line) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r')) ++at;
        std::size_t end = at;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r') ++end;
        if (end > at) out.emplace_back(line.substr(at, end - at));
        at = end;
    }
    return out;
}

bool parseSwitch(const std::string& word, bool& on) {
    if (word == "on") on = true;
    else if (word == "off") on = false;
    else return false;
    return true;
}

bool parseNumber(const std::string& word, long low, long high, long& value) {
    if (word.empty()) return false;
    char* end = nullptr;
    value = std::strtol(word.c_str(), &end, 10);
    return *end == '\0' && value >= low && value <= high;
}

ConsoleResult ok(std::string what) { return ConsoleResult{"ok: " + what, false}; }
ConsoleResult error(std::string what) { return ConsoleResult{"error: " + what, false}; }

std::string status(Server& server) {
    const DeckModel& deck = server.deck();
    std::string out = "transport " + std::string(text(deck.transport())) + ", active slot " +
                      (deck.activeSlot() ? std::to_string(deck.activeSlot()) : "none") + ", remote " +
                      (deck.remoteEnabled() ? "enabled" : "disabled") + ", " +
                      std::to_string(server.connectionCount()) + " client(s)" + (server.offline() ? ", off line" : "");
    for (int id = 1; id <= deck.slotCount(); ++id) {
        const DeckModel::Slot& slot = deck.slot(id);
        out += "\nslot " + std::to_string(id) + ": " + (slot.mounted ? "mounted" : "empty") + ", " +
               std::to_string(slot.recordingTime) + " s left, " + std::to_string(slot.clips.size()) + " clip(s)";
    }
    return out;
}

}  // namespace

const char* const consoleHelp =
    "Commands (one a line):\n"
    "  fault reject-second-client on|off   a second client gets 120 connection rejected\n"
    "  fault remote-disabled on|off        remote control off: 111 for commands that act\n"
    "  fault disk-full on|off              record answers 104 disk full\n"
    "  fault no-disk on|off                record answers 105 no disk\n"
    "  fault no-input on|off               record answers 110 no input\n"
    "  fault silent on|off                 commands are read, nothing is answered or done\n"
    "  fault notifications-lost on|off     no 508 transport notification goes out; queries still answer\n"
    "  fault offline on|off                every connection closed and nothing listening, as a deck that\n"
    "                                      restarts; off: it listens at the same address again\n"
    "  fault name-chars on [CHARS] | off   clip names with CHARS: 200 ok, nothing recorded\n"
    "  fault drop                          close every connection now\n"
    "  fault eject SLOT                    the card leaves the slot (a recording on it stops)\n"
    "  fault insert SLOT                   a card goes back into the slot\n"
    "  set recording-time SLOT SECONDS     the record time left on a slot\n"
    "  status                              the transport, slots and clients\n"
    "  help | quit";

ConsoleResult runConsoleLine(Server& server, std::string_view line) {
    const std::vector<std::string> w = words(line);
    if (w.empty()) return ConsoleResult{};
    DeckModel& deck = server.deck();
    Faults& faults = deck.faults();
    const std::string& verb = w[0];

    if (verb == "quit" && w.size() == 1) return ConsoleResult{"ok: quitting", true};
    if (verb == "help" && w.size() == 1) return ConsoleResult{consoleHelp, false};
    if (verb == "status" && w.size() == 1) return ConsoleResult{status(server), false};

    if (verb == "set" && w.size() == 4 && w[1] == "recording-time") {
        long slot = 0;
        long seconds = 0;
        if (!parseNumber(w[2], 1, deck.slotCount(), slot)) return error("no slot " + w[2]);
        if (!parseNumber(w[3], 0, 1000L * 3600, seconds)) return error("\"" + w[3] + "\" is no number of seconds");
        deck.setRecordingTime(static_cast<int>(slot), seconds);
        return ok("slot " + w[2] + " has " + w[3] + " s of record time");
    }

    if (verb != "fault" || w.size() < 2) return error("unknown command \"" + std::string(line) + "\" (try help)");
    const std::string& fault = w[1];

    if (fault == "drop" && w.size() == 2) {
        server.dropConnections();
        return ok("connections dropped");
    }
    if ((fault == "eject" || fault == "insert") && w.size() == 3) {
        long slot = 0;
        if (!parseNumber(w[2], 1, deck.slotCount(), slot)) return error("no slot " + w[2]);
        const bool changed = fault == "eject" ? deck.ejectCard(static_cast<int>(slot))
                                              : deck.insertCard(static_cast<int>(slot));
        if (!changed) return ok("slot " + w[2] + (fault == "eject" ? " was already empty" : " already held a card"));
        return ok("card " + std::string(fault == "eject" ? "ejected from" : "inserted into") + " slot " + w[2]);
    }
    if (fault == "name-chars" && w.size() >= 3) {
        bool on = false;
        if (!parseSwitch(w[2], on) || (!on && w.size() > 3) || w.size() > 4)
            return error("fault name-chars on [CHARS] | off");
        faults.refusedNameChars = !on ? "" : w.size() == 4 ? w[3] : defaultRefusedNameChars;
        return ok(on ? "clip names with " + faults.refusedNameChars + " are not recorded" : "every clip name recorded");
    }

    bool on = false;
    if (w.size() != 3 || !parseSwitch(w[2], on)) return error("fault " + fault + " takes on or off");
    if (fault == "reject-second-client") {
        faults.rejectSecondClient = on;
    } else if (fault == "remote-disabled") {
        deck.setRemoteEnabled(!on);
    } else if (fault == "disk-full") {
        faults.diskFull = on;
    } else if (fault == "no-disk") {
        faults.noDisk = on;
    } else if (fault == "no-input") {
        deck.setNoInput(on);
    } else if (fault == "silent") {
        faults.silent = on;
    } else if (fault == "notifications-lost") {
        faults.notificationsLost = on;
    } else if (fault == "offline") {
        try {
            server.setOffline(on);
        } catch (const std::system_error& failure) {
            return error(std::string("cannot listen again: ") + failure.what());
        }
    } else {
        return error("unknown fault \"" + fault + "\" (try help)");
    }
    return ok(fault + (on ? " on" : " off"));
}

}  // namespace deckemu
}  // namespace panelhost
