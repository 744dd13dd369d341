#include "panelhost/hyperdeck_emulator/server.h"

#include "panelhost/hyperdeck_emulator/session.h"

namespace panelhost {
namespace deckemu {

Server::Server(asio::io_context& io, ServerOptions options)
    : options_(std::move(options)), acceptor_(io), countdown_(io), acceptRetry_(io) {
    deck_.setListener([this](const Notification& notification) { onNotification(notification); });
}

Server::~Server() {
    stop();
    deck_.setListener(nullptr);
}

asio::ip::tcp::endpoint Server::start() {
    asio::ip::tcp::endpoint endpoint(asio::ip::make_address(options_.listenAddress), options_.port);
    acceptor_.open(endpoint.protocol());
    acceptor_.set_option(asio::ip::tcp::acceptor::reuse_address(true));
    acceptor_.bind(endpoint);
    acceptor_.listen();
    running_ = true;
    acceptNext();
    if (options_.countdownPeriod > std::chrono::steady_clock::duration::zero()) {
        countdown_.expires_after(options_.countdownPeriod);
        countdownNext();
    }
    return acceptor_.local_endpoint();
}

void Server::stop() {
    running_ = false;
    std::error_code ignored;
    acceptor_.close(ignored);
    countdown_.cancel();
    acceptRetry_.cancel();
    auto sessions = sessions_;  // closing takes each out of the map
    for (auto& entry : sessions) entry.second->close();
}

void Server::acceptNext() {
    acceptor_.async_accept([this](std::error_code error, asio::ip::tcp::socket socket) {
        if (!running_) return;
        if (error) {
            // Out of descriptors, say: try again shortly rather than at once, for ever.
            log("accept failed: " + error.message());
            acceptRetry_.expires_after(std::chrono::milliseconds(100));
            acceptRetry_.async_wait([this](std::error_code waitError) {
                if (!waitError && running_) acceptNext();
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
    countdown_.async_wait([this](std::error_code error) {
        if (error || !running_) return;
        deck_.elapse(options_.secondsPerTick);
        // From the last expiry, not from now: the count keeps time.
        countdown_.expires_at(countdown_.expiry() + options_.countdownPeriod);
        countdownNext();
    });
}

void Server::onNotification(const Notification& notification) {
    if (deck_.faults().silent) return;  // a deck that hangs tells nobody anything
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
