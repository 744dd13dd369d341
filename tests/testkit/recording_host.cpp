#include "tests/testkit/recording_host.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

const char commandAccepted[] = "";

}  // namespace

RecordingHost::RecordingHost() = default;

RecordingHost::~RecordingHost() { expectAllRepliesHandedBack(); }

const char* RecordingHost::commandReply() { return commandAccepted; }

bool RecordingHost::isQuery(const std::string& text) {
    return text.rfind("TG ", 0) == 0 || text.rfind("SD ", 0) == 0 || text.rfind("XI ", 0) == 0;
}

const char* RecordingHost::hostCommand(const char* text, int32_t mode) {
    if (mode == VELK_HOST_RELEASE) {
        takeBack(text);
        return nullptr;
    }
    if (text == nullptr) {
        ADD_FAILURE() << "hostCommand called with a null text (mode " << mode << ")";
        calls_.push_back({std::string(), mode});
        return nullptr;
    }
    calls_.push_back({text, mode});
    if (mode != VELK_HOST_SEND) {
        ADD_FAILURE() << "hostCommand called with the unknown mode " << mode << " for \"" << text << "\"";
        return nullptr;
    }
    return answer(text);
}

const char* RecordingHost::answer(const std::string& text) {
    if (!isQuery(text)) {
        if (!panelShowAnswers_ && text.rfind("PS ", 0) == 0) return nullptr;
        return commandAccepted;
    }
    const auto entry = replies_.find(text);
    if (entry == replies_.end() || !entry->second) return nullptr;
    const std::string& reply = *entry->second;
    Given given;
    given.text.reset(new char[reply.size() + 1]);
    std::memcpy(given.text.get(), reply.c_str(), reply.size() + 1);
    given.query = text;
    given_.push_back(std::move(given));
    return given_.back().text.get();
}

void RecordingHost::takeBack(const char* reply) {
    for (Given& given : given_) {
        if (given.text.get() != reply) continue;
        calls_.push_back({given.text.get(), VELK_HOST_RELEASE});
        if (given.handedBack) {
            ADD_FAILURE() << "the reply to \"" << given.query << "\" was handed back twice";
        }
        given.handedBack = true;
        // A script that reads a reply after handing it back sees this, not the reply.
        std::memset(given.text.get(), '#', std::strlen(given.text.get()));
        return;
    }
    // Not one of ours: never read it.
    calls_.push_back({std::string(), VELK_HOST_RELEASE});
    if (reply == commandAccepted) {
        ADD_FAILURE() << "the reply to a command that is not a query was handed back";
    } else {
        ADD_FAILURE() << "a pointer the host never gave out was handed back"
                      << (reply == nullptr ? " (null)" : "");
    }
}

void RecordingHost::setReply(const std::string& query, std::optional<std::string> reply) {
    if (!isQuery(query)) ADD_FAILURE() << "setReply for \"" << query << "\", which is not a query";
    replies_[query] = std::move(reply);
}

void RecordingHost::setInstance(const std::string& name, int device, int offset) {
    setReply("SD '" + name + "'", std::to_string(device) + " " + std::to_string(offset));
}

void RecordingHost::setPanelShowAnswers(bool answers) { panelShowAnswers_ = answers; }

std::vector<std::string> RecordingHost::commands() const {
    std::vector<std::string> texts;
    for (const Call& call : calls_) {
        if (call.mode == VELK_HOST_SEND) texts.push_back(call.text);
    }
    return texts;
}

void RecordingHost::clearCalls() { calls_.clear(); }

void RecordingHost::expectAllRepliesHandedBack() {
    for (Given& given : given_) {
        if (given.handedBack || given.settled) continue;
        ADD_FAILURE() << "the reply to \"" << given.query << "\" was never handed back";
        given.settled = true;
    }
}

int RecordingHost::repliesOutstanding() const {
    int outstanding = 0;
    for (const Given& given : given_) {
        if (!given.handedBack) ++outstanding;
    }
    return outstanding;
}
