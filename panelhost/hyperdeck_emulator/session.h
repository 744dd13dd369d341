// One client connection of the emulated deck: reads its bytes through the
// wire library's block reader, carries out each command on the deck, and
// writes every reply and notification whole, in one write each (the socket
// has TCP_NODELAY), in the order they were made.
//
// A client may write many commands at once (a burst of pings): the session
// answers only as many as its outbox has room for ahead of the socket, keeps
// the rest of what it read, and reads no more until they are answered, so
// the client's own socket buffers hold it back rather than the deck closing
// it. Only a client that stops reading (its outbox full of notifications)
// is closed.
//
// Threads: on the server's io_context only.
#ifndef PANELHOST_HYPERDECK_EMULATOR_SESSION_H
#define PANELHOST_HYPERDECK_EMULATOR_SESSION_H

#include <asio.hpp>

#include <array>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "panelhost/hyperdeck/block_reader.h"
#include "panelhost/hyperdeck_emulator/deck_model.h"

namespace panelhost {
namespace deckemu {

class Server;

class Session : public std::enable_shared_from_this<Session> {
public:
    Session(Server& server, asio::ip::tcp::socket socket, int id, bool rejected);

    // The banner and the first read; for a rejected client, 120 and the close.
    void start();
    // Queues one whole message for writing.
    void send(std::string message);
    // Sends the notification if this client asked for its kind.
    void notify(const Notification& notification);
    void close();

    int id() const { return id_; }
    bool rejected() const { return rejected_; }
    bool isOpen() const { return open_; }

private:
    void readMore();
    void answerWhatWasRead();
    void handle(const deckwire::ReadItem& item);
    void execute(const deckwire::Command& command);
    void reply(const Reply& reply);
    void reply(int code, const char* text) { reply(Reply{code, text, {}}); }
    void armWatchdog();
    void writeNext();
    bool notifyFlag(const std::string& key) const;

    Server& server_;
    asio::ip::tcp::socket socket_;
    std::optional<uint64_t> watchdog_;  // the DeckTimers wait of the watchdog period
    int id_;
    bool rejected_;
    bool open_ = true;
    bool closeWhenWritten_ = false;
    bool writing_ = false;
    bool reading_ = false;
    int watchdogPeriod_ = 0;  // seconds; 0: off
    deckwire::BlockReader reader_;
    std::vector<deckwire::ReadItem> items_;
    std::deque<deckwire::ReadItem> unanswered_;  // read, not yet carried out
    std::array<char, 4096> buffer_{};
    std::deque<std::string> outbox_;
    // Every flag `notify` knows, in the order 209 lists them.
    std::vector<std::pair<std::string, bool>> notifyFlags_;
};

}  // namespace deckemu
}  // namespace panelhost

#endif
