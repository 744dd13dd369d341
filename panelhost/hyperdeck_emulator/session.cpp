#include "panelhost/hyperdeck_emulator/session.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <set>

#include "panelhost/hyperdeck_emulator/server.h"

namespace panelhost {
namespace deckemu {
namespace {

using deckwire::Command;
using deckwire::CommandError;
using deckwire::findParameter;
using deckwire::Parameter;

// Commands that change the deck: refused with 111 while remote control is off.
const std::set<std::string, std::less<>> actingCommands = {
    "record", "record spill", "stop", "play", "preview", "goto", "jog", "shuttle", "slot select", "clips clear",
};

std::optional<bool> parseBool(const std::string& text) {
    if (text == "true") return true;
    if (text == "false") return false;
    return std::nullopt;
}

std::optional<long> parseInt(const std::string& text, long low, long high) {
    if (text.empty()) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value < low || value > high) return std::nullopt;
    return value;
}

const char* kindKey(Notification::Kind kind) {
    switch (kind) {
        case Notification::Kind::transport: return "transport";
        case Notification::Kind::slot: return "slot";
        case Notification::Kind::remote: return "remote";
        case Notification::Kind::configuration: return "configuration";
    }
    return "";
}

// The 5xx of each kind.
Reply asynchronous(const Notification& notification) {
    switch (notification.kind) {
        case Notification::Kind::transport: return Reply{508, "transport info", notification.parameters};
        case Notification::Kind::slot: return Reply{502, "slot info", notification.parameters};
        case Notification::Kind::remote: return Reply{510, "remote info", notification.parameters};
        case Notification::Kind::configuration: return Reply{511, "configuration", notification.parameters};
    }
    return Reply{};
}

std::string format(const Reply& reply) {
    return reply.parameters ? deckwire::formatResponse(reply.code, reply.text, *reply.parameters)
                            : deckwire::formatResponse(reply.code, reply.text);
}

constexpr std::size_t maxQueuedMessages = 1024;
// Commands of a burst are answered while fewer replies than this wait for
// the socket; the rest wait, unread, until the client has taken those.
constexpr std::size_t answersAhead = 64;

std::string firstLine(const std::string& message) { return message.substr(0, message.find('\r')); }

}  // namespace

Session::Session(Server& server, asio::ip::tcp::socket socket, int id, bool rejected)
    : server_(server), socket_(std::move(socket)), id_(id), rejected_(rejected) {
    for (const std::string& key : deckwire::standardCommands().at("notify")) notifyFlags_.emplace_back(key, false);
}

void Session::start() {
    if (rejected_) {
        // Decks that take one client at a time tell the next one so and hang up.
        send(deckwire::formatResponse(120, "connection rejected"));
        closeWhenWritten_ = true;
        return;
    }
    if (!server_.deck().faults().silent) {
        send(format(Reply{500, "connection info",
                          deckwire::Parameters{{"protocol version", protocolVersion}, {"model", modelName}}}));
    }
    readMore();
}

void Session::send(std::string message) {
    if (!open_ || closeWhenWritten_) return;  // nothing more after quit
    if (server_.options_.logTraffic) server_.log("client " + std::to_string(id_) + " > " + firstLine(message));
    if (outbox_.size() >= maxQueuedMessages) {
        // A client that stops reading would otherwise make us keep every
        // notification for it, one a second while recording, for ever.
        server_.log("client " + std::to_string(id_) + " reads nothing, closed");
        close();
        return;
    }
    outbox_.push_back(std::move(message));
    if (!writing_) writeNext();
}

void Session::writeNext() {
    if (outbox_.empty()) {
        writing_ = false;
        if (closeWhenWritten_) close();
        return;
    }
    writing_ = true;
    auto self = shared_from_this();
    asio::async_write(socket_, asio::buffer(outbox_.front()), [this, self](std::error_code error, std::size_t) {
        if (!open_) return;
        if (error) {
            close();
            return;
        }
        outbox_.pop_front();
        // Room again for answers to what was read and held back.
        if (!unanswered_.empty()) answerWhatWasRead();
        if (open_) writeNext();
    });
}

void Session::readMore() {
    reading_ = true;
    auto self = shared_from_this();
    socket_.async_read_some(asio::buffer(buffer_), [this, self](std::error_code error, std::size_t length) {
        reading_ = false;
        if (!open_) return;
        if (error) {
            server_.log("client " + std::to_string(id_) + (error == asio::error::eof ? " hung up" : " lost: " + error.message()));
            close();
            return;
        }
        armWatchdog();  // anything at all keeps the client alive
        items_.clear();
        reader_.feed(std::string_view(buffer_.data(), length), items_);
        for (deckwire::ReadItem& item : items_) unanswered_.push_back(std::move(item));
        items_.clear();
        answerWhatWasRead();
    });
}

void Session::answerWhatWasRead() {
    while (open_ && !closeWhenWritten_ && !unanswered_.empty() && outbox_.size() < answersAhead) {
        const deckwire::ReadItem item = std::move(unanswered_.front());
        unanswered_.pop_front();
        handle(item);
    }
    // Nothing more is read while commands wait: the client's socket holds the rest.
    if (open_ && !closeWhenWritten_ && unanswered_.empty() && !reading_) readMore();
}

void Session::armWatchdog() {
    if (watchdog_) server_.timers().cancel(*watchdog_);
    watchdog_.reset();
    if (watchdogPeriod_ <= 0) return;
    auto self = shared_from_this();
    watchdog_ = server_.timers().after(server_.options_.watchdogSecond * watchdogPeriod_, [this, self] {
        watchdog_.reset();
        if (!open_) return;
        // A deck that has stopped answering has stopped minding the time too.
        if (server_.deck().faults().silent) {
            armWatchdog();
            return;
        }
        server_.log("client " + std::to_string(id_) + ": silent past its watchdog period, closed");
        close();
    });
}

void Session::handle(const deckwire::ReadItem& item) {
    ++server_.commandsRead_;
    const auto* block = std::get_if<deckwire::Block>(&item);
    if (server_.options_.logTraffic) {
        std::string line = block ? block->head : std::string("(unreadable)");
        if (block) {
            for (const Parameter& parameter : block->parameters) line += " " + parameter.key + ": " + parameter.value;
        }
        server_.log("client " + std::to_string(id_) + " < " + line);
    }
    if (server_.deck().faults().silent) return;

    server_.beginCommand();
    if (!block) {
        reply(100, "syntax error");
    } else {
        deckwire::ParsedCommand parsed = deckwire::parseCommand(*block);
        switch (parsed.error) {
            case CommandError::none: execute(parsed.command); break;
            case CommandError::unknownParameter: reply(101, "unsupported parameter"); break;
            case CommandError::empty:
            case CommandError::unknownCommand:
            case CommandError::malformed: reply(100, "syntax error"); break;
        }
    }
    server_.endCommand();
}

void Session::reply(const Reply& answer) { send(format(answer)); }

bool Session::notifyFlag(const std::string& key) const {
    for (const auto& flag : notifyFlags_) {
        if (flag.first == key) return flag.second;
    }
    return false;
}

void Session::notify(const Notification& notification) {
    if (!rejected_ && notifyFlag(kindKey(notification.kind))) send(format(asynchronous(notification)));
}

void Session::execute(const Command& command) {
    DeckModel& deck = server_.deck();
    const std::string& name = command.name;
    const deckwire::Parameters& parameters = command.parameters;
    const bool setsConfiguration = name == "configuration" && !parameters.empty();
    if ((actingCommands.count(name) || setsConfiguration) && !deck.remoteEnabled()) {
        reply(111, "remote control disabled");
        return;
    }

    if (name == "ping") {
        reply(Reply{});
    } else if (name == "quit") {
        server_.log("client " + std::to_string(id_) + " quit");
        reply(Reply{});  // then the connection closes, once the reply is out
        closeWhenWritten_ = true;
        if (!writing_) close();
    } else if (name == "watchdog") {
        const std::string* period = findParameter(parameters, "period");
        std::optional<long> seconds = period ? parseInt(*period, 0, 86400) : std::nullopt;
        if (!seconds) {
            reply(period ? 102 : 100, period ? "invalid value" : "syntax error");
            return;
        }
        watchdogPeriod_ = static_cast<int>(*seconds);
        armWatchdog();
        reply(Reply{});
    } else if (name == "notify") {
        if (parameters.empty()) {
            deckwire::Parameters flags;
            for (const auto& flag : notifyFlags_) flags.push_back({flag.first, flag.second ? "true" : "false"});
            reply(Reply{209, "notify", flags});
            return;
        }
        for (const Parameter& parameter : parameters) {
            if (!parseBool(parameter.value)) {
                reply(102, "invalid value");
                return;
            }
        }
        for (const Parameter& parameter : parameters) {
            for (auto& flag : notifyFlags_) {
                if (flag.first == parameter.key) flag.second = *parseBool(parameter.value);
            }
        }
        reply(Reply{});
    } else if (name == "remote") {
        if (parameters.empty()) {
            reply(Reply{210, "remote info", deck.remoteInfo()});
            return;
        }
        for (const Parameter& parameter : parameters) {
            if (!parseBool(parameter.value)) {
                reply(102, "invalid value");
                return;
            }
        }
        reply(Reply{});
        for (const Parameter& parameter : parameters) {
            if (parameter.key == "enable") deck.setRemoteEnabled(*parseBool(parameter.value));
            if (parameter.key == "override") deck.setRemoteOverride(*parseBool(parameter.value));
        }
    } else if (name == "transport info") {
        reply(Reply{208, "transport info", deck.transportInfo()});
    } else if (name == "slot info") {
        const std::string* id = findParameter(parameters, "slot id");
        std::optional<long> slot = id ? parseInt(*id, 1, deck.slotCount()) : std::optional<long>(deck.activeSlot());
        if (!slot) {
            reply(102, "invalid value");
            return;
        }
        reply(Reply{202, "slot info", deck.slotInfo(*slot ? static_cast<int>(*slot) : 1)});
    } else if (name == "clips count") {
        reply(Reply{214, "clips count", deckwire::Parameters{{"clip count", std::to_string(deck.clipsCount())}}});
    } else if (name == "configuration") {
        reply(setsConfiguration ? deck.configure(parameters) : Reply{211, "configuration", deck.configuration()});
    } else if (name == "device info") {
        reply(Reply{204, "device info", deck.deviceInfo()});
    } else if (name == "record") {
        const std::string* clip = findParameter(parameters, "name");
        reply(deck.record(clip ? std::optional<std::string>(*clip) : std::nullopt));
    } else if (name == "stop") {
        reply(deck.stop());
    } else if (name == "play") {
        const std::string* speed = findParameter(parameters, "speed");
        std::optional<long> percent = speed ? parseInt(*speed, -5000, 5000) : std::nullopt;
        if (speed && !percent) {
            reply(102, "invalid value");
            return;
        }
        reply(deck.play(percent ? std::optional<int>(static_cast<int>(*percent)) : std::nullopt));
    } else {
        reply(103, "unsupported");  // a command of the protocol that this emulator does not carry out
    }
}

void Session::close() {
    if (!open_) return;
    open_ = false;
    std::error_code ignored;
    if (watchdog_) server_.timers().cancel(*watchdog_);
    watchdog_.reset();
    unanswered_.clear();
    socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
    outbox_.clear();
    server_.sessionClosed(id_);
}

}  // namespace deckemu
}  // namespace panelhost
