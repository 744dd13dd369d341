#include "panelhost/hyperdeck_emulator/server.h"

#include "panelhost/hyperdeck_emulator/session.h"

namespace panelhost {
namespace deckemu {

Server::Server(asio::io_context& io, ServerOptions options)
    : options_(std::move(options)),
      acceptor_(io),
      ownTimers_(options_.timers ? nullptr : std::make_unique<SteadyDeckTimers>(io)),
      timers_(options_.timers ? options_.timers : ownTimers_.get()),
      deck_(options_.slotCount) {
    if (options_.remoteOff) deck_.setRemoteEnabled(false);
    deck_.setListener([this](const Notification& notification) { onNotification(notification); });
}

Server::~Server() {
    stop();
    deck_.setListener(nullptr);
}

asio::ip::tcp::endpoint Server::start() {
    bound_ = asio::ip::tcp::endpoint(asio::ip::make_address(options_.listenAddress), options_.port);
    listen();
    bound_ = acceptor_.local_endpoint();  // the port the system gave, for going back on line
    running_ = true;
    acceptNext();
    if (options_.countdownPeriod > std::chrono::milliseconds::zero()) countdownNext();
    return bound_;
}

void Server::listen() {
    acceptor_.open(bound_.protocol());
    acceptor_.set_option(asio::ip::tcp::acceptor::reuse_address(true));
    acceptor_.bind(bound_);
    acceptor_.listen();
}

void Server::stop() {
    running_ = false;
    std::error_code ignored;
    acceptor_.close(ignored);
    if (countdown_) timers_->cancel(*countdown_);
    if (acceptRetry_) timers_->cancel(*acceptRetry_);
    countdown_.reset();
    acceptRetry_.reset();
    auto sessions = sessions_;  // closing takes each out of the map
    for (auto& entry : sessions) entry.second->close();
}

void Server::setOffline(bool offline) {
    if (offline == offline_ || !running_) return;
    offline_ = offline;
    if (offline) {
        std::error_code ignored;
        acceptor_.close(ignored);
        if (acceptRetry_) timers_->cancel(*acceptRetry_);
        acceptRetry_.reset();
        auto sessions = sessions_;
        for (auto& entry : sessions) entry.second->close();
        log("off line: " + std::to_string(sessions.size()) + " connection(s) closed, nothing listening");
        return;
    }
    listen();
    acceptNext();
    log("back on line");
}

void Server::acceptNext() {
    acceptor_.async_accept([this](std::error_code error, asio::ip::tcp::socket socket) {
        if (!running_ || offline_ || error == asio::error::operation_aborted) return;
        if (error) {
            // Out of descriptors, say: try again shortly rather than at once, for ever.
            log("accept failed: " + error.message());
            acceptRetry_ = timers_->after(std::chrono::milliseconds(100), [this] {
                acceptRetry_.reset();
                if (running_ && !offline_) acceptNext();
            });
            return;
        }
        std::error_code ignored;
        socket.set_option(asio::ip::tcp::no_delay(true), ignored);
        const int id = ++lastId_;
        const bool rejected = deck_.faults().rejectSecondClient && connectionCount() > 0;
        std::string peer = "?";
        asio::ip::tcp::endpoint remote = socket.remote_endpoint(ignored);
        if (!ignored) peer = remote.address().to_string() + ":" + std::to_string(remote.port());
        log("client " + std::to_string(id) + (rejected ? " rejected from " : " connected from ") + peer);
        auto session = std::make_shared<Session>(*this, std::move(socket), id, rejected);
        sessions_[id] = session;
        session->start();
        acceptNext();
    });
}

void Server::countdownNext() {
    countdown_ = timers_->after(options_.countdownPeriod, [this] {
        countdown_.reset();
        if (!running_) return;
        deck_.elapse(options_.secondsPerTick);
        countdownNext();
    });
}

void Server::onNotification(const Notification& notification) {
    if (deck_.faults().silent) return;  // a deck that hangs tells nobody anything
    // Lost on the way: the deck thinks it told them.
    if (deck_.faults().notificationsLost && notification.kind == Notification::Kind::transport) return;
    if (commandDepth_ > 0) {
        pending_.push_back(notification);
        return;
    }
    auto sessions = sessions_;  // a failed write may close one
    for (auto& entry : sessions) entry.second->notify(notification);
}

void Server::endCommand() {
    if (--commandDepth_ > 0) return;
    std::vector<Notification> pending;
    pending.swap(pending_);
    for (const Notification& notification : pending) onNotification(notification);
}

void Server::dropConnections() {
    auto sessions = sessions_;
    for (auto& entry : sessions) entry.second->close();
    log("dropped " + std::to_string(sessions.size()) + " connection(s)");
}

std::size_t Server::connectionCount() const {
    std::size_t count = 0;
    for (const auto& entry : sessions_) {
        if (!entry.second->rejected() && entry.second->isOpen()) ++count;
    }
    return count;
}

void Server::sessionClosed(int id) {
    sessions_.erase(id);
    log("client " + std::to_string(id) + " closed");
}

void Server::log(const std::string& line) const {
    if (options_.log) options_.log(line);
}

}  // namespace deckemu
}  // namespace panelhost
