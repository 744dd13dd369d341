// A host for fuzz targets that drive the plug-in directly through its
// export, as the automatic's tests do: it answers each SD query with what
// the target says (any text, or null) and checks the host contract on every
// command. A command is sent only inside a call into the script, parses as
// the panel host reads it, and names devices and slots the host has; each
// query's reply comes back exactly once within its call, and nothing else
// comes back. A broken rule stops the run (fuzz_check.h).
//
// Answers to TG and XI are null (no panels here); PS answers "shown".
#ifndef DECKCUE_FUZZ_ANSWERING_HOST_H
#define DECKCUE_FUZZ_ANSWERING_HOST_H

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "deckcue/velk_client.h"
#include "panelhost/core/host_command.h"

class AnsweringHost final : public velk_host {
public:
    // The reply to "SD 'name'"; nullopt answers null.
    using InstanceAnswers = std::function<std::optional<std::string>(const std::string& name)>;

    explicit AnsweringHost(InstanceAnswers answers) : answers_(std::move(answers)) {}
    AnsweringHost(const AnsweringHost&) = delete;
    AnsweringHost& operator=(const AnsweringHost&) = delete;

    void hostReserved() override {}
    const char* hostCommand(const char* text, int32_t mode) override;

    // One call into the script: `call` runs it; commands are taken only
    // meanwhile, and every reply given in it must be back at its end.
    void during(const std::function<void()>& call);

    // The commands taken since the last clear, parsed, in order.
    const std::vector<panelhost::HostCommand>& commands() const { return commands_; }
    void clearCommands() { commands_.clear(); }
    // Timers the script has started at some time, running or stopped since:
    // those a host may still tick, late ones included.
    const std::set<int32_t>& timersEverStarted() const { return timersEverStarted_; }

private:
    struct Given {
        std::unique_ptr<char[]> text;
        bool handedBack = false;
    };
    const char* reply();
    void takeBack(const char* pointer);

    InstanceAnswers answers_;
    bool inCall_ = false;
    std::vector<Given> given_;  // this call's replies
    std::vector<panelhost::HostCommand> commands_;
    std::set<int32_t> timersEverStarted_;
};

#endif
