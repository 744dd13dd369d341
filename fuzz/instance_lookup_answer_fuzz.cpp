// What the automatic gets back when it looks its instances up: the input
// gives the reply to each SD query in turn (any text, or null), fed to the
// real plug-in as the parent names a composite instance, up to four times
// in a row (four composites of the same members); after each, every timer
// the plug-in has started ticks, due or not, so that what it resolved is
// used.
//
// The input: a byte of options (the low two bits: rounds less one), then
// the replies, each up to a zero byte; an empty one is null, a lone 0xFF
// is the empty text. Queries past the input get the example facility's
// replies.
//
// Besides the host contract (answering_host.h): each round looks all four
// members up in role order; it either fails (the panel's state MajorError,
// nothing registered) or registers at the devices and slots its panel
// shows; a null reply fails it; and plain "DEVICE OFFSET" replies that
// resolve are shown as they are.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "deckcue/velk_client.h"
#include "fuzz/answering_host.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/scratch_folder.h"

namespace {

using namespace panelhost;

// The example facility's members, in role order, with its replies.
struct Member {
    const char* name;
    const char* reply;
    const char* deviceControl;
    const char* offsetControl;
};
const Member members[] = {
    {"hyperdeck_1", "101 0", "Hdk_InfoID", "Hdk_InfoOffset"},
    {"studio1_txstat", "201 10", "RehTx_InfoID", "RehTx_InfoOffset"},
    {"rot_error_flag", "301 1", "ErrFlg_InfoID", "ErrFlg_InfoOffset"},
    {"rot_error_msg", "301 2", "ErrMsg_InfoID", "ErrMsg_InfoOffset"},
};
constexpr int memberCount = 4;
// One a round: a name the automatic has already taken is not resolved again.
const char* const composites[] = {"studio1_rot", "studio2_rot", "studio3_rot", "studio4_rot"};

const char* const instancesXml = R"(<instances>
  <instance id="studio1_rot" composite="yes">
    <group id="Hyperdeck" instance="hyperdeck_1"/>
    <group id="RehTxStat" instance="studio1_txstat"/>
    <group id="ErrorStat" instance="rot_error_flag"/>
    <group id="ErrorMsg" instance="rot_error_msg"/>
  </instance>
  <instance id="studio2_rot" composite="yes">
    <group id="Hyperdeck" instance="hyperdeck_1"/>
    <group id="RehTxStat" instance="studio1_txstat"/>
    <group id="ErrorStat" instance="rot_error_flag"/>
    <group id="ErrorMsg" instance="rot_error_msg"/>
  </instance>
  <instance id="studio3_rot" composite="yes">
    <group id="Hyperdeck" instance="hyperdeck_1"/>
    <group id="RehTxStat" instance="studio1_txstat"/>
    <group id="ErrorStat" instance="rot_error_flag"/>
    <group id="ErrorMsg" instance="rot_error_msg"/>
  </instance>
  <instance id="studio4_rot" composite="yes">
    <group id="Hyperdeck" instance="hyperdeck_1"/>
    <group id="RehTxStat" instance="studio1_txstat"/>
    <group id="ErrorStat" instance="rot_error_flag"/>
    <group id="ErrorMsg" instance="rot_error_msg"/>
  </instance>
  <instance id="hyperdeck_1"/>
  <instance id="studio1_txstat"/>
  <instance id="rot_error_flag"/>
  <instance id="rot_error_msg"/>
</instances>
)";

// A facility folder (config/instances.xml, logs/) named by CC_ROOT and
// CC_SYSTEM, as a host names it.
struct Facility {
    ScratchFolder root{"deckcue-lookup-fuzz"};
    std::filesystem::path dir = std::filesystem::path(root.path()) / "facility";
    Facility() {
        std::filesystem::create_directories(dir / "config");
        std::filesystem::create_directories(dir / "logs");
        std::ofstream(dir / "config" / "instances.xml") << instancesXml;
        ::unsetenv("VELK_CONFIG_DIR");
        ::setenv("CC_ROOT", root.path().c_str(), 1);
        ::setenv("CC_SYSTEM", "facility", 1);
    }
    // The log would grow for the whole run otherwise.
    void dropLog() const {
        std::error_code error;
        std::filesystem::remove_all(dir / "logs" / "Deckcue", error);
    }
};

// "DEVICE OFFSET" as the host writes it, with numbers the resolution takes.
bool plainReply(const std::string& reply, int& device, int& offset) {
    const std::size_t blank = reply.find(' ');
    if (blank == std::string::npos || blank == 0 || blank > 9 || reply.size() - blank - 1 > 9) return false;
    const std::string d = reply.substr(0, blank);
    const std::string o = reply.substr(blank + 1);
    if (o.empty() || d.find_first_not_of("0123456789") != std::string::npos ||
        o.find_first_not_of("0123456789") != std::string::npos || d[0] == '0' || (o[0] == '0' && o.size() > 1)) {
        return false;
    }
    device = std::atoi(d.c_str());
    offset = std::atoi(o.c_str());
    return true;
}

std::string panelText(const std::vector<HostCommand>& commands, const std::string& control) {
    std::string text;
    for (const HostCommand& command : commands) {
        const auto* put = std::get_if<TextPutCommand>(&command);
        if (put != nullptr && put->panel == "1" && put->control == control && put->property == "text") text = put->value;
    }
    return text;
}

struct Round {
    std::vector<std::string> looked;  // the names of the SD queries, in order
    std::vector<std::optional<std::string>> replies;
};

void checkRound(const Round& round, const std::vector<HostCommand>& commands) {
    check(round.looked.size() == memberCount);
    for (int r = 0; r < memberCount; ++r) check(round.looked[r] == members[r].name);

    bool failed = false;
    std::vector<InfoRegisterCommand> registered;
    for (const HostCommand& command : commands) {
        if (const auto* state = std::get_if<StateSetCommand>(&command)) failed = failed || state->state == "MajorError";
        if (const auto* ir = std::get_if<InfoRegisterCommand>(&command)) registered.push_back(*ir);
    }
    check(failed == registered.empty());
    for (const std::optional<std::string>& reply : round.replies) check(reply || failed);
    if (failed) return;

    // Registered where the panel says: the recorder's status slots after its
    // offset, the studio's slot itself.
    const int recorder = std::atoi(panelText(commands, members[0].deviceControl).c_str());
    const int recorderOffset = std::atoi(panelText(commands, members[0].offsetControl).c_str());
    const int studio = std::atoi(panelText(commands, members[1].deviceControl).c_str());
    const int studioOffset = std::atoi(panelText(commands, members[1].offsetControl).c_str());
    check(registered.front().device == recorder && registered.front().first == recorderOffset + 1);
    check(registered.back().device == studio && registered.back().first == studioOffset &&
          registered.back().last == studioOffset);
    for (int r = 0; r < memberCount; ++r) {
        int device = 0;
        int offset = 0;
        if (!plainReply(*round.replies[r], device, offset)) continue;
        check(panelText(commands, members[r].deviceControl) == std::to_string(device));
        check(panelText(commands, members[r].offsetControl) == std::to_string(offset));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const Facility facility;
    FuzzInput in(data, size);
    const int rounds = 1 + (in.byte() & 3);
    std::deque<std::optional<std::string>> replies;
    while (!in.empty()) {
        std::string piece = in.text();
        if (piece.empty()) {
            replies.emplace_back();
        } else {
            replies.emplace_back(piece == "\xff" ? std::string() : piece);
        }
    }

    Round round;
    AnsweringHost host([&](const std::string& name) -> std::optional<std::string> {
        std::optional<std::string> reply;
        if (!replies.empty()) {
            reply = replies.front();
            replies.pop_front();
        } else {
            for (const Member& member : members) {
                if (name == member.name) reply = member.reply;
            }
        }
        round.looked.push_back(name);
        round.replies.push_back(reply);
        return reply;
    });

    velk_client_callback* script = nullptr;
    host.during([&] { script = load_velk_client_script(&host, ""); });
    check(script != nullptr);
    for (int r = 0; r < rounds; ++r) {
        round = Round();
        host.clearCommands();
        const std::string message = std::string("instance=") + composites[r];
        host.during([&] {
            std::vector<char> text(message.begin(), message.end());
            text.push_back('\0');
            const char* reply = script->notify(text.data(), VELK_NOTIFY_PARENT_MESSAGE);
            if (reply != nullptr) script->notify(const_cast<char*>(reply), VELK_NOTIFY_RELEASE);
        });
        checkRound(round, host.commands());
        // Every timer the automatic has started, running or not.
        const std::set<int32_t> timers = host.timersEverStarted();
        for (const int32_t timer : timers) {
            host.during([&] { script->notify(reinterpret_cast<void*>(static_cast<intptr_t>(timer)), VELK_NOTIFY_TIMER); });
        }
    }
    host.during([&] { delete script; });
    facility.dropLog();
    return 0;
}
