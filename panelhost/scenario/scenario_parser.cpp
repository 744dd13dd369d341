/*
 * Turns scenario text into runs of timed steps, and parses single commands for a prompt with the
 * same step grammar. The free functions take words off a LineReader and throw ScenarioSyntaxError
 * with a message but no position. Parser::text catches that error line by line, adds the file and
 * line, and reads on, so one ScenarioFileError can list several problems. An include line calls
 * Parser::text again with a new Source, so the included lines share the current run, its clocks
 * and the problem list. Parser::finish must come after the text: it settles the run built before
 * any "run" line and throws if a problem was noted.
 */
#include "panelhost/scenario/scenario_parser.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "panelhost/core/bounded_file.h"
#include "panelhost/scenario/duration_text.h"

namespace panelhost::scenario {

namespace {

using Syntax = ScenarioSyntaxError;

// A line of 0 or less means the problem concerns the file as a whole: "a.txt: message" instead of
// "a.txt:12: message".
std::string located(const std::string& path, int line, const std::string& message) {
    if (line <= 0) return path + ": " + message;
    return path + ":" + std::to_string(line) + ": " + message;
}

// Checks only that the word is a number, not its range; callers that need limits, such as the log
// line count or the disk number, test the result themselves.
int32_t numberWord(LineReader& reader, const char* what) {
    const std::string text = reader.word(what);
    const std::optional<int32_t> number = wholeNumber(text);
    if (!number) throw Syntax(std::string(what) + " must be a whole number, not \"" + text + "\"");
    return *number;
}

// The result is in milliseconds. `what` lands after "is no" in the message, so it has to be a bare
// noun such as "time" or "delay", without "the".
int64_t durationWord(LineReader& reader, const char* what) {
    const std::string text = reader.word(what);
    const std::optional<int64_t> ms = parseDuration(text);
    if (!ms) {
        throw Syntax("\"" + text + "\" is no " + what +
                     " (write a number and a unit: 500ms, 2s, 1.5s, 1m30s, 2h)");
    }
    return *ms;
}

// The 64-bit counterpart of numberWord, for the number in below, above, at least and at most.
int64_t integerWord(LineReader& reader, const char* what) {
    const std::string text = reader.word(what);
    const std::optional<int64_t> number = integerValue(text);
    if (!number) throw Syntax(std::string(what) + " must be a whole number, not \"" + text + "\"");
    return *number;
}

// Message text only; it has to be kept in step by hand with optionalMatcher, which does the
// accepting, and with isComparisonWord.
const char* const comparisons = "is, contains, starts, ends, empty, below, above, at least or at most";

// Whether a word begins a comparison.
bool isComparisonWord(const std::string& word) {
    // "at" covers both "at least" and "at most", because the caller peeks at one word only. A
    // comparison missing here would make expectation() read it as a panel property's name.
    static const char* const words[] = {"is", "contains", "starts", "ends", "empty", "below", "above", "at"};
    for (const char* known : words) {
        if (word == known) return true;
    }
    return false;
}

// "empty", one of is/contains/starts/ends followed by the text (the rest of
// the line), or, where one value is compared (`numeric`), one of below,
// above, at least and at most followed by a whole number.
std::optional<TextMatcher> optionalMatcher(LineReader& reader, bool numeric) {
    // Nothing left is not an error at this point: matcher() turns it into one, while the list
    // subjects allow a line without a comparison.
    if (reader.atEnd()) return std::nullopt;
    if (reader.accept("empty")) {
        reader.expectEnd();
        // "empty" becomes `is` with an empty text, so whatever evaluates a matcher needs no
        // separate kind for it.
        return TextMatcher{TextMatcher::Kind::is, "", 0};
    }
    static const TextMatcher::Kind kinds[] = {TextMatcher::Kind::is, TextMatcher::Kind::contains,
                                              TextMatcher::Kind::starts, TextMatcher::Kind::ends};
    for (const TextMatcher::Kind kind : kinds) {
        if (reader.accept(keywordOf(kind))) {
            return TextMatcher{kind, reader.rest("the text to compare with (quote it to compare with \"\")"), 0};
        }
    }
    // The kind is settled before `numeric` is tested, so that the refusal below can name the
    // comparison that was written.
    TextMatcher byNumber;
    if (reader.accept("below")) {
        byNumber.kind = TextMatcher::Kind::below;
    } else if (reader.accept("above")) {
        byNumber.kind = TextMatcher::Kind::above;
    } else if (reader.accept("at")) {
        if (reader.accept("least")) {
            byNumber.kind = TextMatcher::Kind::atLeast;
        } else if (reader.accept("most")) {
            byNumber.kind = TextMatcher::Kind::atMost;
        } else {
            throw Syntax("\"at\" compares as \"at least N\" or \"at most N\"");
        }
    } else {
        throw Syntax(std::string("expected ") + comparisons + ", not \"" + reader.peek() + "\"");
    }
    // Refused before the number is read, so "expect log below x" is told that a list cannot be
    // compared this way and not that x is no number.
    if (!numeric) {
        throw Syntax(std::string(keywordOf(byNumber.kind)) +
                     " compares one value (slot, panel, reply, recorder), not the items of a list");
    }
    byNumber.number = integerWord(reader, "the number to compare with");
    reader.expectEnd();
    return byNumber;
}

// For subjects with a single value, where a comparison is compulsory and may be numeric.
TextMatcher matcher(LineReader& reader) {
    std::optional<TextMatcher> found = optionalMatcher(reader, true);
    if (!found) throw Syntax(std::string("missing the comparison (") + comparisons + ")");
    return *found;
}

// DEVICE SLOT, INSTANCE or INSTANCE+N.
SlotRef slotRef(LineReader& reader) {
    // The first word decides the form: "3 7" starts with a number, so a second word is read and
    // gives device 3, slot 7. Any other first word is the whole reference.
    const std::string first = reader.word("the slot (DEVICE SLOT, or an instance name)");
    SlotRef ref;
    if (const std::optional<int32_t> device = wholeNumber(first)) {
        ref.device = *device;
        ref.slot = numberWord(reader, "the slot number");
        return ref;
    }
    // Without a plus, find gives npos and substr keeps the whole word. "desk+2" splits into "desk"
    // and "2"; "+2" leaves an empty name and is refused.
    const size_t plus = first.find('+');
    ref.instance = first.substr(0, plus);
    if (ref.instance.empty()) throw Syntax("\"" + first + "\" is no slot (DEVICE SLOT, INSTANCE or INSTANCE+N)");
    // A leading @ names a role instead of an instance. The name is cleared once the role is found,
    // so a finished SlotRef has either an instance or a role, never both; an offset may follow
    // either, as in "@recorder+4".
    if (ref.instance[0] == '@') {
        for (const MemberRole role : {MemberRole::recorder, MemberRole::studio, MemberRole::errorFlag, MemberRole::errorMessage}) {
            if (ref.instance == roleWord(role)) ref.role = role;
        }
        if (ref.role == MemberRole::none) {
            throw Syntax("unknown role \"" + ref.instance +
                         "\" (known: @recorder, @studio, @error-flag, @error-message)");
        }
        ref.instance.clear();
    }
    if (plus != std::string::npos) {
        const std::string offset = first.substr(plus + 1);
        const std::optional<int32_t> number = wholeNumber(offset);
        // The sign is tested on the text rather than on the value, so "desk+-0" is refused as
        // well, although its number is not below 0.
        if (!number || offset[0] == '-' || offset[0] == '+') {
            throw Syntax("\"" + first + "\": the number after + must be a whole number 0 or more");
        }
        ref.plus = *number;
    }
    return ref;
}

// A missing word means on, so a switch can be written without its argument. Words after on or off
// are left for the caller's end-of-line check.
bool onOff(LineReader& reader) {
    if (reader.atEnd()) return true;
    if (reader.accept("on")) return true;
    if (reader.accept("off")) return false;
    throw Syntax("expected on or off, not \"" + reader.peek() + "\"");
}

// Guarantees 1 or 2, which is what lets recorderField treat every number other than 1 as disk 2.
int32_t diskNumber(LineReader& reader) {
    const int32_t disk = numberWord(reader, "the disk number");
    if (disk != 1 && disk != 2) throw Syntax("the recorder has disks 1 and 2, not " + std::to_string(disk));
    return disk;
}

// "TEXT", "TIME": the argument as a help line names it, in lower case.
std::string argumentName(const FaultArgument& argument) {
    std::string name = argument.label;
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a plain char above 127 can be.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

// Fills one member of FaultValue according to the argument's kind: `text` for a choice or a free
// text, `number` for the rest. The unit of `number` depends on the kind too: seconds for
// Kind::seconds, milliseconds for Kind::duration.
FaultValue faultValue(LineReader& reader, const FaultSpec& spec, const FaultArgument& argument) {
    using Kind = FaultArgument::Kind;
    FaultValue value;
    switch (argument.kind) {
        case Kind::disk:
            value.number = diskNumber(reader);
            break;
        case Kind::choice: {
            std::string choices;
            for (size_t i = 0; i < argument.choices.size(); ++i) {
                // Joins the choices as prose: three of them give "a, b or c". The test for the
                // first comes before the test for the last, so a single choice gets no " or ".
                choices += (i == 0 ? "" : i + 1 == argument.choices.size() ? " or " : ", ") + argument.choices[i];
            }
            value.text = reader.word(("the " + argumentName(argument) + " (" + choices + ")").c_str());
            if (std::find(argument.choices.begin(), argument.choices.end(), value.text) == argument.choices.end()) {
                // `otherwise` is an extra hint, shown only when it has text. Its first character
                // is read without a null test, so a FaultArgument without a hint must hold "" and
                // not a null pointer.
                throw Syntax("fault " + spec.name + " takes " + choices + ", not \"" + value.text + "\"" +
                             (*argument.otherwise != 0 ? std::string(" (") + argument.otherwise + ")" : std::string()));
            }
            break;
        }
        case Kind::onOff:
            value.number = onOff(reader) ? 1 : 0;
            break;
        case Kind::text:
            // Takes everything left on the line, so a text argument can only be the last one in a
            // fault's specification.
            value.text = reader.rest(("the " + argumentName(argument) + " (quote it for \"\")").c_str());
            break;
        case Kind::seconds: {
            const std::string amount = reader.word("the remaining record time (seconds, or a duration such as 11m)");
            // A bare number is tried first and counts as seconds: "90" gives 90. Otherwise a
            // duration has to come out in whole seconds: "11m" is 660000 ms and gives 660, while
            // "1.5s" is 1500 ms, leaves a remainder of 500 and is refused.
            if (const std::optional<int32_t> seconds = wholeNumber(amount); seconds && *seconds >= 0) {
                value.number = *seconds;
            } else if (const std::optional<int64_t> ms = parseDuration(amount); ms && *ms % 1000 == 0) {
                value.number = *ms / 1000;
            } else {
                throw Syntax("\"" + amount + "\" is no remaining time (whole seconds, or a duration such as 11m)");
            }
            break;
        }
        case Kind::duration:
            value.number = durationWord(reader, "delay");
            break;
        case Kind::number:
            value.number = numberWord(reader, ("the " + argumentName(argument)).c_str());
            break;
    }
    return value;
}

// The values come out in the order of spec->arguments, so values[i] belongs to arguments[i]. The
// Fault keeps the pointer that findFault returned, so the specification has to outlive it.
Fault fault(LineReader& reader) {
    const std::string name = reader.word("the fault (say \"help\" in panelhost run for the list)");
    const FaultSpec* spec = findFault(name);
    if (spec == nullptr) throw Syntax("unknown fault \"" + name + "\" (known: " + faultNames() + ")");
    Fault f;
    f.spec = spec;
    for (const FaultArgument& argument : spec->arguments) f.values.push_back(faultValue(reader, *spec, argument));
    reader.expectEnd();
    return f;
}

// Checks the end of the line itself, because action() returns this result directly and skips its
// own check.
Action show(LineReader& reader) {
    Action action;
    action.kind = Action::Kind::show;
    action.word = reader.word("what to show (panel, log, recorder or slot)");
    if (action.word == "log") {
        // The number of lines when none is given: "show log" asks for 10, "show log 25" for 25,
        // and "show log 0" is refused.
        action.number = 10;
        if (!reader.atEnd()) {
            action.number = numberWord(reader, "the number of log lines");
            if (action.number < 1) throw Syntax("show log needs a number of lines of 1 or more");
        }
    } else if (action.word == "slot") {
        action.slot = slotRef(reader);
    } else if (action.word != "panel" && action.word != "recorder") {
        throw Syntax("show panel, show log [N], show recorder or show slot SLOT, not show " + action.word);
    }
    reader.expectEnd();
    return action;
}

// Returns nullopt for a keyword that is no action and leaves the reader untouched, so that body()
// can choose the message. A malformed action throws instead.
std::optional<Action> action(const std::string& keyword, LineReader& reader) {
    Action a;
    if (keyword == "load") {
        a.kind = Action::Kind::load;
        // Passing nullptr in place of a description marks text that may be left out; the result is
        // then empty, as setUp() relies on when it tests a run's title.
        a.text = reader.rest(nullptr);
    } else if (keyword == "start") {
        a.kind = Action::Kind::start;
    } else if (keyword == "destroy") {
        a.kind = Action::Kind::destroy;
    } else if (keyword == "instance") {
        a.kind = Action::Kind::message;
        // Shorthand: "instance desk" yields the same action as "message instance=desk".
        a.text = "instance=" + reader.rest("the composite instance name");
    } else if (keyword == "message") {
        a.kind = Action::Kind::message;
        a.text = reader.rest("the message text (quote it to send \"\")");
    } else if (keyword == "press") {
        a.kind = Action::Kind::press;
        a.word = reader.word("the button's event");
        a.text = reader.rest(nullptr);
    } else if (keyword == "studio") {
        a.kind = Action::Kind::studio;
        a.text = reader.rest("the studio status (0 to 3)");
    } else if (keyword == "fault") {
        a.kind = Action::Kind::fault;
        a.fault = fault(reader);
    } else if (keyword == "publish") {
        a.kind = Action::Kind::publish;
        a.slot = slotRef(reader);
        // slotRef takes one or two words and the value is whatever remains: "publish 3 7 on air"
        // and "publish desk+2 on air" both publish "on air".
        a.text = reader.rest("the value (quote it to publish \"\")");
    } else if (keyword == "mark") {
        a.kind = Action::Kind::mark;
    } else if (keyword == "say") {
        a.kind = Action::Kind::say;
        a.text = reader.rest(nullptr);
    } else if (keyword == "show") {
        return show(reader);
    } else if (keyword == "use") {
        a.kind = Action::Kind::use;
        a.word = reader.word("the composite instance whose automatic the steps act on");
    } else {
        return std::nullopt;
    }
    // One check for all the branches above that fall through to here, so that stray words after,
    // say, "start" or "mark" are an error and not silently dropped.
    reader.expectEnd();
    return a;
}

// The returned subject counts only when `known` is true. For any other word, "slot" included, the
// result is a filler and expectation() goes on to the single-value subjects.
Expectation::Subject listSubject(const std::string& word, bool& known) {
    known = true;
    if (word == "log") return Expectation::Subject::log;
    if (word == "sent") return Expectation::Subject::sent;
    if (word == "state") return Expectation::Subject::state;
    if (word == "host-error") return Expectation::Subject::hostError;
    known = false;
    return Expectation::Subject::slot;
}

// connection, transport, speed, file-format, active-disk, clips, or disk 1|2
// media|remaining.
RecorderField recorderField(LineReader& reader) {
    const char* const known =
        "connection, transport, speed, file-format, active-disk, disk 1 media, disk 2 media, disk 1 remaining, "
        "disk 2 remaining or clips";
    const std::string word = reader.word("the recorder's field");
    if (word == "connection") return RecorderField::connection;
    if (word == "transport") return RecorderField::transport;
    if (word == "speed") return RecorderField::speed;
    if (word == "file-format") return RecorderField::fileFormat;
    if (word == "active-disk") return RecorderField::activeDisk;
    if (word == "clips") return RecorderField::clips;
    if (word != "disk") throw Syntax("unknown field \"" + word + "\" of the recorder (known: " + known + ")");
    // From here on disk is 1 or 2, so the choices below need no third case.
    const int32_t disk = diskNumber(reader);
    const std::string what = reader.word("media or remaining");
    if (what == "media") return disk == 1 ? RecorderField::disk1Media : RecorderField::disk2Media;
    if (what == "remaining") return disk == 1 ? RecorderField::disk1Remaining : RecorderField::disk2Remaining;
    throw Syntax("a disk has media or remaining, not \"" + what + "\"");
}

Expectation expectation(LineReader& reader) {
    // The window has to come off the end before anything else is read, because a text comparison
    // swallows the rest of the line. In "expect slot desk is on within 2s" the text compared is
    // "on" and withinMs is 2000.
    Expectation e;
    // "within DURATION" is the line's last two words; in a compared text
    // that ends so, quoting keeps them.
    if (const std::optional<std::string> window =
            reader.takeTrailing("within", [](const std::string& word) { return parseDuration(word).has_value(); })) {
        e.withinMs = parseDuration(*window);
    }
    // Returns before "not" and "last" are looked at, so neither combines with this form. A window
    // taken above stays on the expectation.
    if (reader.accept("no")) {
        if (!reader.accept("host") || !reader.accept("errors")) {
            throw Syntax("\"expect no\" is only \"expect no host errors\"; use \"expect not ...\" otherwise");
        }
        reader.expectEnd();
        e.subject = Expectation::Subject::noHostErrors;
        return e;
    }
    // The order is fixed: "not", then "last", then the subject, as in "expect not last log
    // contains x".
    e.negated = reader.accept("not");
    // "expect last log ..." reads best; "expect log last ..." means the same.
    const bool lastFirst = reader.accept("last");
    const std::string subject = reader.word(
        "what to expect (slot, panel, reply, recorder, log, sent, state, host-error, timer, no host errors)");
    bool isList = false;
    const Expectation::Subject list = listSubject(subject, isList);
    if (isList) {
        e.subject = list;
        // When "last" stood before the subject, a second one is not accepted here; it reaches
        // optionalMatcher, which refuses it as no comparison.
        if (lastFirst || reader.accept("last")) {
            e.quantity = Expectation::Quantity::last;
        } else if (reader.accept("count")) {
            e.quantity = Expectation::Quantity::count;
            e.count = numberWord(reader, "the count");
            // Zero is a valid count, so "expect log count 0 contains x" parses; "not" is refused
            // here because the number already says what is expected.
            if (e.count < 0) throw Syntax("a count is 0 or more");
            if (e.negated) throw Syntax("\"not\" and \"count\" do not go together; write the count you expect");
        }
        // No end-of-line check follows, because optionalMatcher either finds the line at its end
        // or reads it to the end. Without "last" the comparison may be missing, so "expect sent"
        // is complete by itself.
        e.matcher = optionalMatcher(reader, false);
        if (e.quantity == Expectation::Quantity::last && !e.matcher) {
            throw Syntax("\"last\" needs a comparison (is, contains, starts, ends or empty)");
        }
        return e;
    }
    if (lastFirst) throw Syntax("\"last\" goes with log, sent, state or host-error, not with " + subject);
    if (subject == "slot") {
        e.subject = Expectation::Subject::slot;
        e.slot = slotRef(reader);
        e.matcher = matcher(reader);
    } else if (subject == "panel") {
        // CONTROL PROPERTY COMPARISON on panel "1", or PANEL CONTROL PROPERTY
        // COMPARISON: with three words before the comparison, the first
        // names the panel. (A property named like a comparison word, such as
        // "is", reads as the first form.)
        e.subject = Expectation::Subject::panel;
        // In "expect panel lamp text is On" the third word is a comparison, so lamp is the control
        // and text its property. In "expect panel 2 lamp text is On" the third word is "lamp", so
        // 2 names the panel. A line that ends after two words takes the first form, and matcher()
        // then reports the missing comparison.
        const std::string first = reader.word("the panel control");
        const std::string second = reader.word("the control's property");
        if (reader.atEnd() || isComparisonWord(reader.peek())) {
            e.control = first;
            e.property = second;
        } else {
            e.panel = first;
            e.control = second;
            e.property = reader.word("the control's property");
        }
        e.matcher = matcher(reader);
    } else if (subject == "reply") {
        e.subject = Expectation::Subject::reply;
        e.matcher = matcher(reader);
    } else if (subject == "recorder") {
        e.subject = Expectation::Subject::recorder;
        e.recorderField = recorderField(reader);
        e.matcher = matcher(reader);
    } else if (subject == "timer") {
        e.subject = Expectation::Subject::timer;
        // Running and stopped are each other's opposite already, so a negated form would only be a
        // second way to write the same thing.
        if (e.negated) throw Syntax("write \"expect timer N stopped\" rather than \"not\"");
        e.timer = numberWord(reader, "the timer id");
        const std::string state = reader.word("running or stopped");
        if (state != "running" && state != "stopped") {
            throw Syntax("a timer is expected running or stopped, not \"" + state + "\"");
        }
        e.running = state == "running";
        reader.expectEnd();
    } else {
        throw Syntax("unknown expectation \"" + subject +
                     "\" (known: slot, panel, reply, recorder, log, sent, state, host-error, timer, no host errors)");
    }
    return e;
}

// One action or expectation, from its first word on.
std::variant<std::monostate, Action, Expectation> body(LineReader& reader) {
    // Either returns an action or an expectation, or throws; the empty alternative of the variant
    // is left for steps that consist of a time alone. "include" is recognised only for its
    // message: Parser::line handles it as a line's first word, so it arrives here in lines such as
    // "after 2s include x".
    const std::string keyword = reader.word("a step");
    if (keyword == "expect") return expectation(reader);
    if (std::optional<Action> a = action(keyword, reader)) return *a;
    if (keyword == "include") throw Syntax("include is a line of its own, not a step after a time");
    throw Syntax("unknown step \"" + keyword + "\"");
}

// Sends a line to Parser::setUp instead of making a step of it. The last branch there takes every
// word it has not tested to be "clock", so a word added here needs its own branch there.
bool isSetUp(const std::string& keyword) {
    return keyword == "facility" || keyword == "facility-file" || keyword == "clock" || keyword == "run";
}

// "at" counts from the start of the run, "after" and "wait" from the time reached so far; nothing
// may follow the duration of a "wait".
bool isTime(const std::string& keyword) { return keyword == "at" || keyword == "after" || keyword == "wait"; }

// "YYYY-MM-DD HH:MM:SS[.mmm]".
CalendarStart calendar(LineReader& reader) {
    const std::string date = reader.word("the date (YYYY-MM-DD)");
    const std::string time = reader.word("the time (HH:MM:SS or HH:MM:SS.mmm)");
    reader.expectEnd();
    CalendarStart c;
    char end = 0;
    // The extra %c catches leftovers: sscanf returns 3 only when nothing follows the day.
    // "2024-1-055" has ten characters, but the day stops at "05" and the last 5 makes it four. The
    // length test refuses unpadded dates such as "2024-1-5".
    if (std::sscanf(date.c_str(), "%4d-%2d-%2d%c", &c.year, &c.month, &c.day, &end) != 3 || date.size() != 10) {
        throw Syntax("\"" + date + "\" is no date (write YYYY-MM-DD)");
    }
    const bool withMs = time.size() == 12;
    // The length picks the form: 8 characters for HH:MM:SS, 12 with milliseconds. Position 8 and
    // the digits after it are looked at only when there are 12 characters.
    if ((time.size() != 8 && !withMs) ||
        std::sscanf(time.c_str(), "%2d:%2d:%2d", &c.hour, &c.minute, &c.second) != 3 ||
        (withMs && (time[8] != '.' || std::sscanf(time.c_str() + 9, "%3d", &c.millisecond) != 1))) {
        throw Syntax("\"" + time + "\" is no time (write HH:MM:SS or HH:MM:SS.mmm)");
    }
    // February stands at 29 and loses a day below when the year is no leap year. 1900 divides by
    // 100 but not by 400, so its limit is 28; 2000 divides by 400 and keeps 29.
    static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (c.year % 4 == 0 && c.year % 100 != 0) || c.year % 400 == 0;
    // The month's range has to be tested before days[] is indexed with it. The tests below zero
    // are needed too, since %2d also reads a sign, as in "-1".
    if (c.year < 1601 || c.year > 30827 || c.month < 1 || c.month > 12 || c.day < 1 ||
        c.day > days[c.month - 1] - (c.month == 2 && !leap ? 1 : 0) || c.hour > 23 || c.minute > 59 ||
        c.second > 59 || c.millisecond < 0 || c.hour < 0 || c.minute < 0 || c.second < 0) {
        throw Syntax("\"" + date + " " + time + "\" is no valid calendar time");
    }
    return c;
}

// Relative paths start at the folder of the file that names them, not at the process's working
// directory. An empty baseDir adds nothing; prefixing it would turn "a.txt" into the absolute
// "/a.txt".
std::string joined(const std::string& baseDir, const std::string& path) {
    if (baseDir.empty() || path.empty() || path[0] == '/') return path;
    return baseDir + "/" + path;
}

// The folder of a file as a scenario names it ("" when it names none).
std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

// The same file for every way of naming it with "." and "..".
std::string sameFile(const std::string& path) {
    // Works on the text alone, without looking at the disk: "sub/../a.txt" becomes "a.txt", but
    // links are not followed.
    return std::filesystem::path(path).lexically_normal().generic_string();
}

// A file whose lines are being read: the scenario itself or an included one.
struct Source {
    std::string path;          // as messages name it
    std::string baseDir;       // where its relative paths start
    // Copied into the steps and runs read from this source, so that a later message can name the
    // file they came from.
    std::string file;          // "" for the scenario's own, else `path`
    std::string includedFrom;  // " (included from FILE:LINE, ...)", "" for the scenario's own
    int depth = 0;             // includes between it and the scenario
};

// Good for one scenario: text() once from outside, then finish(). Nothing resets the runs,
// counters and problems in between, and include() depends on that, since it feeds further files
// through the same object.
class Parser {
public:
    // `include` may be an empty function; that matters only when an include line turns up, and is
    // reported there.
    Parser(const std::string& path, IncludeReader include) : include_(std::move(include)) { scenario_.path = path; }

    // Every line of `text`; a malformed one is noted and the next read.
    void text(const std::string& text, const Source& source) {
        // reading_ is a stack of the files now open. Popping at the end matters: including the
        // same file twice in a row is allowed, and only a file that is still open makes a cycle.
        reading_.push_back(sameFile(source.path));
        // Editors on Windows may begin a UTF-8 file with a byte-order mark;
        // it is no part of the first line's first word.
        static const std::string byteOrderMark = "\xEF\xBB\xBF";
        std::istringstream lines(text.compare(0, byteOrderMark.size(), byteOrderMark) == 0
                                     ? text.substr(byteOrderMark.size())
                                     : text);
        int number = 0;
        for (std::string line; std::getline(lines, line);) {
            ++number;
            try {
                // An error inside an included file is caught by the nested call of text(), under
                // that file's own name and line. What include() itself throws is caught here and
                // lands on the include line.
                this->line(source, number, line);
            } catch (const ScenarioSyntaxError& error) {
                problem(source.path, number, error.what() + source.includedFrom);
            }
        }
        reading_.pop_back();
    }

    Scenario finish() {
        if (implicit_ && implicit_->steps.empty() && !scenario_.runs.empty()) implicit_.reset();
        // Has to run before the implicit run is inserted below: runHadProblems_ has no entry for
        // that run, and putting it in front would shift all the indexes by one.
        for (size_t i = 0; i < scenario_.runs.size(); ++i) {
            const Run& run = scenario_.runs[i];
            // A run whose lines were malformed has said so already.
            if (run.steps.empty() && !runHadProblems_[i]) {
                problem(fileOf(scenario_, run.file), run.line, "the run \"" + run.title + "\" has no steps");
            }
        }
        // Its steps were written before the first "run" line, so it goes first.
        if (implicit_) scenario_.runs.insert(scenario_.runs.begin(), *implicit_);
        if (scenario_.runs.empty() && problems_.empty()) problem(scenario_.path, 0, "the scenario has no steps");
        if (!problems_.empty()) {
            // Added straight to the list, because problem() would merely count it once the list is
            // full. With 3 problems over the limit the last entry says "3 more problems not
            // listed".
            if (unlisted_ > 0) {
                problems_.push_back({scenario_.path, 0,
                                     std::to_string(unlisted_) + (unlisted_ == 1 ? " more problem" : " more problems") +
                                         " not listed"});
            }
            throw ScenarioFileError(problems_);
        }
        return scenario_;
    }

private:
    // The carriage return is in the set because std::getline cuts at the line feed only, so text
    // with Windows line ends keeps it.
    static std::string trimmed(const std::string& text) {
        const size_t first = text.find_first_not_of(" \t\r");
        const size_t last = text.find_last_not_of(" \t\r");
        return first == std::string::npos ? "" : text.substr(first, last - first + 1);
    }

    void problem(const std::string& path, int line, const std::string& message) {
        // The current run is marked even if the problem itself is no longer listed, so that
        // finish() does not also complain that the run has no steps. Before the first "run" line
        // there is nothing to mark.
        if (!scenario_.runs.empty()) {
            runHadProblems_.back() = true;
        }
        if (problems_.size() < mostListedProblems) {
            problems_.push_back({path, line, message});
        } else {
            ++unlisted_;
        }
    }

    void line(const Source& source, int number, const std::string& raw) {
        const std::string text = withoutComment(raw);
        LineReader reader(text);
        // Blank lines and lines that hold only a comment end here, before they could open the
        // implicit run.
        if (reader.atEnd()) return;
        // Only peeked at, because include(), setUp() and body() each read their own first word.
        const std::string keyword = reader.peek();
        if (keyword == "include") {
            include(source, number, reader);
            return;
        }
        if (isSetUp(keyword)) {
            setUp(source, number, reader);
            return;
        }
        // Fetched before the step is parsed, so even a malformed step opens the implicit run. The
        // reference stays valid to the end, as nothing below adds a run.
        Run& run = current();
        Step step;
        step.line = number;
        step.file = source.file;
        step.source = trimmed(text);
        // A step without a time of its own happens at the time the previous one reached.
        step.atMs = now_;
        if (isTime(keyword)) {
            reader.word("time");
            if (keyword == "at") {
                // Example: after "after 5s expect slot desk is on within 3s" now_ is 5000 and
                // latest_ 8000. "at 4s" is refused as already past, "at 6s" because the wait may
                // still be going on, and "at 8s" is accepted and sets both to 8000. "after 1s"
                // would move them to 6000 and 9000.
                const int64_t at = durationWord(reader, "time");
                if (at < now_) {
                    throw Syntax("at " + formatDuration(at) + " is earlier than " + formatDuration(now_) +
                                 ", which the run has already reached");
                }
                if (at < latest_) {
                    throw Syntax("at " + formatDuration(at) + " may be earlier than the time the run has reached: " +
                                 "the expectation with \"within\" on " +
                                 (latestFile_ == source.path ? "line " : latestFile_ + ":") +
                                 std::to_string(latestLine_) + " may wait until " +
                                 formatDuration(latest_) + " (use \"after\" to count from where it held)");
                }
                // An absolute time ends the uncertainty left by earlier windows, so both clocks
                // meet again. fromStart tells such a step from one that counts from the step
                // before.
                now_ = latest_ = at;
                step.fromStart = true;
            } else {
                const int64_t duration = durationWord(reader, "duration");
                // The limit is tested on the later clock and before either moves, so a refused
                // duration leaves the run's time as it was.
                if (latest_ + duration > longestDurationMs) throw Syntax("the run would last longer than 100 days");
                now_ += duration;
                latest_ += duration;
            }
            step.atMs = now_;
            if (keyword == "wait") reader.expectEnd();
        }
        // The clocks have moved by now, so the time of a step whose body is malformed still counts
        // for the lines after it. With nothing after the time, `what` stays empty and the step
        // only lets time pass.
        if (!reader.atEnd()) step.what = body(reader);
        if (const Expectation* e = std::get_if<Expectation>(&step.what); e != nullptr && e->withinMs) {
            if (latest_ + *e->withinMs > longestDurationMs) {
                throw Syntax("the run would last longer than 100 days");
            }
            // Only the later clock grows, since the expectation may hold at once. The place is
            // remembered for the message that refuses a too early "at".
            latest_ += *e->withinMs;
            latestFile_ = source.path;
            latestLine_ = number;
        }
        run.steps.push_back(std::move(step));
    }

    // "include FILE": the file's lines, read as though written here.
    void include(const Source& source, int number, LineReader& reader) {
        reader.word("include");
        const std::string name = reader.rest("the file to include");
        // Named without "." and "..", so that its messages name it plainly.
        const std::string path = sameFile(joined(source.baseDir, name));
        // A plain comparison is enough, because the entries of reading_ went through sameFile just
        // as this path did.
        for (const std::string& open : reading_) {
            if (open == path) {
                throw Syntax("an include cycle: " + path + " is being read already");
            }
        }
        // The scenario itself has depth 0, so a file at the greatest depth is still read but may
        // not include another.
        if (source.depth >= mostIncludeDepth) {
            throw Syntax("include " + name + ": includes nest more than " + std::to_string(mostIncludeDepth) +
                         " files deep");
        }
        if (!include_) throw Syntax("include needs a scenario file read from disk; this text names no folder to read from");
        // Counts the includes of the whole scenario, which the depth limit alone does not bound:
        // with two includes in every file, ten levels down there would be 2^10 = 1024 files to
        // read.
        if (++includes_ > mostIncludes) {
            throw Syntax("include " + name + ": more than " + std::to_string(mostIncludes) + " includes in one scenario");
        }
        std::string why;
        const std::optional<std::string> text = include_(path, why);
        if (!text) throw Syntax("cannot include " + path + ": " + why);
        Source included;
        included.path = path;
        // Paths inside the included file start at its own folder, not at the scenario's.
        included.baseDir = folderOf(path);
        included.file = path;
        // substr(2) drops the " (" of the outer text, so that the chain shares one pair of
        // brackets: " (included from b.txt:7, included from a.txt:3)".
        included.includedFrom = " (included from " + source.path + ":" + std::to_string(number) +
                                (source.includedFrom.empty() ? ")" : ", " + source.includedFrom.substr(2));
        included.depth = source.depth + 1;
        // The lines join the current run at its current time. A "run" line inside the file starts
        // a run that goes on after the include.
        this->text(*text, included);
    }

    // The reference is good only until the next "run" line, whose push_back may move the runs. The
    // implicit run is made from the defaults at the first step, so later set-up lines no longer
    // reach it through defaults_.
    Run& current() {
        if (!scenario_.runs.empty()) return scenario_.runs.back();
        if (!implicit_) implicit_ = defaults_;
        return *implicit_;
    }

    // Set-up lines go to the defaults before any step or run, else to the
    // current run, and only before its first step.
    void setUp(const Source& source, int number, LineReader& reader) {
        const std::string keyword = reader.word("set-up");
        if (keyword == "run") {
            // The implicit run can exist without steps when its lines were malformed; it is
            // dropped here so that it does not come out as an empty first run.
            if (implicit_ && implicit_->steps.empty()) implicit_.reset();
            // Each run starts as a copy of the defaults: a facility named at the top holds for all
            // runs, while one named after "run" changes that run alone.
            Run run = defaults_;
            run.line = number;
            run.file = source.file;
            run.title = reader.rest(nullptr);
            scenario_.runs.push_back(run);
            runHadProblems_.push_back(false);
            // Every run has its own time, starting at 0.
            now_ = latest_ = 0;
            // The run is there, so that the lines after it are read into it.
            if (run.title.empty()) throw Syntax("missing the run's title");
            return;
        }
        // "Before any step or run" means that neither a named nor an implicit run exists yet.
        // current() is called only when one does, since it would otherwise create the implicit run
        // for a mere set-up line.
        const bool inRun = !scenario_.runs.empty() || implicit_;
        Run& target = inRun ? current() : defaults_;
        if (!target.steps.empty()) {
            throw Syntax(keyword + " must come before the first step of its run (start a new run with \"run TITLE\")");
        }
        if (keyword == "facility") {
            target.facility = joined(source.baseDir, reader.rest("the facility folder"));
        } else if (keyword == "facility-file") {
            FacilityFile file;
            file.line = number;
            file.destination = reader.word("the file inside the facility (such as config/instances.xml)");
            // An absolute path or ".." could name a place outside the facility folder. The test
            // looks at the text, so a name like "a..b" is refused too.
            if (file.destination.empty() || file.destination[0] == '/' ||
                file.destination.find("..") != std::string::npos) {
                throw Syntax("the file inside the facility must be a relative path without \"..\", not \"" +
                             file.destination + "\"");
            }
            // Unlike the destination, the source may be absolute or lead through "..", and a
            // relative one starts at the folder of the file being read.
            file.source = joined(source.baseDir, reader.rest("the file to copy there"));
            // Files add up: the run's own come after those copied from the defaults, whereas a
            // second facility or clock line replaces the first.
            target.files.push_back(file);
        } else {
            target.calendar = calendar(reader);
        }
    }

    IncludeReader include_;
    Scenario scenario_;
    // Only copied from, so changing it does not touch runs already begun.
    Run defaults_;
    std::optional<Run> implicit_;      // steps before the first "run" line
    std::vector<bool> runHadProblems_; // beside scenario_.runs
    std::vector<std::string> reading_; // the files being read, the scenario first, each as sameFile gives it
    std::vector<ScenarioProblem> problems_;
    size_t unlisted_ = 0;
    int includes_ = 0;                 // files included so far
    // The run's time: now_ as though every "within" before held at once,
    // latest_ as though each waited its whole window.
    int64_t now_ = 0;
    // Equal to now_ until a "within" opens a gap between them; "at" closes it.
    int64_t latest_ = 0;
    std::string latestFile_;           // where the last "within" was written
    int latestLine_ = 0;
};

// One problem per line with no line break at the end; this becomes the what() text of
// ScenarioFileError.
std::string joinedProblems(const std::vector<ScenarioProblem>& problems) {
    std::string text;
    for (const ScenarioProblem& problem : problems) {
        if (!text.empty()) text += '\n';
        text += problemLine(problem);
    }
    return text;
}

// The text of a scenario file, or nullopt with `why`: "no such file", the
// system's reason ("Permission denied"), or what the path is instead of a
// file. `unreadable` tells the first two, which want "cannot read" before
// them where no include names the file already.
std::optional<std::string> fileText(const std::string& path, std::string& why, bool* unreadable = nullptr) {
    FileText read = readBoundedFile(path, kScenarioFileLimit, "scenario file");
    if (read) return std::move(read.text);
    // Passed to is_directory only to pick the overload that reports failure without throwing; a
    // failure then counts as no folder.
    std::error_code unused;
    if (unreadable != nullptr) {
        *unreadable = read.problem == FileProblem::missing || read.problem == FileProblem::unreadable;
    }
    if (read.problem == FileProblem::missing) {
        why = "no such file";
    } else if (read.problem == FileProblem::unreadable) {
        // Skips to just after the first ": ", turning "cannot be read: Permission denied" into
        // "Permission denied". It depends on readBoundedFile putting that separator into every
        // reason of this kind.
        why = read.reason.substr(read.reason.find(": ") + 2);  // after "cannot be read: "
    } else if (read.problem == FileProblem::notRegular && std::filesystem::is_directory(path, unused)) {
        why = "is a folder, not a scenario file";
    } else {
        why = read.reason;  // "is not a regular file (a FIFO)", "is larger than 16 MB", ...
    }
    return std::nullopt;
}

}  // namespace

std::string problemLine(const ScenarioProblem& problem) { return located(problem.path, problem.line, problem.message); }

ScenarioFileError::ScenarioFileError(const std::string& path, int line, const std::string& message)
    : ScenarioFileError(std::vector<ScenarioProblem>{{path, line, message}}) {}

// Reading `problems` for the message and then moving from it is in order, because a base class is
// initialised before the members.
ScenarioFileError::ScenarioFileError(std::vector<ScenarioProblem> problems)
    : std::runtime_error(joinedProblems(problems)), problems_(std::move(problems)) {
    // Keeps the list from being empty, so there is a first problem to look at in every
    // ScenarioFileError.
    if (problems_.empty()) problems_.push_back({"", 0, "unknown problem"});
}

// Touches no file itself; reading happens only through `include`. `path` serves the messages and
// the search for include cycles, while relative paths start at baseDir.
Scenario parseScenario(const std::string& text, const std::string& path, const std::string& baseDir,
                       const IncludeReader& include) {
    Parser parser(path, include);
    Source source;
    source.path = path;
    source.baseDir = baseDir;
    parser.text(text, source);
    return parser.finish();
}

Scenario readScenarioFile(const std::string& path) {
    std::string why;
    bool unreadable = false;
    const std::optional<std::string> text = fileText(path, why, &unreadable);
    // A missing or unreadable file gives "cannot read the scenario file: no such file"; the other
    // reasons, such as "is a folder, not a scenario file", already read well right after the path.
    if (!text) throw ScenarioFileError(path, 0, unreadable ? "cannot read the scenario file: " + why : why);
    const size_t slash = path.find_last_of('/');
    // Leaves out the `unreadable` flag, because include() puts "cannot include" in front of every
    // reason.
    const IncludeReader include = [](const std::string& included, std::string& reason) {
        return fileText(included, reason);
    };
    // A bare file name gives "." as the folder; the "./" that this adds to an included path is
    // taken off again by sameFile.
    return parseScenario(*text, path, slash == std::string::npos ? "." : path.substr(0, slash), include);
}

// Shares body() with scenario files, so a step reads the same in both. There is no Parser to
// collect problems here: a ScenarioSyntaxError goes straight to the caller.
Step parseCommand(const std::string& line) {
    const std::string text = withoutComment(line);
    LineReader reader(text);
    const std::string keyword = reader.peek();
    // Turned away before body(), which would call the set-up and time words merely unknown steps.
    if (isSetUp(keyword) || keyword == "include") throw Syntax(keyword + " belongs in a scenario file, not at the prompt");
    if (isTime(keyword)) throw Syntax("time runs by itself here; " + keyword + " belongs in a scenario file");
    Step step;
    step.source = text;
    step.what = body(reader);
    // Tested after parsing, since body() is what separates a trailing "within 2s" from a compared
    // text.
    if (const Expectation* e = std::get_if<Expectation>(&step.what); e != nullptr && e->withinMs) {
        throw Syntax("\"within\" waits in a scenario's virtual time and belongs in a scenario file; "
                     "here an expectation is checked at once");
    }
    return step;
}

}  // namespace panelhost::scenario
