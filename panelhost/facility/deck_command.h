// The commands the real-deck driver sends, each with the reply that answers
// it. A deck answers every command with exactly one reply, in order; what
// answers a command is its own success code (200 for a plain
// acknowledgement, 2xx with parameters for a query) or a failure (1xx).
// Any other reply that arrives while a command waits (a stray "202" before
// a record's "200 ok") belongs to no command and must not be taken for its
// answer.
//
// Pure data: no sockets, no state beyond the command itself.
#ifndef PANELHOST_FACILITY_DECK_COMMAND_H
#define PANELHOST_FACILITY_DECK_COMMAND_H

#include <optional>
#include <string>

namespace panelhost {

struct DeckCommand {
    enum class Purpose {
        setUp,      // part of a new link's set-up: the link is up once these are answered
        query,      // what the driver asks to keep the slot map current
        keepAlive,  // a ping
        user,       // what the automatic or a fault asked for: narrated when taken or refused
    };

    std::string text;                // the one line, without its line end
    int answerCode = 200;            // the success code of its reply
    Purpose purpose = Purpose::query;
    std::optional<int> slot;         // the deck slot a slot info asks about
    std::string clip;                // a record command's name, "" for any other
    std::string requested;           // the name as asked for, before it was made unique
    bool movesTransport = false;     // record, stop, play ...: the transport is asked for once it is taken

    // A reply of this code is this command's answer: its success, or a refusal.
    bool answeredBy(int code) const { return code == answerCode || (code >= 100 && code <= 199); }
};

namespace deckcommands {

DeckCommand watchdog(int seconds);
// Every notification the slot map follows.
DeckCommand notify();
DeckCommand remoteInfo();            // "remote": 210
DeckCommand enableRemote();          // "remote: enable: true": 200
DeckCommand deviceInfo();            // 204, with the slot count
DeckCommand transportInfo();         // 208
DeckCommand slotInfo(int slot);      // 202
DeckCommand clipsCount();            // 214
DeckCommand configuration();         // 211
DeckCommand ping();
DeckCommand record(const std::string& clip);  // "record: name: CLIP"; "" for "record" without a name
DeckCommand stop();
DeckCommand play(const std::string& parameter = "", const std::string& value = "");
DeckCommand preview();
DeckCommand selectSlot(int slot);

}  // namespace deckcommands
}  // namespace panelhost

#endif
