// Any bytes as a facility's instances.xml, read by both of its readers:
// the panel host's instance table (what SD answers) and the plug-in's
// composite resolution through the configuration stand-in, whose lookups
// the table answers as a host does, read back as the plug-in reads a reply.
//
// The table answers "DEVICE OFFSET" in plain 32-bit decimals, or no reply,
// never both a reply and a problem, and names the file in every problem. A
// resolution keeps its own rules: it says why whenever it fails, looks up
// only once every member was found and then all four in role order, and
// what it resolves is what the table answered for each member.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "deckcue/hyperdeck_slot_map.h"
#include "framework/velk_decoder.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/scratch_folder.h"
#include "instances/composite_resolution.h"
#include "panelhost/core/instance_table.h"
#include "velk_config.h"

namespace {

constexpr std::size_t mostNamesLookedUp = 10;

struct Facility {
    ScratchFolder folder{"deckcue-instances-fuzz"};
    std::string table = folder.path() + "/instances.xml";
    Facility() {
        ::unsetenv("CC_ROOT");
        ::unsetenv("CC_SYSTEM");
        ::setenv("VELK_CONFIG_DIR", folder.path().c_str(), 1);
    }
};

Facility& facility() {
    static Facility made;
    return made;
}

// An optional "-" and digits with nothing else, as std::to_string writes
// a 32-bit number.
bool plainNumber(const std::string& text) {
    if (text.empty() || text.size() > 11) return false;
    const std::size_t digits = text[0] == '-' ? 1 : 0;
    if (digits == text.size() || text.find_first_not_of("0123456789", digits) != std::string::npos) return false;
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    return value >= INT_MIN && value <= INT_MAX && std::to_string(value) == text;
}

void checkAnswer(const panelhost::InstanceAnswer& answer, const std::string& path) {
    if (!answer.problem.empty()) {
        check(!answer.reply);
        check(answer.problem.find(path) != std::string::npos);
    }
    if (answer.reply) {
        const std::string& reply = *answer.reply;
        const std::size_t blank = reply.find(' ');
        check(blank != std::string::npos);
        check(plainNumber(reply.substr(0, blank)) && plainNumber(reply.substr(blank + 1)));
    }
}

struct Lookup {
    std::string instance;
    bool answered;
    int device;
    int offset;
};

// What a member's lookup gives the plug-in: the table's reply split and
// read as the framework reads an SD reply.
bool lookUp(const panelhost::InstanceTable& table, const velk_string& instance, int* device, int* offset,
            std::vector<Lookup>& made) {
    const panelhost::InstanceAnswer answer = table.lookup(instance.toStdString());
    checkAnswer(answer, table.path());
    *device = 0;
    *offset = 0;
    if (answer.reply) {
        const decodeVELKString tokens(answer.reply->c_str(), '\'');
        *device = velk_string(tokens.tokens[0]).toInt();
        *offset = velk_string(tokens.tokens[1]).toInt();
    }
    made.push_back({instance.toStdString(), answer.reply.has_value(), *device, *offset});
    return answer.reply.has_value();
}

void checkResolution(const std::string& name, const panelhost::InstanceTable& table) {
    std::vector<Lookup> made;
    const CompositeResolution found = resolveComposite(
        velk_string(name), [&](const velk_string& instance, int* device, int* offset) {
            return lookUp(table, instance, device, offset, made);
        });
    check(found.name == velk_string(name));
    check(found.resolved == found.failureLines.empty());
    for (std::size_t i = 0; i < found.missingMembers.size(); ++i) {
        check(found.missingMembers[i] >= 0 && found.missingMembers[i] < roleCount);
        check(i == 0 || found.missingMembers[i] > found.missingMembers[i - 1]);
    }
    check(made.empty() || (made.size() == roleCount && found.missingMembers.empty()));
    for (std::size_t r = 0; r < made.size(); ++r) check(made[r].instance == found.roles[r].instance.toStdString());
    if (!found.resolved) return;
    check(made.size() == roleCount);
    for (int r = 0; r < roleCount; ++r) {
        const RoleAddress& address = found.roles[r];
        check(made[r].answered && address.device == made[r].device && address.offset == made[r].offset);
        check(address.device > 0 && address.offset >= (r == hyperdeckRole ? 0 : 1));
    }
    check(found.roles[hyperdeckRole].offset <= INT_MAX - hyperdeck_slot_map::lastRelativeSlot);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    Facility& here = facility();
    if (std::FILE* file = std::fopen(here.table.c_str(), "wb")) {
        if (size != 0) std::fwrite(data, 1, size, file);
        std::fclose(file);
    } else {
        std::abort();
    }
    const panelhost::InstanceTable table(here.table);

    // The ids the document holds, as the stand-in finds them, and a few that
    // facilities use.
    std::vector<std::string> names = {"studio1_rot", "hyperdeck_1", ""};
    velk_config root("instances");
    for (; root.isChildValid() && names.size() < mostNamesLookedUp; root.nextChild()) {
        names.push_back(root.childAttr("id").toStdString());
    }
    for (const std::string& name : names) {
        checkAnswer(table.lookup(name), table.path());
        checkResolution(name, table);
    }
    return 0;
}
