// A real deck's link, on loopback against the deck emulator.
//
// DeckLink/transport: the emulated deck changes its transport (play, then
// stopped, in turn), the emulator writes its "508 transport info" to the
// connection, the real-deck driver reads and merges it and publishes the
// transport slot, and the host delivers the revertive to the plug-in: one
// iteration ends when the plug-in's notify for it has returned. Emulator,
// driver, host and plug-in run on one io_context on this thread, as in
// `panelhost run`, so the figure is the whole path on one thread.
// Floor: the same bytes, captured from the emulator, written on a plain
// loopback connection and read whole at its other end on the same
// io_context: what the bytes cost the kernel and Asio alone.
//
// DeckLink/idle: `panelhost run` with its recorder pointed at
// `hyperdeck-emulator`, both the built programs, left idle once connected
// and started up, for --idle_seconds (bench_main.cpp); the CPU time it
// takes meanwhile (every thread's, from /proc) and how often it wakes. One
// run, not repeated: the figure is the time itself.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <asio.hpp>
#include <array>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/allocation_counter.h"
#include "bench/deck_link_bench.h"
#include "bench/plugin_file.h"
#include "bench/ratio_table.h"
#include "panelhost/core/clock.h"
#include "panelhost/core/host.h"
#include "panelhost/facility/facility.h"
#include "panelhost/facility/facility_folder.h"
#include "panelhost/hyperdeck_emulator/server.h"
#include "tests/testkit/scratch.h"

namespace bench {
namespace {

using std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;

// Runs handlers of `io` until `done()` or the deadline; true when done.
template <typename Done>
bool runUntil(asio::io_context& io, Done done, milliseconds timeout) {
    const auto deadline = SteadyClock::now() + timeout;
    while (!done()) {
        if (io.stopped()) io.restart();  // it ran out of work after a handler
        if (io.run_one_until(deadline) == 0 && (io.stopped() || SteadyClock::now() >= deadline)) return done();
    }
    return true;
}

// The plug-in's transport revertives, as the host hands them over.
class TransportWatch final : public panelhost::HostObserver {
public:
    explicit TransportWatch(int32_t device, int32_t slot) : device_(device), slot_(slot) {}
    void onRevertive(panelhost::ScriptId, int32_t device, int32_t slot, const std::string& value) override {
        if (device == device_ && slot == slot_) {
            ++delivered;
            last = value;
        }
    }
    uint64_t delivered = 0;
    std::string last;

private:
    int32_t device_;
    int32_t slot_;
};

// Reads one "508 transport info:" block, whole, as the emulator writes it
// to a client that asked for transport notifications.
std::string captureNotification(asio::io_context& io, const asio::ip::tcp::endpoint& emulator,
                                panelhost::deckemu::Server& server, std::string& why) {
    asio::ip::tcp::socket client(io);
    std::error_code error;
    client.connect(emulator, error);
    if (error) {
        why = "cannot connect to the emulator: " + error.message();
        return "";
    }
    std::string received;
    std::array<char, 4096> buffer{};
    bool reading = false;
    auto readSome = [&](auto& self) -> void {
        reading = true;
        client.async_read_some(asio::buffer(buffer), [&, self](const std::error_code& failed, std::size_t got) {
            reading = false;
            received.append(buffer.data(), got);
            if (!failed) self(self);
        });
    };
    readSome(readSome);
    auto hasBlock = [&](const char* start) {
        const std::size_t at = received.find(start);
        return at != std::string::npos && received.find("\r\n\r\n", at) != std::string::npos;
    };
    const std::string notify = "notify: transport: true\r\n";
    asio::write(client, asio::buffer(notify), error);
    if (error || !runUntil(io, [&] { return hasBlock("500 ") && received.find("200 ok\r\n") != std::string::npos; },
                           milliseconds(2000))) {
        why = "the emulator did not greet and take the notify command";
        return "";
    }
    // A clip to play: the deck plays none on an empty timeline.
    server.deck().record(std::string("bench"));
    server.deck().stop();
    if (!runUntil(io, [&] { return received.find("status: stopped") != std::string::npos; }, milliseconds(2000))) {
        why = "the emulator did not record and stop a clip";
        return "";
    }
    received.clear();
    server.deck().play(std::nullopt);
    if (!runUntil(io, [&] { return hasBlock("508 "); }, milliseconds(2000))) {
        why = "the emulator sent no 508 for a transport change";
        return "";
    }
    const std::size_t at = received.find("508 ");
    std::string block = received.substr(at, received.find("\r\n\r\n", at) + 4 - at);
    client.close(error);
    server.deck().stop();
    runUntil(io, [&] { return !reading; }, milliseconds(1000));
    return block;
}

class LinkedDeck {
public:
    LinkedDeck() {
        panelhost::GeneratedFacility layout;
        panelhost::writeGeneratedFacility(folder_ / "facility", layout);
        panelhost::deckemu::ServerOptions options;
        options.port = 0;
        options.countdownPeriod = std::chrono::milliseconds::zero();  // no record-time ticks between
        server_ = std::make_unique<panelhost::deckemu::Server>(io, options);
        emulator = server_->start();
        notification = captureNotification(io, emulator, *server_, error);
        if (!error.empty()) return;

        panelhost::HostSettings settings;
        settings.facilityDir = folder_ / "facility";
        host_ = std::make_unique<panelhost::Host>(clock_, settings);
        host_->addObserver(watch);
        panelhost::FacilitySettings facilitySettings;
        facilitySettings.io = &io;
        facilitySettings.deckAddresses = {{"hyperdeck_1", "127.0.0.1:" + std::to_string(emulator.port())}};
        facility_ = std::make_unique<panelhost::Facility>(*host_, facilitySettings);
        facility_->start();
        const panelhost::ScriptId id = host_->loadScript(pluginPath(), "");
        host_->sendParentMessage(id, "instance=" + panelhost::generatedCompositeName(1));
        const int32_t device = panelhost::generatedRecorderDevice(1);
        if (!runUntil(io, [&] { return host_->slotValue(device, 1) == "connected" && watch.delivered > 0; },
                      milliseconds(3000))) {
            error = "the driver did not connect to the emulator";
        }
    }
    ~LinkedDeck() {
        facility_.reset();
        host_.reset();
        server_.reset();
    }
    LinkedDeck(const LinkedDeck&) = delete;
    LinkedDeck& operator=(const LinkedDeck&) = delete;

    panelhost::deckemu::Server& server() { return *server_; }

    asio::io_context io;
    asio::ip::tcp::endpoint emulator;
    TransportWatch watch{panelhost::generatedRecorderDevice(1), 3};
    std::string notification;  // one 508 as the emulator wrote it
    std::string error;

private:
    scratch::Folder folder_;
    panelhost::RealClock clock_;
    std::unique_ptr<panelhost::deckemu::Server> server_;
    std::unique_ptr<panelhost::Host> host_;
    std::unique_ptr<panelhost::Facility> facility_;
};

void transportToPlugin(benchmark::State& state) {
    if (isPluginLoaded()) return state.SkipWithError("the plug-in is still loaded by another benchmark");
    std::string why;
    {
        LinkedDeck deck;
        if (!deck.error.empty()) return state.SkipWithError(deck.error.c_str());
        bool playing = false;
        uint64_t lost = 0;
        const AllocationMeter meter;
        for (auto _ : state) {
            const uint64_t before = deck.watch.delivered;
            playing = !playing;
            if (playing) {
                deck.server().deck().play(std::nullopt);
            } else {
                deck.server().deck().stop();
            }
            if (!runUntil(deck.io, [&] { return deck.watch.delivered != before; }, milliseconds(1000))) ++lost;
            if (deck.watch.last != (playing ? "play" : "stopped")) {
                why = "the plug-in got the transport \"" + deck.watch.last + "\"";
                break;
            }
        }
        meter.report(state);
        if (lost != 0) why = std::to_string(lost) + " transport changes never reached the plug-in";
    }
    if (!why.empty()) state.SkipWithError(why.c_str());
}

void rawLoopbackTrip(benchmark::State& state) {
    // The bytes of one 508, as the emulator writes them.
    std::string bytes;
    {
        asio::io_context io;
        panelhost::deckemu::ServerOptions options;
        options.port = 0;
        options.countdownPeriod = std::chrono::milliseconds::zero();
        panelhost::deckemu::Server server(io, options);
        std::string why;
        bytes = captureNotification(io, server.start(), server, why);
        if (bytes.empty()) return state.SkipWithError(why.c_str());
    }
    asio::io_context io;
    asio::ip::tcp::acceptor acceptor(io, asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    asio::ip::tcp::socket writer(io);
    asio::ip::tcp::socket reader(io);
    writer.connect(acceptor.local_endpoint());
    acceptor.accept(reader);
    writer.set_option(asio::ip::tcp::no_delay(true));  // as the emulator's sockets
    std::vector<char> buffer(bytes.size());
    uint64_t wrong = 0;
    const AllocationMeter meter;
    for (auto _ : state) {
        bool written = false;
        bool read = false;
        asio::async_write(writer, asio::buffer(bytes), [&](const std::error_code&, std::size_t) { written = true; });
        asio::async_read(reader, asio::buffer(buffer), [&](const std::error_code& error, std::size_t got) {
            read = true;
            if (error || got != bytes.size()) ++wrong;
        });
        if (!runUntil(io, [&] { return written && read; }, milliseconds(1000))) ++wrong;
    }
    meter.report(state);
    if (wrong != 0) state.SkipWithError("the loopback connection lost bytes");
}

// ---- The idle run ----------------------------------------------------------

// A program started with its standard input and output on pipes of ours.
class Child {
public:
    Child(const std::vector<std::string>& argv, std::string& why) {
        int in[2];
        int out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) {
            why = "no pipes";
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, out[1], 2);
        for (int fd : {in[0], in[1], out[0], out[1]}) posix_spawn_file_actions_addclose(&actions, fd);
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        const int failed = ::posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        input_ = in[1];
        output_ = out[0];
        ::fcntl(input_, F_SETFD, FD_CLOEXEC);
        ::fcntl(output_, F_SETFD, FD_CLOEXEC);
        if (failed != 0) {
            pid_ = -1;
            why = "cannot start " + argv[0];
        }
    }
    ~Child() {
        if (input_ >= 0) ::close(input_);
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        if (output_ >= 0) ::close(output_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }
    void write(const std::string& text) const {
        if (::write(input_, text.data(), text.size()) < 0) return;
    }
    // Reads the output until it holds `text` (true) or it ends or the time is up.
    bool readUntil(const std::string& text, milliseconds timeout) {
        const auto deadline = SteadyClock::now() + timeout;
        while (seen_.find(text) == std::string::npos) {
            const auto left = std::chrono::duration_cast<milliseconds>(deadline - SteadyClock::now()).count();
            if (left <= 0 || !readSome(static_cast<int>(left))) return false;
        }
        return true;
    }
    const std::string& seen() const { return seen_; }

private:
    bool readSome(int timeoutMs) {
        fd_set ready;
        FD_ZERO(&ready);
        FD_SET(output_, &ready);
        timeval wait{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
        if (::select(output_ + 1, &ready, nullptr, nullptr, &wait) <= 0) return false;
        char buffer[4096];
        const ssize_t got = ::read(output_, buffer, sizeof buffer);
        if (got <= 0) return false;
        seen_.append(buffer, static_cast<size_t>(got));
        return true;
    }

    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string seen_;
};

// CPU time (ns) of every thread of a process, and its voluntary context
// switches (the times it went to sleep, so its wake-ups); nullopt without /proc.
struct ProcessTimes {
    uint64_t cpuNs = 0;
    uint64_t wakeups = 0;
};
std::optional<ProcessTimes> processTimes(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = ::opendir(tasks.c_str());
    if (dir == nullptr) return std::nullopt;
    ProcessTimes times;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        std::ifstream schedstat(tasks + "/" + name + "/schedstat");
        uint64_t ns = 0;
        if (schedstat >> ns) times.cpuNs += ns;
        std::ifstream status(tasks + "/" + name + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) times.wakeups += std::stoull(line.substr(24));
        }
    }
    ::closedir(dir);
    return times;
}

void idleRun(benchmark::State& state) {
    std::string why;
    Child emulator({EMULATOR_PROGRAM, "--port", "0"}, why);
    if (!why.empty()) return state.SkipWithError(why.c_str());
    if (!emulator.readUntil("\n", milliseconds(3000))) return state.SkipWithError("the emulator named no port");
    const std::string first = emulator.seen().substr(0, emulator.seen().find('\n'));
    const std::string port = first.substr(first.rfind(':') + 1);
    Child panelhost({PANELHOST_PROGRAM, "run", "--hyperdeck", "hyperdeck_1=127.0.0.1:" + port}, why);
    if (!why.empty()) return state.SkipWithError(why.c_str());
    if (!panelhost.readUntil("Startup initialisation complete.", milliseconds(5000)) ||
        panelhost.seen().find(": connected") == std::string::npos) {
        return state.SkipWithError("panelhost run did not connect and start up");
    }
    const double seconds = idleSeconds();
    std::optional<ProcessTimes> before;
    std::optional<ProcessTimes> after;
    for (auto _ : state) {
        before = processTimes(panelhost.pid());
        const auto start = SteadyClock::now();
        // The measurement is the time itself: nothing to wait for but it.
        std::this_thread::sleep_until(start + std::chrono::duration<double>(seconds));
        after = processTimes(panelhost.pid());
        state.SetIterationTime(std::chrono::duration<double>(SteadyClock::now() - start).count());
    }
    if (!before || !after) return state.SkipWithError("no /proc to read the CPU time from");
    panelhost.write("quit\n");
    panelhost.readUntil("The automatic is destroyed", milliseconds(3000));
    const double cpuMs = static_cast<double>(after->cpuNs - before->cpuNs) / 1e6;
    state.counters["seconds"] = seconds;
    state.counters["cpu_ms"] = cpuMs;
    state.counters["cpu_percent"] = cpuMs / (seconds * 1000.0) * 100.0;
    state.counters["wakeups_per_s"] = static_cast<double>(after->wakeups - before->wakeups) / seconds;
}

BENCHMARK(transportToPlugin)->Name("DeckLink/transport")->UseRealTime();
BENCHMARK(rawLoopbackTrip)->Name("DeckLink/transport/floor")->UseRealTime();
BENCHMARK(idleRun)->Name("DeckLink/idle")->Iterations(1)->Repetitions(1)->UseManualTime()->Unit(benchmark::kSecond);

const bool rows = addRatioRow("DeckLink/transport", "DeckLink/transport/floor",
                              "a deck's 508 written by the emulator, read by the driver, published and delivered "
                              "to the plug-in, against the same bytes over a plain loopback connection");
const bool counters =
    addCounterRow("DeckLink/idle", {"seconds", "cpu_ms", "cpu_percent", "wakeups_per_s"});

}  // namespace
}  // namespace bench
