// A scenario as read from its file: runs of timed steps. Plain values; the
// parser (scenario_parser.h) makes them and the session executor
// (panelhost/session/session_executor.h) carries them out.
#ifndef PANELHOST_SCENARIO_SCENARIO_H
#define PANELHOST_SCENARIO_SCENARIO_H

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "panelhost/facility/fault_table.h"
#include "panelhost/scenario/text_matcher.h"

namespace panelhost::scenario {

// A member of a composite instance, by the id of its role in the
// instances document: "@recorder" (Hyperdeck), "@studio" (RehTxStat),
// "@error-flag" (ErrorStat), "@error-message" (ErrorMsg).
enum class MemberRole { none, recorder, studio, errorFlag, errorMessage };

// "@recorder", ...; "" for none.
inline const char* roleWord(MemberRole role) {
    switch (role) {
        case MemberRole::none: return "";
        case MemberRole::recorder: return "@recorder";
        case MemberRole::studio: return "@studio";
        case MemberRole::errorFlag: return "@error-flag";
        case MemberRole::errorMessage: return "@error-message";
    }
    return "";
}

// A slot named by device and slot, by an ordinary instance of the
// facility's instances document (its device, its offset plus `plus`), or by
// the role of such an instance in the composite the steps act on.
struct SlotRef {
    std::string instance;  // empty when device and slot, or a role, are given
    MemberRole role = MemberRole::none;
    int32_t device = 0;
    int32_t slot = 0;
    int32_t plus = 0;
};

// A fault or an operator's action: a row of the fault table
// (panelhost/facility/fault_table.h) and its values.
using Fault = FaultCall;

struct Action {
    enum class Kind {
        load,     // text: the panel path handed to the plug-in's export ("" by default)
        start,    // what a facility's host does at start: every composite's automatic, each given its instance
        destroy,  // destroy the automatic
        message,  // text: a parent message ("instance NAME" is message "instance=NAME")
        press,    // word: the button's event, text: its text
        studio,   // text: the studio status as published (normally 0 to 3)
        fault,    // fault
        publish,  // slot, text: a value put into a slot by a source outside the facility
        mark,     // later list expectations look only at what follows
        say,      // text: narration
        show,     // word: "panel", "log" (number: lines), "recorder" or "slot" (slot)
        use,      // word: the composite instance whose automatic the steps that follow act on
    };
    Kind kind = Kind::mark;
    std::string word;
    std::string text;
    int32_t number = 0;
    SlotRef slot;
    Fault fault;
};

// What `expect recorder FIELD` reads: one slot of the recorder's slot map
// (include/deckcue/hyperdeck_slot_map.h), as the automatic sees it.
enum class RecorderField {
    connection,      // connectionSlot
    transport,       // transportSlot
    speed,           // speedSlot
    fileFormat,      // fileFormatSlot
    activeDisk,      // activeDiskSlot
    disk1Media,      // disk1MediaSlot
    disk2Media,      // disk2MediaSlot
    disk1Remaining,  // disk1RemainingSlot
    disk2Remaining,  // disk2RemainingSlot
    clips,           // clipCountSlot
};

// The field as a scenario writes it ("disk 1 media").
inline const char* recorderFieldWords(RecorderField field) {
    switch (field) {
        case RecorderField::connection: return "connection";
        case RecorderField::transport: return "transport";
        case RecorderField::speed: return "speed";
        case RecorderField::fileFormat: return "file-format";
        case RecorderField::activeDisk: return "active-disk";
        case RecorderField::disk1Media: return "disk 1 media";
        case RecorderField::disk2Media: return "disk 2 media";
        case RecorderField::disk1Remaining: return "disk 1 remaining";
        case RecorderField::disk2Remaining: return "disk 2 remaining";
        case RecorderField::clips: return "clips";
    }
    return "?";
}

struct Expectation {
    enum class Subject {
        slot,        // slot
        panel,       // panel, control, property
        reply,       // the reply to the last parent message
        recorder,    // recorderField: a slot of the recorder the steps act on
        log,         // lines of the automatic's log file
        sent,        // command texts the automatic sent (mode 0)
        state,       // states the automatic reported (CS)
        hostError,   // errors and warnings the host reported about the automatic
        noHostErrors,// none at all since the run began
        timer,       // number: timer id; running
    };
    // For the list subjects (log, sent, state, hostError): which items count.
    enum class Quantity {
        any,      // at least one item since the last mark matches (none, with `negated`)
        last,     // the last item matches
        count,    // exactly `count` items since the last mark match
    };
    Subject subject = Subject::slot;
    bool negated = false;
    Quantity quantity = Quantity::any;
    int32_t count = 0;
    std::optional<TextMatcher> matcher;  // always set but for list subjects, where "any item" is the default
    SlotRef slot;
    std::string panel = "1";
    std::string control;
    std::string property;
    RecorderField recorderField = RecorderField::connection;
    int32_t timer = 0;
    bool running = true;
    // "within DURATION": holds at some moment from now to now + this.
    std::optional<int64_t> withinMs;
};

struct Step {
    int line = 0;           // 1-based line in the file
    std::string file;       // the included file it comes from; "" for the scenario's own
    // When it happens, from the start of the run, as though every
    // expectation with "within" before it held at once. The run's time moves
    // on past that by as long as those waited, until the next "at" line
    // (fromStart), whose time stands as written.
    int64_t atMs = 0;
    bool fromStart = false;
    std::string source;     // the line as written, without its comment
    std::variant<std::monostate, Action, Expectation> what;  // monostate: a pure time step
};

// Calendar local time at 0 ms of a run.
struct CalendarStart {
    int year = 2024, month = 3, day = 5, hour = 9, minute = 0, second = 0, millisecond = 0;
};

struct FacilityFile {
    int line = 0;
    std::string destination;  // relative to the facility folder
    std::string source;       // absolute, or relative to the current folder
};

struct Run {
    int line = 0;             // line of its "run" statement, 0 for the one before any
    std::string file;         // the included file of that line; "" for the scenario's own
    std::string title;
    std::string facility;     // "" for the default; absolute, or relative to the current folder
    std::vector<FacilityFile> files;
    std::optional<CalendarStart> calendar;
    std::vector<Step> steps;
};

struct Scenario {
    std::string path;  // as given, for messages
    std::vector<Run> runs;
};

// The file a step or run line was written in, for messages.
inline const std::string& fileOf(const Scenario& scenario, const std::string& file) {
    return file.empty() ? scenario.path : file;
}

}  // namespace panelhost::scenario

#endif
