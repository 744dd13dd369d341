// Composite instance resolution as the parent drives it with "instance":
// every way the configuration can be wrong, with its log lines, panel texts
// and host commands, and what a success commits and withdraws.
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "tests/automatic/deckcue_fixture.h"
#include "velk_config_testing.h"
#include "winapi_testing.h"

using Commands = std::vector<std::string>;
using Lines = std::vector<std::string>;

namespace {

// The command that ends a failed resolution. A successful one ends with a poll instead, so the
// tests can tell the two apart by the last command of a list.
const char* const majorError = "CS '1' 'MajorError'";

// One group element of a composite document: `id` is the role it fills, compared with case, and
// `instance` names the member document and the host lookup for that role.
struct Child {
    std::string id;
    std::string instance;
};

// Kept in role order: HyperDeck, studio status, error flag, error message. The tables pick entries
// by index, for example standardChildren[3] for the error message, so reordering this list would
// change what their rows test.
const std::vector<Child> standardChildren = {
    {"Hyperdeck", "hyperdeck_1"},
    {"RehTxStat", "studio1_txstat"},
    {"ErrorStat", "rot_error_flag"},
    {"ErrorMsg", "rot_error_msg"},
};

// A composite document; a null `composite` leaves the attribute out.
std::string compositeDocument(const std::string& name, const char* composite, const std::vector<Child>& children) {
    // Names are pasted in without XML escaping, so they must not hold quotes, ampersands or angle
    // brackets.
    std::string text = "<instance id=\"" + name + "\"";
    // The null test keeps a missing attribute apart from one with a value, and it is also needed
    // because a null pointer may not be appended to a std::string.
    if (composite != nullptr) text += std::string(" composite=\"") + composite + "\"";
    text += ">\n";
    for (const Child& child : children) {
        text += "  <group id=\"" + child.id + "\" instance=\"" + child.instance + "\"/>\n";
    }
    return text + "</instance>\n";
}

// Members are written as empty elements: the resolution needs a document of that name to exist,
// while the device and offset come from the host's lookup reply. Leaving a name out is how a test
// makes a member "unable to find".
std::string memberDocuments(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += "<instance id=\"" + name + "\"/>\n";
    return text;
}

// The same names and order as the `instance` fields of standardChildren. The list serves twice, as
// the documents to write and as the expected lookups in lookups(standardMembers), so its order has
// to stay the role order.
const std::vector<std::string> standardMembers = {"hyperdeck_1", "studio1_txstat", "rot_error_flag", "rot_error_msg"};

// The usual file: the composite "studio1_rot" followed by its four members. A row varies one
// thing, the attribute or the children, and the member documents stay complete, so a failure can
// only come from the varied part. Pass nullptr to leave the attribute out.
std::string standardDocuments(const char* composite = "yes", const std::vector<Child>& children = standardChildren) {
    return compositeDocument("studio1_rot", composite, children) + memberDocuments(standardMembers);
}

// Works on its own copy of `names`, so the shared standardMembers list stays intact for the rows
// that follow.
std::vector<std::string> without(std::vector<std::string> names, const std::vector<std::string>& removed) {
    for (const std::string& gone : removed) {
        // erase returns the element after the removed one, so the iterator moves on only when the
        // name is kept. Stepping after an erase would skip a neighbour or run past the end.
        for (auto it = names.begin(); it != names.end();) it = *it == gone ? names.erase(it) : it + 1;
    }
    return names;
}

// Instance lookup answers by instance name; std::nullopt: the host gives no reply.
using Replies = std::map<std::string, std::optional<std::string>>;

// A reply holds the device and then the offset: "20 7" is device 20, slot offset 7. The numbers
// equal the defaults of InstanceSetup, so tests that start with bringUp and tests that answer from
// this map expect the same addresses.
const Replies standardReplies = {
    {"hyperdeck_1", "12 0"},
    {"studio1_txstat", "20 7"},
    {"rot_error_flag", "30 1"},
    {"rot_error_msg", "30 2"},
};

// Takes the map by value and returns the changed copy, so calls can be nested to alter two roles
// without touching standardReplies. std::nullopt and "" are different cases: the first is no
// reply, which is logged as a failed lookup, the second a reply that leaves the device at 0.
Replies with(Replies replies, const std::string& name, std::optional<std::string> reply) {
    replies[name] = std::move(reply);
    return replies;
}

// What the script is expected to hold for one role after its lookup: "12 100" for "hyperdeck_2"
// becomes {"hyperdeck_2", 12, 100}.
struct Member {
    std::string name;
    int device;
    int offset;
};

// The fields stand in role order, and the tables fill them by position. The error flag and the
// error message have the same type, so swapping them would still compile and give wrong
// expectations.
struct Resolved {
    Member hyperdeck;
    Member studio;
    Member errorFlag;
    Member errorMessage;
};

// The parsed form of standardReplies. The two must be changed together, since rows answer from one
// and expect the other.
const Resolved standardResolved = {
    {"hyperdeck_1", 12, 0}, {"studio1_txstat", 20, 7}, {"rot_error_flag", 30, 1}, {"rot_error_msg", 30, 2}};

// The instance lookups as the host receives them, for example SD 'hyperdeck_1', in the order of
// the names given.
Commands lookups(const std::vector<std::string>& names) {
    Commands commands;
    for (const std::string& name : names) commands.push_back("SD '" + name + "'");
    return commands;
}

// One lookup for each role, without merging equal names. Where both error outputs share the
// instance "rot_error_flag", its lookup is expected twice.
Commands lookupsOf(const Resolved& r) {
    return lookups({r.hyperdeck.name, r.studio.name, r.errorFlag.name, r.errorMessage.name});
}

// The three writes that show a resolved role: name, device and offset. An offset of 0 appears as
// "0", which keeps it apart from the blank that invalidTexts expects for an unusable member.
Commands panelTexts(const Member& member, const char* prefix) {
    const std::string p(prefix);
    return {
        "TP 'text=" + member.name + "' '1' '" + p + "_InstanceName'",
        "TP 'text=" + std::to_string(member.device) + "' '1' '" + p + "_InfoID'",
        "TP 'text=" + std::to_string(member.offset) + "' '1' '" + p + "_InfoOffset'",
    };
}

// What the panel shows for a member without a document: the name marked as invalid, with device
// and offset written as empty texts so that no earlier numbers stay on display. It is expected
// just for the roles at fault, not for their healthy neighbours.
Commands invalidTexts(const std::string& instance, const char* prefix) {
    const std::string p(prefix);
    return {
        "TP 'text=[Invalid] " + instance + "' '1' '" + p + "_InstanceName'",
        "TP 'text=' '1' '" + p + "_InfoID'",
        "TP 'text=' '1' '" + p + "_InfoOffset'",
    };
}

// Twelve writes, three for each role in role order. They are expected after the last lookup, and
// on a second resolution also after the old devices have been withdrawn.
Commands resolutionPanel(const Resolved& r) {
    return join({panelTexts(r.hyperdeck, "Hdk"), panelTexts(r.studio, "RehTx"), panelTexts(r.errorFlag, "ErrFlg"),
                 panelTexts(r.errorMessage, "ErrMsg")});
}

// What the parent message sends once the resolution has committed.
Commands registration(const Resolved& r, const std::string& composite) {
    const std::string hd = std::to_string(r.hyperdeck.device);
    // Turns a slot of the HyperDeck's map into the device's own number: with offset 100, slot 3
    // becomes 103. The watchdog slot 4096 below does not go through this, because it stays put
    // whatever the offset is.
    const auto slot = [&](int n) { return std::to_string(r.hyperdeck.offset + n); };
    // The studio status is a single slot, so the range has the same first and last number: "20 7
    // 7" for the standard setup.
    const std::string studio = std::to_string(r.studio.device) + " " + std::to_string(r.studio.offset) + " " +
                               std::to_string(r.studio.offset);
    // The order is part of the expectation. The registrations come before the polls, so the
    // answers to the polls find the script listening. In between, timer 5 is started and both
    // error outputs are reset, the flag to 0 and the message to empty. With offset 100 the first
    // line is "IR 12 101 117" and the second "IR 12 150 150 'ADD'". The watchdog slot is
    // registered but not polled.
    return {
        "IR " + hd + " " + slot(1) + " " + slot(17),
        "IR " + hd + " " + slot(50) + " " + slot(50) + " 'ADD'",
        "IR " + hd + " 4096 4096 'ADD'",
        "ET 5 30000",
        "IR " + studio,
        "IW " + std::to_string(r.errorFlag.device) + " '0' " + std::to_string(r.errorFlag.offset) + " 0",
        "IW " + std::to_string(r.errorMessage.device) + " '' " + std::to_string(r.errorMessage.offset) + " 0",
        "TP 'text=Status 0 => " + std::string(fixedStamp) + "Composite instance name is " + composite + "\n' '1' 'logger'",
        "IP " + hd + " " + slot(1) + " " + slot(17),
        "IP " + hd + " " + slot(50) + " " + slot(50),
        "IP " + studio,
    };
}

// The full exchange of a first success: 4 lookups, 12 panel writes and 11 registration commands.
// It holds no withdrawals, so a test that resolves a second composite has to put its "IU" commands
// between the lookups and the panel writes itself.
Commands resolvesTo(const Resolved& r, const std::string& composite = "studio1_rot") {
    return join({lookupsOf(r), resolutionPanel(r), registration(r, composite)});
}

// The log file's lines for these messages, each written with the fixed
// stamp in front; a message holding a newline spans two lines of the file.
// A message of the form "~words" stands for a line whose wording is free
// but which must name `words` (matched by expectLogLines).
Lines logged(const std::vector<std::string>& messages) {
    Lines lines;
    for (const std::string& message : messages) {
        // A "~" entry is passed on without a stamp, because expectLogLines recognises it by its
        // first character.
        if (!message.empty() && message[0] == '~') {
            lines.push_back(message);
            continue;
        }
        // The stamp is added before splitting, so it lands on the first line alone. The message
        // "\nDeckcue: x" gives two lines: the bare stamp, then "Deckcue: x" without one.
        std::istringstream in(fixedStamp + message);
        std::string line;
        while (std::getline(in, line)) lines.push_back(line);
    }
    return lines;
}

// The brackets make blanks at the ends of a line and empty lines visible in a failure report.
std::string listing(const Lines& lines) {
    std::string text;
    for (const std::string& line : lines) text += "  [" + line + "]\n";
    return text;
}

void expectLogLines(const Lines& actual, const Lines& expected) {
    // The sizes must agree before the loop indexes both lists. A failed ASSERT leaves this helper
    // only, so the calling test carries on with its remaining checks and rows.
    ASSERT_EQ(actual.size(), expected.size()) << "log lines:\n" << listing(actual);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (expected[i][0] == '~') {
            const std::string words = expected[i].substr(1);
            // Free wording still has to be a proper log line, so the stamp is checked exactly and
            // the rest is searched for the given words.
            EXPECT_EQ(actual[i].compare(0, std::strlen(fixedStamp), fixedStamp), 0) << actual[i];
            EXPECT_NE(actual[i].find(words), std::string::npos) << "line " << i << " should name " << words;
        } else {
            EXPECT_EQ(actual[i], expected[i]) << "line " << i;
        }
    }
}

}  // namespace

// Adds to the common fixture what the tables here need: loading a whole set of lookup replies at
// once, and looking at just the log lines that one step has written.
class InstanceResolutionTest : public DeckcueTest {
protected:
    // The tables build their maps from standardReplies, so each row sets a reply for all four
    // standard names and a missing reply from one row does not linger into the next.
    void answer(const Replies& replies) {
        for (const auto& [name, reply] : replies) host.setReply("SD '" + name + "'", reply);
    }
    // The log file keeps growing through the rows of a table, so a test notes its line count first
    // and compares what came after. `mark` must be a count taken earlier from the same log, or the
    // start would lie past the end.
    Lines logLinesSince(std::size_t mark) const {
        const Lines all = logLines();
        return Lines(all.begin() + static_cast<long>(mark), all.end());
    }
};

// The rows follow the stages of a resolution: the composite document, its attribute, the number of
// children, their ids, the member documents, the lookups and finally the addresses. A stage that
// finds a fault ends the attempt, so the commands of a failing row also show how far it got. Each
// row has a script of its own.
TEST_F(InstanceResolutionTest, EachStepReportsItsFaultOrCommits) {
    struct Case {
        const char* reason;
        std::string documents;
        Replies replies;
        std::string name;
        // Complete lines with the stamp already in front, as logged() returns them. The address
        // table further down stores bare messages instead.
        Lines log;
        // The exact list, which may not be empty: its last entry tells the loop below whether the
        // row is a success.
        Commands commands;
    };
    // Both a missing reply and an empty one leave the device at 0 and so lead to this line. The
    // offset is then 0 as well, but that is a valid HyperDeck offset and gets no line of its own,
    // unlike the studio status.
    const std::string hyperdeckDevice0 = "Hyperdeck interface infodriver may not be device 0";
    // Faults up to the child ids send nothing but the error command. A missing member document
    // adds the invalid texts for its role and stops before any lookup. From the lookups on, all
    // four roles are asked first and then examined in order, and the first faulty role ends the
    // examination: with the studio at "7 0", the unanswered error flag lookup goes unmentioned.
    // The line naming the composite is logged before any check, so it opens the log of failing
    // rows too.
    const Case cases[] = {
        {"no composite document of that name", standardDocuments(), standardReplies, "nosuch",
         logged({"Composite instance name is nosuch", "Unknown composite instance name nosuch"}), {majorError}},
        {"\"composite\" is \"no\"", standardDocuments("no"), standardReplies, "studio1_rot",
         logged({"Composite instance name is studio1_rot", "Instance name studio1_rot is not a composite instance"}),
         {majorError}},
        {"no \"composite\" attribute", standardDocuments(nullptr), standardReplies, "studio1_rot",
         logged({"Composite instance name is studio1_rot", "Instance name studio1_rot is not a composite instance"}),
         {majorError}},
        {"\"composite\" with a trailing blank is not trimmed", standardDocuments("yes "), standardReplies,
         "studio1_rot",
         logged({"Composite instance name is studio1_rot", "Instance name studio1_rot is not a composite instance"}),
         {majorError}},
        {"\"YES\" in capitals counts as yes", standardDocuments("YES"), standardReplies, "studio1_rot",
         logged({"Composite instance name is studio1_rot"}), resolvesTo(standardResolved)},
        {"three children", standardDocuments("yes", {standardChildren[0], standardChildren[1], standardChildren[2]}),
         standardReplies, "studio1_rot",
         logged({"Composite instance name is studio1_rot", "Expected 4 individual instance elements, but found 3"}),
         {majorError}},
        {"no children", standardDocuments("yes", {}), standardReplies, "studio1_rot",
         logged({"Composite instance name is studio1_rot", "Expected 4 individual instance elements, but found 0"}),
         {majorError}},
        {"five children fail even though the first four are right",
         standardDocuments("yes", {standardChildren[0], standardChildren[1], standardChildren[2], standardChildren[3],
                                   {"Spare", "hyperdeck_1"}}),
         standardReplies, "studio1_rot",
         logged({"Composite instance name is studio1_rot", "Expected 4 individual instance elements, but found 5"}),
         {majorError}},
        {"ids compare with case: \"hyperdeck\" is no role, so RehTxStat is missing",
         standardDocuments("yes", {{"Hyperdeck", "hyperdeck_1"},
                                   {"hyperdeck", "studio1_txstat"},
                                   {"ErrorStat", "rot_error_flag"},
                                   {"ErrorMsg", "rot_error_msg"}}),
         standardReplies, "studio1_rot",
         logged({"Composite instance name is studio1_rot", "Element with id field 'RehTxStat' is missing"}),
         {majorError}},
        {"every missing id is listed, in role order whatever the document order",
         standardDocuments("yes", {{"errormsg", "rot_error_msg"},
                                   {"ERRORSTAT", "rot_error_flag"},
                                   {"rehtxstat", "studio1_txstat"},
                                   {"HyperDeck", "hyperdeck_1"}}),
         standardReplies, "studio1_rot",
         logged({"Composite instance name is studio1_rot", "Element with id field 'Hyperdeck' is missing",
                 "Element with id field 'RehTxStat' is missing", "Element with id field 'ErrorStat' is missing",
                 "Element with id field 'ErrorMsg' is missing"}),
         {majorError}},
        {"the order of the children does not matter",
         standardDocuments("yes", {standardChildren[3], standardChildren[1], standardChildren[0], standardChildren[2]}),
         standardReplies, "studio1_rot", logged({"Composite instance name is studio1_rot"}),
         resolvesTo(standardResolved)},
        {"member documents of the studio and the error message missing: no lookup at all",
         compositeDocument("studio1_rot", "yes", standardChildren) +
             memberDocuments(without(standardMembers, {"studio1_txstat", "rot_error_msg"})),
         standardReplies, "studio1_rot",
         logged({"Composite instance name is studio1_rot",
                 "Unable to find instance for Studio Tx status - provided instance name wasstudio1_txstat",
                 "Unable to find instance for error message output - provided instance name was rot_error_msg"}),
         join({invalidTexts("studio1_txstat", "RehTx"), invalidTexts("rot_error_msg", "ErrMsg"), {majorError}})},
        {"member document of the HyperDeck missing",
         compositeDocument("studio1_rot", "yes", standardChildren) +
             memberDocuments(without(standardMembers, {"hyperdeck_1"})),
         standardReplies, "studio1_rot",
         logged({"Composite instance name is studio1_rot",
                 "Unable to find instance for Hyperdeck properties - provided instance name was hyperdeck_1"}),
         join({invalidTexts("hyperdeck_1", "Hdk"), {majorError}})},
        {"HyperDeck lookup without reply: lookup and device lines, no offset check", standardDocuments(),
         with(standardReplies, "hyperdeck_1", std::nullopt), "studio1_rot",
         logged({"Composite instance name is studio1_rot", "Failed to find Hyperdeck device or offset from instance",
                 hyperdeckDevice0}),
         join({lookups(standardMembers), {majorError}})},
        {"an empty lookup reply is a reply: device 0 only", standardDocuments(),
         with(standardReplies, "hyperdeck_1", ""), "studio1_rot",
         logged({"Composite instance name is studio1_rot", hyperdeckDevice0}),
         join({lookups(standardMembers), {majorError}})},
        {"HyperDeck offset 0 is allowed and shown as 0", standardDocuments(), standardReplies, "studio1_rot",
         logged({"Composite instance name is studio1_rot"}), resolvesTo(standardResolved)},
        {"studio lookup without reply: all three studio lines", standardDocuments(),
         with(standardReplies, "studio1_txstat", std::nullopt), "studio1_rot",
         logged({"Composite instance name is studio1_rot", "Failed to find Studio Rehearse/Transmit device or offset",
                 "Studio Status infodriver may not be device 0", "Studio Status offset may not be 0"}),
         join({lookups(standardMembers), {majorError}})},
        {"studio at device 7 offset 0: the later roles are asked but not examined", standardDocuments(),
         with(with(standardReplies, "studio1_txstat", "7 0"), "rot_error_flag", std::nullopt), "studio1_rot",
         logged({"Composite instance name is studio1_rot", "Studio Status offset may not be 0"}),
         join({lookups(standardMembers), {majorError}})},
        {"error flag at device 0", standardDocuments(), with(standardReplies, "rot_error_flag", "0 1"), "studio1_rot",
         logged({"Composite instance name is studio1_rot", "Deckcue error flag infodriver may not be device 0"}),
         join({lookups(standardMembers), {majorError}})},
        {"error flag lookup without reply", standardDocuments(), with(standardReplies, "rot_error_flag", std::nullopt),
         "studio1_rot",
         logged({"Composite instance name is studio1_rot", "~error flag",
                 "Deckcue error flag infodriver may not be device 0", "Deckcue error flag offset may not be 0"}),
         join({lookups(standardMembers), {majorError}})},
        {"error message lookup without reply: the last two lines start with a newline, leaving the stamp alone",
         standardDocuments(), with(standardReplies, "rot_error_msg", std::nullopt), "studio1_rot",
         {std::string(fixedStamp) + "Composite instance name is studio1_rot", "~error message", fixedStamp,
          "Deckcue: Deckcue error message infodriver may not be device 0", fixedStamp,
          "Deckcue: Deckcue error message offset may not be 0"},
         join({lookups(standardMembers), {majorError}})},
        {"error message at offset 0", standardDocuments(), with(standardReplies, "rot_error_msg", "30 0"),
         "studio1_rot",
         logged({"Composite instance name is studio1_rot", "\nDeckcue: Deckcue error message offset may not be 0"}),
         join({lookups(standardMembers), {majorError}})},
        {"one instance for both error outputs",
         standardDocuments("yes", {standardChildren[0], standardChildren[1], standardChildren[2],
                                   {"ErrorMsg", "rot_error_flag"}}),
         standardReplies, "studio1_rot", logged({"Composite instance name is studio1_rot"}),
         resolvesTo({standardResolved.hyperdeck, standardResolved.studio, standardResolved.errorFlag,
                     standardResolved.errorFlag})},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        writeInstances(c.documents);
        answer(c.replies);
        create();
        clearCommands();
        // Taken after create, so that lines logged at creation do not count towards the row.
        const std::size_t mark = logLines().size();

        // The reply is empty for success and failure alike. The parent learns of a failure through
        // the error command, not through the reply.
        EXPECT_EQ(message(("instance=" + c.name).c_str()), "");
        EXPECT_EQ(commands(), c.commands);
        expectLogLines(logLinesSince(mark), c.log);

        // A failure registers nothing, so the HyperDeck's revertives stay
        // unheard; a success routes them at once.
        const bool resolved = c.commands.back() != majorError;
        clearCommands();
        // Device 12, slot 3 is the transport slot in each successful row, since these all place
        // the HyperDeck at device 12, offset 0. A new row with another address would need its own
        // slot here.
        revertive(12, 3, "play");
        EXPECT_EQ(commands(), resolved ? Commands{"TP 'text=play' '1' 'HD_Transport'"} : Commands{});

        clearCommands();
        destroy();
        // A success has to withdraw the HyperDeck and the studio device, in that order. The error
        // outputs are written to but never registered, so device 30 does not appear.
        EXPECT_EQ(commands(), resolved ? (Commands{"IU 12", "IU 20", "AS"}) : Commands{"AS"});
        host.expectAllRepliesHandedBack();
    }
}

// An instances file that is there but cannot be used says why on the
// debugger output, with the document's name, where the log has only its
// usual line. A 32-bit facility host runs out of memory on a very large file;
// a lowered size limit and the parser's memory running out stand for it.
namespace {
// Stands in for pugixml's allocator. A null result is how an allocation function reports failure,
// and the parser turns it into an out-of-memory status instead of throwing.
void* noMemory(std::size_t) { return nullptr; }
}  // namespace

// One script goes through both faults and then a good read. That works because a failed name is
// not kept: the same message is resolved afresh each time instead of being taken for a repetition.
TEST_F(InstanceResolutionTest, AnInstancesFileThatCannotBeUsedIsNamedOnTheDebuggerOutput) {
    writeStandardInstances();
    answerLookups(InstanceSetup());
    create();
    const std::string file = root_ / "facility/studio1/config/instances.xml";
    // The message quotes the size in bytes, so it is read from the file as written instead of
    // being a constant that would break whenever the fixture's document changes.
    const std::string size = std::to_string(root_.read("facility/studio1/config/instances.xml").size());
    const pugi::allocation_function allocate = pugi::get_memory_allocation_function();
    // pugixml sets both functions as a pair. The real deallocation function stays in place next to
    // noMemory, so blocks obtained before the switch are still released by the partner of the
    // function that made them.
    const pugi::deallocation_function deallocate = pugi::get_memory_deallocation_function();
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas in the table cannot capture anything. The
        // deallocation function is handed in as an argument for that reason.
        void (*start)(pugi::deallocation_function deallocate);
        std::string why;
    };
    const Case cases[] = {
        {"over the size limit", [](pugi::deallocation_function) { velk_config_set_size_limit(64); },
         file + " is too large (" + size + " bytes; the limit is 64)"},
        {"the parser out of memory",
         [](pugi::deallocation_function d) { pugi::set_memory_management_functions(&noMemory, d); },
         "out of memory parsing " + file + " (" + size + " bytes)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearCommands();
        const std::size_t mark = logLines().size();
        std::vector<std::string> said;
        // The sink also takes a plain function, so the vector travels through the second argument
        // and is cast back inside.
        winapi_set_debug_sink([](const char* text, void* to) { static_cast<std::vector<std::string>*>(to)->push_back(text); },
                              &said);
        // Switched on just before the message and off right after it, so that the fault covers
        // this one read and not the fixture's own work.
        c.start(deallocate);
        EXPECT_EQ(message("instance=studio1_rot"), "");
        // Everything is put back before the checks. The sink in particular must go, because it
        // holds the address of `said`, which ends with this pass of the loop.
        pugi::set_memory_management_functions(allocate, deallocate);
        velk_config_set_size_limit(velk_config_default_size_limit);
        winapi_set_debug_sink(nullptr, nullptr);

        // Exactly one text is expected, ending in a newline. It names the document as asked for,
        // "instances.studio1_rot", and then the reason with the file's path.
        EXPECT_EQ(said, (std::vector<std::string>{"velk_config: document \"instances.studio1_rot\" not read: " + c.why +
                                                  "\n"}));
        // In the log and on the host this looks just like an unknown composite name. The debugger
        // output is the one place that tells the two apart.
        expectLogLines(logLinesSince(mark), logged({"Composite instance name is studio1_rot",
                                                    "Unknown composite instance name studio1_rot"}));
        EXPECT_EQ(commands(), Commands{majorError});
    }
    clearCommands();
    message("instance=studio1_rot");
    EXPECT_EQ(commands(), resolvesTo(standardResolved)) << "the same file read again, with the means to";
}

// The first resolution uses HyperDeck device 15, so that the second one, on device 12 with offset
// 100, changes both the device and the slots. The studio moves from device 20 to 21, while the
// error outputs keep the addresses given at bring-up.
TEST_F(InstanceResolutionTest, SuccessWithdrawsEarlierDevicesAndShowsNewOnes) {
    InstanceSetup first;
    first.hyperdeckDevice = 15;
    bringUp(first);
    writeInstances(compositeDocument("studio1_rot", "yes", standardChildren) +
                   compositeDocument("studio2_rot", "yes",
                                     {{"Hyperdeck", "hyperdeck_2"},
                                      {"RehTxStat", "studio2_txstat"},
                                      {"ErrorStat", "rot_error_flag"},
                                      {"ErrorMsg", "rot_error_msg"}}) +
                   memberDocuments({"hyperdeck_1", "hyperdeck_2", "studio1_txstat", "studio2_txstat", "rot_error_flag",
                                    "rot_error_msg"}));
    host.setInstance("hyperdeck_2", 12, 100);
    host.setInstance("studio2_txstat", 21, 8);
    const Resolved second = {
        {"hyperdeck_2", 12, 100}, {"studio2_txstat", 21, 8}, {"rot_error_flag", 30, 1}, {"rot_error_msg", 30, 2}};
    const std::size_t mark = logLines().size();

    message("instance=studio2_rot");
    const Commands sent = commands();
    // The withdrawals stand after the lookups and before the first panel write: the old devices
    // are let go once the new addresses are known to be good, and before the new ones are
    // registered.
    EXPECT_EQ(sent, join({lookupsOf(second), {"IU 15", "IU 20"}, resolutionPanel(second), registration(second, "studio2_rot")}));
    // Guards the two indexed checks below. 4 lookups and 2 withdrawals take indexes 0 to 5 and the
    // HyperDeck's name is 6, so its device is at 7 and its offset at 8.
    ASSERT_GE(sent.size(), 10u);
    EXPECT_EQ(sent[7], "TP 'text=12' '1' 'Hdk_InfoID'");
    EXPECT_EQ(sent[8], "TP 'text=100' '1' 'Hdk_InfoOffset'");
    expectLogLines(logLinesSince(mark), logged({"Composite instance name is studio2_rot"}));

    // The earlier devices are unheard, the new ones in use.
    clearCommands();
    revertive(15, 3, "play");
    revertive(20, 7, "2");
    EXPECT_EQ(commands(), Commands{});
    // Offset 100 plus transport slot 3.
    revertive(12, 103, "play");
    EXPECT_EQ(commands(), Commands{"TP 'text=play' '1' 'HD_Transport'"});

    clearCommands();
    destroy();
    // Devices 15 and 20 were withdrawn during the second resolution, so they must not be withdrawn
    // again here.
    EXPECT_EQ(commands(), (Commands{"IU 12", "IU 21", "AS"}));
}

// The new composite fails at its first lookup, after a good resolution is already in use. The test
// shows that a failure changes nothing: not the name, not the registrations and not where reports
// go.
TEST_F(InstanceResolutionTest, FailureAfterSuccessKeepsEarlierResolution) {
    bringUp();
    writeInstances(compositeDocument("studio1_rot", "yes", standardChildren) +
                   compositeDocument("studio2_rot", "yes",
                                     {{"Hyperdeck", "hyperdeck_2"},
                                      {"RehTxStat", "studio1_txstat"},
                                      {"ErrorStat", "rot_error_flag"},
                                      {"ErrorMsg", "rot_error_msg"}}) +
                   memberDocuments({"hyperdeck_1", "hyperdeck_2", "studio1_txstat", "rot_error_flag", "rot_error_msg"}));
    host.setReply("SD 'hyperdeck_2'", std::nullopt);

    // The failed name never becomes instanceName, so each repetition is
    // resolved anew.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        clearCommands();
        const std::size_t mark = logLines().size();
        EXPECT_EQ(message("instance=studio2_rot"), "");
        // There is no "IU" and no panel write in this list, so the earlier devices stay registered
        // and the panel goes on showing them.
        EXPECT_EQ(commands(), join({lookups({"hyperdeck_2", "studio1_txstat", "rot_error_flag", "rot_error_msg"}),
                                    {majorError}}));
        expectLogLines(logLinesSince(mark),
                       logged({"Composite instance name is studio2_rot",
                               "Failed to find Hyperdeck device or offset from instance",
                               "Hyperdeck interface infodriver may not be device 0"}));
    }

    // instanceName still holds the earlier name: naming it again does nothing.
    clearCommands();
    const std::size_t mark = logLines().size();
    EXPECT_EQ(message("instance=studio1_rot"), "");
    EXPECT_EQ(commands(), Commands{});
    // Not even the line naming the composite is written, so the comparison with the current name
    // comes before the logging.
    EXPECT_EQ(logLines().size(), mark);

    // The earlier devices are still registered and in use, reports still go
    // to the earlier error outputs.
    hyperdeck(3, "play");
    EXPECT_EQ(commands(), Commands{"TP 'text=play' '1' 'HD_Transport'"});
    clearCommands();
    hyperdeck(1, "disconnected");
    const std::string failure = "HyperDeck comms failure. Status is disconnected";
    EXPECT_EQ(commands(), join({{"TP 'text=FAIL' '1' 'HD_Comms'", "TP 'statesheet=alarm_alarm' '1' 'HD_Comms'"},
                                statusReport(1, loggedLine(failure), loggedLine(failure))}));

    clearCommands();
    destroy();
    EXPECT_EQ(commands(), (Commands{"IU 12", "IU 20", "AS"}));
}

// The documents are valid and each lookup is answered, so the addresses alone decide. Every row is
// refused after the lookups and before any panel write or registration, and the same script must
// then accept the standard addresses under the same name.
TEST_F(InstanceResolutionTest, AddressesTheAutomaticCannotUseAreRefused) {
    struct Case {
        const char* reason;
        Replies replies;
        // Several entries occur only when one role has more than one fault. Faults of later roles
        // are not listed.
        std::vector<std::string> lines;  // after "Composite instance name is studio1_rot"
    };
    // The shared start of the message. The rows append the device and the slot as the host counts
    // them, offset included.
    const std::string flagOnHyperdeck = "Deckcue error flag output may not be a Hyperdeck slot";
    // The HyperDeck occupies its offset plus 1 to 17, its offset plus 50, and the fixed slot 4096.
    // The last usable slot is 65535, so offset 65486 fails because 65486 + 50 is 65536. Offset
    // 2147483645 plus 3 would be 2147483648, one more than a 32-bit int holds, so the limit has to
    // be tested without forming that sum. With offset 100 the last status slot is 117, while 4096
    // stays where it is.
    const Case cases[] = {
        {"negative HyperDeck device", with(standardReplies, "hyperdeck_1", "-12 0"),
         {"Hyperdeck interface infodriver may not be a negative device"}},
        {"negative HyperDeck offset", with(standardReplies, "hyperdeck_1", "12 -1"),
         {"Hyperdeck offset may not be negative"}},
        {"both negative: both lines of the one role", with(standardReplies, "hyperdeck_1", "-12 -1"),
         {"Hyperdeck interface infodriver may not be a negative device", "Hyperdeck offset may not be negative"}},
        {"negative studio device", with(standardReplies, "studio1_txstat", "-20 7"),
         {"Studio Status infodriver may not be a negative device"}},
        {"negative studio offset", with(standardReplies, "studio1_txstat", "20 -7"),
         {"Studio Status offset may not be negative"}},
        {"negative error flag device", with(standardReplies, "rot_error_flag", "-30 1"),
         {"Deckcue error flag infodriver may not be a negative device"}},
        {"negative error message offset", with(standardReplies, "rot_error_msg", "30 -2"),
         {"Deckcue error message offset may not be negative"}},
        {"negative HyperDeck and error message: the first faulty role only",
         with(with(standardReplies, "hyperdeck_1", "-12 0"), "rot_error_msg", "30 -2"),
         {"Hyperdeck interface infodriver may not be a negative device"}},
        {"the older checks come first: a studio offset 0 hides a negative HyperDeck",
         with(with(standardReplies, "hyperdeck_1", "-12 0"), "studio1_txstat", "20 0"),
         {"Studio Status offset may not be 0"}},
        {"HyperDeck offset whose clip-count slot would pass the last slot by one",
         with(standardReplies, "hyperdeck_1", "12 65486"),
         {"Hyperdeck offset 65486 puts its slots past the largest slot number"}},
        {"studio slot past the last slot an infodriver has: the host would refuse its registration",
         with(standardReplies, "studio1_txstat", "20 65536"),
         {"Studio Status offset 65536 is past the largest slot number"}},
        {"error message slot past the last slot", with(standardReplies, "rot_error_msg", "30 100000"),
         {"Deckcue error message offset 100000 is past the largest slot number"}},
        {"HyperDeck offset whose transport slot would wrap round to a negative one",
         with(standardReplies, "hyperdeck_1", "12 2147483645"),
         {"Hyperdeck offset 2147483645 puts its slots past the largest slot number"}},
        {"error flag on the studio-status slot: code 2 would read as on air",
         with(standardReplies, "rot_error_flag", "20 7"),
         {"Deckcue error flag output may not be the Studio Status slot (device 20, slot 7)"}},
        {"error message on the studio-status slot", with(standardReplies, "rot_error_msg", "20 7"),
         {"Deckcue error message output may not be the Studio Status slot (device 20, slot 7)"}},
        {"error flag on the first status slot", with(standardReplies, "rot_error_flag", "12 1"),
         {flagOnHyperdeck + " (device 12, slot 1)"}},
        {"error flag on the last status slot", with(standardReplies, "rot_error_flag", "12 17"),
         {flagOnHyperdeck + " (device 12, slot 17)"}},
        {"error flag on the clip-count slot", with(standardReplies, "rot_error_flag", "12 50"),
         {flagOnHyperdeck + " (device 12, slot 50)"}},
        {"error flag on the watchdog slot", with(standardReplies, "rot_error_flag", "12 4096"),
         {flagOnHyperdeck + " (device 12, slot 4096)"}},
        {"the slot map moves with the offset",
         with(with(standardReplies, "hyperdeck_1", "12 100"), "rot_error_flag", "12 117"),
         {flagOnHyperdeck + " (device 12, slot 117)"}},
        {"the watchdog slot does not move with the offset",
         with(with(standardReplies, "hyperdeck_1", "12 100"), "rot_error_flag", "12 4096"),
         {flagOnHyperdeck + " (device 12, slot 4096)"}},
        {"error message on the transport slot", with(standardReplies, "rot_error_msg", "12 3"),
         {"Deckcue error message output may not be a Hyperdeck slot (device 12, slot 3)"}},
        {"both outputs on one HyperDeck slot: the error flag's line only",
         with(with(standardReplies, "rot_error_flag", "12 3"), "rot_error_msg", "12 3"),
         {flagOnHyperdeck + " (device 12, slot 3)"}},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        writeInstances(standardDocuments());
        answer(c.replies);
        create();
        clearCommands();
        const std::size_t mark = logLines().size();

        EXPECT_EQ(message("instance=studio1_rot"), "");
        // The same for each row: a refused address does not mark the panel with invalid texts, as
        // a missing member document does.
        EXPECT_EQ(commands(), join({lookups(standardMembers), {majorError}}));
        std::vector<std::string> messages = {"Composite instance name is studio1_rot"};
        messages.insert(messages.end(), c.lines.begin(), c.lines.end());
        expectLogLines(logLinesSince(mark), logged(messages));

        // Nothing was registered, so nothing is heard ...
        clearCommands();
        revertive(12, 3, "play");
        EXPECT_EQ(commands(), Commands{});
        // ... and the name was not taken: once the addresses are right the
        // same name resolves.
        answer(standardReplies);
        EXPECT_EQ(message("instance=studio1_rot"), "");
        // The recorder was found empty just before, so this list holds the second attempt alone.
        // It is a complete first resolution, without withdrawals, because the refused one left
        // nothing registered.
        EXPECT_EQ(commands(), resolvesTo(standardResolved));

        clearCommands();
        destroy();
        // These withdrawals belong to the second, successful attempt.
        EXPECT_EQ(commands(), (Commands{"IU 12", "IU 20", "AS"}));
        host.expectAllRepliesHandedBack();
    }
}

// The counterpart of the refusals: addresses one step inside each limit must resolve without a
// warning, so that the checks cannot grow stricter unnoticed.
TEST_F(InstanceResolutionTest, AddressesAtTheEdgeOfTheRefusalsAreUsed) {
    struct Case {
        const char* reason;
        Replies replies;
        Resolved resolved;
    };
    // The roles a row leaves alone, named here so that each row spells out just the address it
    // moves.
    const Member studio = standardResolved.studio;
    const Member flag = standardResolved.errorFlag;
    const Member msg = standardResolved.errorMessage;
    // Offset 65485 puts the clip-count slot at exactly 65535. Slots 18 and 49 are the neighbours
    // of 17 and 50, and 51 and 4095 those of 50 and 4096. With offset 100 the HyperDeck's slots
    // are 101 to 117, 150 and 4096, which leaves 100 and 50 free. The studio check needs device
    // and slot to match together, so "20 8" and "21 7" both pass. The two error outputs may share
    // a slot.
    const Case cases[] = {
        {"the largest HyperDeck offset: the clip-count slot is the last slot",
         with(standardReplies, "hyperdeck_1", "12 65485"),
         {Member{"hyperdeck_1", 12, 65485}, studio, flag, msg}},
        {"an error output on the last slot", with(standardReplies, "rot_error_msg", "30 65535"),
         {standardResolved.hyperdeck, studio, flag, {"rot_error_msg", 30, 65535}}},
        {"error outputs on the HyperDeck's device just outside its slot map",
         with(with(standardReplies, "rot_error_flag", "12 18"), "rot_error_msg", "12 49"),
         {standardResolved.hyperdeck, studio, {"rot_error_flag", 12, 18}, {"rot_error_msg", 12, 49}}},
        {"either side of the clip-count and watchdog slots",
         with(with(standardReplies, "rot_error_flag", "12 51"), "rot_error_msg", "12 4095"),
         {standardResolved.hyperdeck, studio, {"rot_error_flag", 12, 51}, {"rot_error_msg", 12, 4095}}},
        {"the base offset itself and slot 50 of an offset HyperDeck are not read",
         with(with(with(standardReplies, "hyperdeck_1", "12 100"), "rot_error_flag", "12 100"), "rot_error_msg",
              "12 50"),
         {Member{"hyperdeck_1", 12, 100}, studio, {"rot_error_flag", 12, 100}, {"rot_error_msg", 12, 50}}},
        {"an error output on the studio's device at another slot, and on the studio's slot of another device",
         with(with(standardReplies, "rot_error_flag", "20 8"), "rot_error_msg", "21 7"),
         {standardResolved.hyperdeck, studio, {"rot_error_flag", 20, 8}, {"rot_error_msg", 21, 7}}},
        {"both error outputs on one slot", with(standardReplies, "rot_error_msg", "30 1"),
         {standardResolved.hyperdeck, studio, flag, {"rot_error_msg", 30, 1}}},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        writeInstances(standardDocuments());
        answer(c.replies);
        create();
        clearCommands();
        const std::size_t mark = logLines().size();

        EXPECT_EQ(message("instance=studio1_rot"), "");
        EXPECT_EQ(commands(), resolvesTo(c.resolved));
        // Just the line naming the composite: an address at the limit is accepted without any
        // remark.
        expectLogLines(logLinesSince(mark), logged({"Composite instance name is studio1_rot"}));

        const Member& hd = c.resolved.hyperdeck;
        clearCommands();
        // The transport slot is worked out from the row's own offset, so for 65485 the value
        // arrives on slot 65488.
        revertive(hd.device, hd.offset + 3, "play");
        EXPECT_EQ(commands(), Commands{"TP 'text=play' '1' 'HD_Transport'"});
        // A slot far below the offset: the difference does not fit in an int.
        clearCommands();
        // With offset 100 the relative slot would be 100 below the smallest int. In rows with
        // offset 0 the difference still fits and is simply negative. Both must be ignored and not
        // wrap round into the slot map.
        revertive(hd.device, std::numeric_limits<int>::min(), "play");
        EXPECT_EQ(commands(), Commands{});

        destroy();
        host.expectAllRepliesHandedBack();
    }
}
