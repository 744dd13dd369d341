/*
 * Plays the host towards a script and stops the run at the first broken rule. during() opens a
 * call; inside it hostCommand either takes a reply back or parses, checks and records a command
 * and then answers it. Replies given out stay in given_ until the call ends, when each must have
 * been handed back, while recorded commands and started timers outlast the call.
 */
#include "fuzz/answering_host.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <variant>

#include "fuzz/fuzz_check.h"
#include "panelhost/core/host.h"
#include "panelhost/core/overloaded.h"

namespace {

// Recognised by its address in takeBack, so the reply must be this very array and not a copy.
const char panelShown[] = "shown";

bool validDevice(int32_t device) { return device >= 1; }
// The panel host's slots; the plug-in takes no instance whose slots lie past them.
bool validSlot(int32_t slot) { return slot >= panelhost::kFirstSlot && slot <= panelhost::kLastSlot; }
bool validRange(int32_t device, int32_t first, int32_t last) {
    return validDevice(device) && validSlot(first) && validSlot(last) && first <= last;
}

// What the panel host refuses beyond the grammar (host.h).
bool usable(const panelhost::HostCommand& command) {
    using namespace panelhost;
    // The generic lambda accepts the kinds not named above it, so a new command that carries a
    // device or slot needs its own entry to be checked.
    return std::visit(Overloaded{
                          [](const InfoRegisterCommand& c) { return validRange(c.device, c.first, c.last); },
                          [](const InfoPollCommand& c) { return validRange(c.device, c.first, c.last); },
                          [](const InfoUnregisterCommand& c) { return validDevice(c.device); },
                          [](const InfoWriteCommand& c) { return validRange(c.device, c.slot, c.slot); },
                          [](const auto&) { return true; },
                      },
                      command);
}

// Says which rule broke, then stops the run.
void require(bool condition, const char* rule, const std::string& text) {
    if (condition) return;
    std::fprintf(stderr, "host contract broken: %s: %s\n", rule, panelhost::quotedForMessage(text).c_str());
    check(false);
}

}  // namespace

void AnsweringHost::during(const std::function<void()>& call) {
    check(!inCall_);
    inCall_ = true;
    given_.clear();
    call();
    inCall_ = false;
    for (const Given& given : given_) require(given.handedBack, "a reply was not handed back by the end of the call", "");
    given_.clear();
}

const char* AnsweringHost::hostCommand(const char* text, int32_t mode) {
    // The message string is built even when the rule holds, so null must become empty text first.
    // A release passes a pointer that may not be one of ours, so it is not read as text.
    require(inCall_, "a command outside a call", text != nullptr && mode != VELK_HOST_RELEASE ? text : "");
    if (mode == VELK_HOST_RELEASE) {
        takeBack(text);
        return nullptr;
    }
    require(mode == VELK_HOST_SEND, "an unknown mode", text != nullptr ? text : "");
    require(text != nullptr, "a null command text", "");
    const panelhost::ParsedCommand parsed = panelhost::parseHostCommand(text);
    require(parsed.command.has_value(), ("a command the host cannot read (" + parsed.error + ")").c_str(), text);
    require(usable(*parsed.command), "a device or slot the host does not have", text);
    // Recorded before answering, because reply() works on the last entry.
    commands_.push_back(*parsed.command);
    if (const auto* timer = std::get_if<panelhost::TimerCommand>(&commands_.back())) {
        if (timer->period && *timer->period > 0) timersEverStarted_.insert(timer->id);
    }
    return reply();
}

const char* AnsweringHost::reply() {
    const panelhost::HostCommand& command = commands_.back();
    if (std::holds_alternative<panelhost::PanelShowCommand>(command)) return panelShown;
    const auto* lookup = std::get_if<panelhost::InstanceLookupCommand>(&command);
    if (lookup == nullptr) return nullptr;
    const std::optional<std::string> answer = answers_(lookup->name);
    if (!answer) return nullptr;
    Given given;
    given.text.reset(new char[answer->size() + 1]);
    std::memcpy(given.text.get(), answer->c_str(), answer->size() + 1);
    given_.push_back(std::move(given));
    // The pointer stays valid when given_ grows, since moving an entry moves only the ownership of
    // its heap block.
    return given_.back().text.get();
}

// The block is marked and kept, not freed, so a second hand-back in the same call still finds its
// entry. A null pointer matches no entry and ends at the last check.
void AnsweringHost::takeBack(const char* pointer) {
    require(pointer != panelShown, "the reply to PS handed back", "");
    for (Given& given : given_) {
        if (given.text.get() != pointer) continue;
        require(!given.handedBack, "a reply handed back twice", given.text.get());
        given.handedBack = true;
        // A script that still reads it after the hand-back reads this instead.
        std::memset(given.text.get(), '#', std::strlen(given.text.get()));
        return;
    }
    require(false, "a pointer handed back that this call never gave out", "");
}
