// The hyperdeck-emulator program as a child of a test: started on a free
// port (read from its first line), its standard input a pipe for console
// lines (faults), its output read line by line on the test's io_context so
// that the pipe never fills and the test can wait for a line. Stopped with
// "quit" and waited for when it goes. POSIX only, as the emulator is.
#ifndef PANELHOST_TESTS_END_TO_END_EMULATOR_PROGRAM_H
#define PANELHOST_TESTS_END_TO_END_EMULATOR_PROGRAM_H

#include <asio.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace panelhost_test {

class EmulatorProgram {
public:
    // Starts `program` with `args` (--port 0 is added); port() is 0 when it
    // could not start or named no port.
    EmulatorProgram(asio::io_context& io, const std::string& program, std::vector<std::string> args)
        : output_(std::make_shared<Output>(io)) {
        int in[2];
        int out[2];
        if (pipe(in) != 0) return;
        if (pipe(out) != 0) {
            close(in[0]);
            close(in[1]);
            return;
        }
        args.insert(args.begin(), {program, "--port", "0"});
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            dup2(out[1], 2);
            for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        input_ = in[1];
        if (pid_ < 0) {
            close(out[0]);
            return;
        }
        // The first line names the port; read it before anything else runs.
        std::string first;
        char c = 0;
        while (read(out[0], &c, 1) == 1 && c != '\n') first += c;
        const std::string prefix = "listening on 127.0.0.1:";
        if (first.rfind(prefix, 0) == 0) port_ = static_cast<uint16_t>(std::stoi(first.substr(prefix.size())));
        output_->lines.push_back(first);
        output_->pipe.assign(out[0]);
        readMore(output_);
    }
    ~EmulatorProgram() {
        if (pid_ > 0) {
            say("quit");  // it stops on quit at once
            if (input_ >= 0) close(input_);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
        std::error_code ignored;
        output_->pipe.close(ignored);
    }
    EmulatorProgram(const EmulatorProgram&) = delete;
    EmulatorProgram& operator=(const EmulatorProgram&) = delete;

    uint16_t port() const { return port_; }
    // One line to its console ("fault offline on").
    void say(const std::string& line) {
        const std::string text = line + "\n";
        if (input_ >= 0 && write(input_, text.data(), text.size()) < 0) {
            // The program is gone; its output says why.
        }
    }
    const std::vector<std::string>& lines() const { return output_->lines; }
    bool saw(const std::string& part) const {
        for (const std::string& line : output_->lines) {
            if (line.find(part) != std::string::npos) return true;
        }
        return false;
    }
    std::string allOutput() const {
        std::string text;
        for (const std::string& line : output_->lines) text += "\n  emulator: " + line;
        return text;
    }

private:
    struct Output {
        explicit Output(asio::io_context& io) : pipe(io) {}
        asio::posix::stream_descriptor pipe;
        std::array<char, 4096> buffer{};
        std::string partial;
        std::vector<std::string> lines;
    };

    static void readMore(const std::shared_ptr<Output>& output) {
        output->pipe.async_read_some(asio::buffer(output->buffer), [output](std::error_code error, std::size_t n) {
            if (error) return;
            output->partial.append(output->buffer.data(), n);
            std::size_t end;
            while ((end = output->partial.find('\n')) != std::string::npos) {
                output->lines.push_back(output->partial.substr(0, end));
                output->partial.erase(0, end + 1);
            }
            readMore(output);
        });
    }

    pid_t pid_ = -1;
    int input_ = -1;
    uint16_t port_ = 0;
    std::shared_ptr<Output> output_;
};

}  // namespace panelhost_test

#endif
