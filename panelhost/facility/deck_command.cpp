#include "panelhost/facility/deck_command.h"

#include "panelhost/hyperdeck/message.h"

namespace panelhost {
namespace deckcommands {

namespace {

using Purpose = DeckCommand::Purpose;

std::string line(const std::string& name, const deckwire::Parameters& parameters = {}) {
    std::string text = deckwire::formatCommand(name, parameters, deckwire::CommandForm::oneLine);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

DeckCommand make(std::string text, int answerCode, Purpose purpose) {
    DeckCommand command;
    command.text = std::move(text);
    command.answerCode = answerCode;
    command.purpose = purpose;
    return command;
}

DeckCommand acting(std::string text) {
    DeckCommand command = make(std::move(text), 200, Purpose::user);
    command.movesTransport = true;
    return command;
}

}  // namespace

DeckCommand watchdog(int seconds) {
    return make(line("watchdog", {{"period", std::to_string(seconds)}}), 200, Purpose::setUp);
}

DeckCommand notify() {
    return make(line("notify", {{"transport", "true"}, {"slot", "true"}, {"remote", "true"}, {"configuration", "true"}}),
                200, Purpose::setUp);
}

DeckCommand remoteInfo() { return make(line("remote"), 210, Purpose::query); }

DeckCommand enableRemote() { return make(line("remote", {{"enable", "true"}}), 200, Purpose::setUp); }

DeckCommand deviceInfo() { return make(line("device info"), 204, Purpose::setUp); }

DeckCommand transportInfo() { return make(line("transport info"), 208, Purpose::query); }

DeckCommand slotInfo(int slot) {
    DeckCommand command = make(line("slot info", {{"slot id", std::to_string(slot)}}), 202, Purpose::query);
    command.slot = slot;
    return command;
}

DeckCommand clipsCount() { return make(line("clips count"), 214, Purpose::query); }

DeckCommand configuration() { return make(line("configuration"), 211, Purpose::query); }

DeckCommand ping() { return make(line("ping"), 200, Purpose::keepAlive); }

DeckCommand record(const std::string& clip) {
    DeckCommand command = acting(clip.empty() ? line("record") : line("record", {{"name", clip}}));
    command.clip = clip;
    return command;
}

DeckCommand stop() { return acting(line("stop")); }

DeckCommand play(const std::string& parameter, const std::string& value) {
    return acting(parameter.empty() ? line("play") : line("play", {{parameter, value}}));
}

DeckCommand preview() { return acting(line("preview", {{"enable", "true"}})); }

DeckCommand selectSlot(int slot) { return acting(line("slot select", {{"slot id", std::to_string(slot)}})); }

}  // namespace deckcommands
}  // namespace panelhost
