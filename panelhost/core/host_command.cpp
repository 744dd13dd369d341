/*
 * Turns command texts into typed commands and back, driven by one compile-time table that pairs
 * each verb with a parse and a format function. parseWith splits the text at its first blank and
 * offers it to the verbs in turn through readIfNamed; the matching verb's parser fills a fresh
 * command, or an error is left instead. formatWith goes the other way, picking the table entry by
 * the command's type and letting it append the fields to the verb. The same templates serve owning
 * strings and views, so both parsers accept the same texts. No state is kept between calls.
 */
#include "panelhost/core/host_command.h"

#include <limits>
#include <tuple>
#include <type_traits>

#include "panelhost/core/text_escape.h"

namespace panelhost {

namespace {

// An optional "-" and at least one digit, fitting 32 bits; nothing else.
bool parseNumber(std::string_view text, int32_t& out) {
    // The sign only moves the place where digits start, so "-" fails for want of a digit just as
    // "" does. "+5" and " 5" fail in the loop, while leading zeros pass: "007" gives 7.
    const bool negative = !text.empty() && text[0] == '-';
    const size_t start = negative ? 1 : 0;
    if (text.size() == start) return false;
    int64_t magnitude = 0;
    for (size_t i = start; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        magnitude = magnitude * 10 + (text[i] - '0');
        // Tested after each digit, so magnitude cannot overflow int64_t however long the text is.
        // The limit is one above the int32_t maximum because "-2147483648" needs that magnitude.
        if (magnitude > int64_t(std::numeric_limits<int32_t>::max()) + 1) return false;
    }
    const int64_t value = negative ? -magnitude : magnitude;
    // Refuses 2147483648 without a minus, which the loop let through. `out` is written only after
    // this, so a failed call leaves it alone.
    if (value > std::numeric_limits<int32_t>::max()) return false;
    out = static_cast<int32_t>(value);
    return true;
}

// Exactly `count` numbers separated by single blanks.
bool parseNumbers(std::string_view text, size_t count, int32_t* out) {
    for (size_t i = 0; i < count; ++i) {
        const size_t blank = text.find(' ');
        const bool last = i + 1 == count;
        // The last number must have no blank after it and the earlier ones must have one, so too
        // few and too many numbers both fail here. With count 2, "5" fails at i = 0 and "5 6 7" at
        // i = 1, when out[0] is already written; callers must ignore `out` on false.
        if (last != (blank == std::string_view::npos)) return false;
        if (!parseNumber(text.substr(0, blank), out[i])) return false;
        // The test above guarantees a blank here. With npos, blank + 1 would wrap to 0 and the
        // same number would be read again.
        if (!last) text.remove_prefix(blank + 1);
    }
    return true;
}

// The most quoted fields a verb of quoted fields takes (PS with its extra).
constexpr size_t kMostQuotedFields = 3;

// `fewest` to `most` fields in single quotes separated by single blanks, none
// holding a quote; `count` says how many were found.
bool parseQuotedFields(std::string_view text, size_t fewest, size_t most, std::string_view* out, size_t& count) {
    count = 0;
    size_t at = 0;
    for (;;) {
        // The count is tested before anything is stored, so `out` needs room for `most` views and
        // no more. The size test catches an empty text and also a trailing blank, since "'a' "
        // leaves `at` equal to the size.
        if (count == most || at >= text.size() || text[at] != '\'') return false;
        const size_t close = text.find('\'', at + 1);
        if (close == std::string_view::npos) return false;
        // A view into `text` without its quotes. '' gives an empty field, which still counts.
        out[count++] = text.substr(at + 1, close - at - 1);
        // The one successful way out: a closing quote ends the text. For "'a' 'b'", close is 2,
        // `at` moves to 4, close is then 6, and 7 is the size.
        if (close + 1 == text.size()) return count >= fewest;
        if (text[close + 1] != ' ') return false;
        at = close + 2;
    }
}

void appendNumber(std::string& out, int32_t number) {
    out += ' ';
    out += std::to_string(number);
}

// The text goes out as it is. A quote inside it is not escaped and would read back as the end of
// the field wherever quotes delimit strictly.
void appendQuoted(std::string& out, std::string_view text) {
    out += " '";
    out += text;
    out += '\'';
}

// Each verb's fields: read from the text after the verb's blank (false when
// they are malformed), and appended to the verb, each after a blank. The
// readers of texts are templates over the command's text type (Text is
// std::string or std::string_view), so that the records and the views are
// read by the same code.

// Fields that are all numbers: these members of the command, in this order.
template <typename Command, int32_t Command::*... Member>
struct NumberFields {
    // The numbers go to a local array first, so malformed fields leave the command unchanged.
    static bool parse(std::string_view fields, Command& command) {
        int32_t numbers[sizeof...(Member)];
        if (!parseNumbers(fields, sizeof...(Member), numbers)) return false;
        // The comma fold runs left to right, so the order of the Member arguments is the order in
        // the text: "7 1 20" read by RangeFields gives device 7, first 1, last 20.
        size_t next = 0;
        ((command.*Member = numbers[next++]), ...);
        return true;
    }
    static void format(const Command& command, std::string& out) { (appendNumber(out, command.*Member), ...); }
};

// Fields that are all quoted texts, likewise.
template <typename Command, typename Text, Text Command::*... Member>
struct QuotedFields {
    // The same number is passed as fewest and most, so the fields must match the members exactly
    // in count. Text(...) copies when Text is std::string; as std::string_view it keeps pointing
    // into `fields`.
    static bool parse(std::string_view fields, Command& command) {
        static_assert(sizeof...(Member) <= kMostQuotedFields, "room for every field");
        std::string_view texts[kMostQuotedFields];
        size_t count = 0;
        if (!parseQuotedFields(fields, sizeof...(Member), sizeof...(Member), texts, count)) return false;
        size_t next = 0;
        ((command.*Member = Text(texts[next++])), ...);
        return true;
    }
    static void format(const Command& command, std::string& out) { (appendQuoted(out, command.*Member), ...); }
};

using RangeFields = NumberFields<InfoRegisterCommand, &InfoRegisterCommand::device, &InfoRegisterCommand::first,
                                 &InfoRegisterCommand::last>;
using PollFields =
    NumberFields<InfoPollCommand, &InfoPollCommand::device, &InfoPollCommand::first, &InfoPollCommand::last>;
using UnregisterFields = NumberFields<InfoUnregisterCommand, &InfoUnregisterCommand::device>;
// The order of members is the order on the wire, not a matter of style: TG has its property last,
// whereas TP starts with it. parse and format share the list, so a swap here would still
// round-trip but change the format.
template <typename Text>
using TextGetFields = QuotedFields<BasicTextGetCommand<Text>, Text, &BasicTextGetCommand<Text>::panel,
                                   &BasicTextGetCommand<Text>::control, &BasicTextGetCommand<Text>::property>;
template <typename Text>
using StateSetFields =
    QuotedFields<BasicStateSetCommand<Text>, Text, &BasicStateSetCommand<Text>::panel, &BasicStateSetCommand<Text>::state>;
template <typename Text>
using InstanceLookupFields =
    QuotedFields<BasicInstanceLookupCommand<Text>, Text, &BasicInstanceLookupCommand<Text>::name>;
template <typename Text>
using ControlListFields = QuotedFields<BasicControlListCommand<Text>, Text, &BasicControlListCommand<Text>::panel,
                                       &BasicControlListCommand<Text>::pattern>;

// The optional suffix is matched whole and cut off, leaving plain numbers: "7 1 20 'ADD'" becomes
// "7 1 20". Any other third-field follower stays in place and fails as a number.
bool parseRegister(std::string_view fields, InfoRegisterCommand& command) {
    static const std::string_view addSuffix = " 'ADD'";
    if (fields.size() > addSuffix.size() && fields.substr(fields.size() - addSuffix.size()) == addSuffix) {
        // Set before the numbers are checked and not cleared otherwise, which relies on
        // readIfNamed passing a fresh command and dropping it on failure.
        command.add = true;
        fields.remove_suffix(addSuffix.size());
    }
    return RangeFields::parse(fields, command);
}

void formatRegister(const InfoRegisterCommand& command, std::string& out) {
    RangeFields::format(command, out);
    if (command.add) out += " 'ADD'";
}

// The value may hold blanks and quotes, so only the device is read from the left; the rest is
// found from the right. In "3 'it's 5 o'clock' 2 1", open is 2, flagBlank 20, slotBlank 18 and
// close 17, which gives the value it's 5 o'clock.
template <typename Text>
bool parseWrite(std::string_view fields, BasicInfoWriteCommand<Text>& command) {
    const size_t deviceEnd = fields.find(' ');
    if (deviceEnd == std::string_view::npos || !parseNumber(fields.substr(0, deviceEnd), command.device)) {
        return false;
    }
    const size_t open = deviceEnd + 1;
    if (open >= fields.size() || fields[open] != '\'') return false;
    // From the right: " flag", then " slot", then the closing quote.
    const size_t flagBlank = fields.rfind(' ');
    // If the only blank is the one after the device, rfind finds that one again, and it lies
    // before `open`. Passing this test also keeps flagBlank - 1 from wrapping.
    if (flagBlank == std::string_view::npos || flagBlank <= open) return false;
    const std::string_view flag = fields.substr(flagBlank + 1);
    if (flag != "0" && flag != "1") return false;
    command.flag = flag == "1";
    const size_t slotBlank = fields.rfind(' ', flagBlank - 1);
    // Puts the closing quote at least one place after the opening one. In "3 ' 2 1" a single quote
    // would otherwise serve as both, and the length close - open - 1 would wrap. An empty value,
    // '', still passes.
    if (slotBlank == std::string_view::npos || slotBlank <= open + 1) return false;
    if (!parseNumber(fields.substr(slotBlank + 1, flagBlank - slotBlank - 1), command.slot)) return false;
    const size_t close = slotBlank - 1;
    if (fields[close] != '\'') return false;
    command.value = Text(fields.substr(open + 1, close - open - 1));
    return true;
}

template <typename Text>
void formatWrite(const BasicInfoWriteCommand<Text>& command, std::string& out) {
    appendNumber(out, command.device);
    appendQuoted(out, command.value);
    appendNumber(out, command.slot);
    out += command.flag ? " 1" : " 0";
}

// Tries one number, then two. For "5 1000" the first attempt stops at the blank before storing
// anything. With one number the period stays unset, which is distinct from a period of 0.
bool parseTimer(std::string_view fields, TimerCommand& command) {
    int32_t numbers[2];
    if (parseNumbers(fields, 1, numbers)) {
        command.id = numbers[0];
    } else if (parseNumbers(fields, 2, numbers)) {
        command.id = numbers[0];
        command.period = numbers[1];
    } else {
        return false;
    }
    return true;
}

void formatTimer(const TimerCommand& command, std::string& out) {
    appendNumber(out, command.id);
    // Tests whether a period is present, not its value, so a period of 0 is written out and
    // survives a round trip.
    if (command.period) appendNumber(out, *command.period);
}

// The place of the last quote in text[0, end), or npos.
size_t lastQuoteBefore(std::string_view text, size_t end) {
    while (end > 0) {
        if (text[--end] == '\'') return end;
    }
    return std::string_view::npos;
}

// text[from, to), both within the text.
std::string_view between(std::string_view text, size_t from, size_t to) {
    return std::string_view(text.data() + from, to - from);
}

// Example: in "'caption=it's' 'main' 'ok'" the size is 26, controlOpen is 22, panelClose 20,
// panelOpen 15, firstClose 13 and equals 8. The quote in the value does no harm because the search
// from the right has already passed the two plain fields when it reaches firstClose.
template <typename Text>
bool parseTextPut(std::string_view fields, BasicTextPutCommand<Text>& command) {
    // From the right: 'control', then 'panel'; property=value is all before.
    // (Every script sends this one for every line of its panel.)
    const size_t n = fields.size();
    if (n < 2 || fields[n - 1] != '\'') return false;
    const size_t controlOpen = lastQuoteBefore(fields, n - 1);
    // The comparison with 2 comes before the two look-backs, because the subtractions would wrap
    // for a quote at place 0 or 1. The same holds for panelOpen below.
    if (controlOpen == std::string_view::npos || controlOpen < 2 || fields[controlOpen - 1] != ' ' ||
        fields[controlOpen - 2] != '\'') {
        return false;
    }
    const size_t panelClose = controlOpen - 2;
    if (panelClose == 0) return false;
    const size_t panelOpen = lastQuoteBefore(fields, panelClose);
    if (panelOpen == std::string_view::npos || panelOpen < 2 || fields[panelOpen - 1] != ' ' ||
        fields[panelOpen - 2] != '\'') {
        return false;
    }
    const size_t firstClose = panelOpen - 2;
    // At 0 the closing quote would be the opening quote itself, as in "' 'a' 'b'".
    if (firstClose == 0 || fields[0] != '\'') return false;
    size_t equals = 1;
    while (equals < firstClose && fields[equals] != '=') ++equals;
    // Requires an "=" and a property of at least one character. The value may be empty or hold
    // further "=" signs: 'a=b=c' gives property a and value b=c.
    if (equals == firstClose || equals == 1) return false;
    command.property = Text(between(fields, 1, equals));
    command.value = Text(between(fields, equals + 1, firstClose));
    command.panel = Text(between(fields, panelOpen + 1, panelClose));
    command.control = Text(between(fields, controlOpen + 1, n - 1));
    return true;
}

template <typename Text>
void formatTextPut(const BasicTextPutCommand<Text>& command, std::string& out) {
    out += " '";
    out += command.property;
    out += '=';
    out += command.value;
    out += '\'';
    appendQuoted(out, command.panel);
    appendQuoted(out, command.control);
}

template <typename Text>
bool parsePanelShow(std::string_view fields, BasicPanelShowCommand<Text>& command) {
    std::string_view texts[kMostQuotedFields];
    size_t count = 0;
    if (!parseQuotedFields(fields, 2, 3, texts, count)) return false;
    command.panel = Text(texts[0]);
    command.file = Text(texts[1]);
    // An absent extra stays distinct from an empty one: 'p' 'f' leaves it unset, while 'p' 'f' ''
    // sets it to an empty text.
    command.extra.reset();
    if (count == 3) command.extra = Text(texts[2]);
    return true;
}

template <typename Text>
void formatPanelShow(const BasicPanelShowCommand<Text>& command, std::string& out) {
    appendQuoted(out, command.panel);
    appendQuoted(out, command.file);
    if (command.extra) appendQuoted(out, *command.extra);
}

// Accepts the bare verb only. The blank of "AS " does not show in `fields`, so readIfNamed refuses
// that case itself.
bool parseAllStop(std::string_view fields, AllStopCommand&) { return fields.empty(); }

void formatAllStop(const AllStopCommand&, std::string&) {}

// One verb of the vocabulary and the command it stands for.
template <typename Command>
struct Verb {
    // The parser compares exactly these two characters, case included.
    std::string_view name;    // two letters
    std::string_view fields;  // what a malformed command is told to give after the verb
    // Returns false for malformed fields and may leave `out` partly filled then.
    bool (*parse)(std::string_view fields, Command& out);
    // Appends to `out`, which already holds the verb, so each field brings its own leading blank.
    void (*format)(const Command& command, std::string& out);
};

// The vocabulary: every verb the host knows, one per alternative of
// HostCommand and in its order, for records (Text std::string) and views
// (std::string_view) alike. The parser looks verbs up here, and the
// formatter finds each command's verb and fields here.
template <typename Text>
constexpr std::tuple vocabulary{
    Verb<InfoRegisterCommand>{"IR", "device first last ['ADD']", parseRegister, formatRegister},
    Verb<InfoPollCommand>{"IP", "device first last", PollFields::parse, PollFields::format},
    Verb<InfoUnregisterCommand>{"IU", "device", UnregisterFields::parse, UnregisterFields::format},
    Verb<BasicInfoWriteCommand<Text>>{"IW", "device 'value' slot flag", parseWrite<Text>, formatWrite<Text>},
    Verb<TimerCommand>{"ET", "id [period]", parseTimer, formatTimer},
    Verb<BasicTextPutCommand<Text>>{"TP", "'property=value' 'panel' 'control'", parseTextPut<Text>,
                                    formatTextPut<Text>},
    Verb<BasicTextGetCommand<Text>>{"TG", "'panel' 'control' 'property'", TextGetFields<Text>::parse,
                                    TextGetFields<Text>::format},
    Verb<BasicPanelShowCommand<Text>>{"PS", "'panel' 'file' ['extra']", parsePanelShow<Text>,
                                      formatPanelShow<Text>},
    Verb<BasicStateSetCommand<Text>>{"CS", "'panel' 'state'", StateSetFields<Text>::parse,
                                     StateSetFields<Text>::format},
    Verb<BasicInstanceLookupCommand<Text>>{"SD", "'name'", InstanceLookupFields<Text>::parse,
                                           InstanceLookupFields<Text>::format},
    Verb<BasicControlListCommand<Text>>{"XI", "'panel' 'pattern'", ControlListFields<Text>::parse,
                                        ControlListFields<Text>::format},
    Verb<AllStopCommand>{"AS", "alone", parseAllStop, formatAllStop},
};

// Declared for decltype alone and needs no body. It maps the tuple's verbs to a variant of their
// commands, which the assertions below compare with the real one; a missing, extra or misplaced
// verb makes the types differ.
template <typename... Command>
std::variant<Command...> commandsOf(const std::tuple<Verb<Command>...>&);
static_assert(std::is_same_v<decltype(commandsOf(vocabulary<std::string>)), HostCommand>,
              "the vocabulary has one verb for each alternative of HostCommand, in its order");
static_assert(std::is_same_v<decltype(commandsOf(vocabulary<std::string_view>)), HostCommandView>,
              "the views' vocabulary likewise");

// readIfNamed indexes the first two characters of a table name without looking at its length, so a
// shorter name must not compile.
template <typename Text>
constexpr bool everyVerbHasTwoLetters() {
    return std::apply([](const auto&... verb) { return ((verb.name.size() == 2) && ...); }, vocabulary<Text>);
}
static_assert(everyVerbHasTwoLetters<std::string>(), "the parser compares verbs as two letters");

// Reads `fields` as `verb`'s into `result` when the text names that verb.
template <typename Result, typename Command>
bool readIfNamed(const Verb<Command>& verb, std::string_view name, bool blankAfterVerb, std::string_view fields,
                 Result& result) {
    // False means only that the name is another verb's, so the search goes on. A matching verb
    // gives true even when its fields are malformed, which ends the search and keeps the specific
    // error from being replaced by "unknown command".
    if (name.size() != 2 || name[0] != verb.name[0] || name[1] != verb.name[1]) return false;
    // A new command for each match, so optional parts that the text leaves out keep their
    // defaults.
    Command command;
    // A blank after the verb promises fields; "AS " is as malformed as "IR ".
    if ((blankAfterVerb && fields.empty()) || !verb.parse(fields, command)) {
        result.error = "malformed, expected " + std::string(verb.name) + " " + std::string(verb.fields);
    } else {
        // Moves the texts, so std::string fields are not copied a second time.
        result.command.emplace(std::move(command));
    }
    return true;
}

// The record or the view of one text: Result is ParsedCommand or ParsedCommandView.
template <typename Result, typename Text>
Result parseWith(std::string_view text) {
    Result result;
    if (text.empty()) {
        result.error = "empty command";
        return result;
    }
    // Without a blank this is npos, and substr then takes the whole text as the name. A leading
    // blank gives an empty name, which no verb matches.
    const size_t blank = text.find(' ');
    const std::string_view name = text.substr(0, blank);
    const bool blankAfterVerb = blank != std::string_view::npos;
    const std::string_view fields = blankAfterVerb ? text.substr(blank + 1) : std::string_view();
    // The fold over || stops at the first verb that claims the name, so later verbs are not tried.
    const bool known = std::apply(
        [&](const auto&... verb) { return (readIfNamed(verb, name, blankAfterVerb, fields, result) || ...); },
        vocabulary<Text>);
    // The name comes from the sender and can be any length, hence the escaping and the cut at 20
    // characters.
    if (!known) result.error = "unknown command " + quotedForMessage(name, 20);
    return result;
}

}  // namespace

ParsedCommand parseHostCommand(std::string_view text) { return parseWith<ParsedCommand, std::string>(text); }

// The texts in the result point into `text`, so its buffer must outlive them; a temporary string
// as argument would leave them dangling.
ParsedCommandView parseHostCommandView(std::string_view text) {
    return parseWith<ParsedCommandView, std::string_view>(text);
}

namespace {

template <typename Text>
std::string formatWith(const BasicHostCommand<Text>& command) {
    // Not a catch-all: a command without its verb in the vocabulary does not compile.
    return std::visit(
        [](const auto& c) {
            // Looks the entry up by type, which compiles only if exactly one entry has that
            // command type.
            const auto& verb = std::get<Verb<std::decay_t<decltype(c)>>>(vocabulary<Text>);
            std::string text(verb.name);
            verb.format(c, text);
            return text;
        },
        command);
}

}  // namespace

std::string formatHostCommand(const HostCommand& command) { return formatWith(command); }

std::string formatHostCommand(const HostCommandView& command) { return formatWith(command); }

std::string quotedForMessage(std::string_view text, size_t maxChars) { return escape::message(text, maxChars); }

// These comparisons are written out by hand, so a field added to a record must be added here too,
// or commands differing only in that field would compare equal.
bool operator==(const InfoRegisterCommand& a, const InfoRegisterCommand& b) {
    return a.device == b.device && a.first == b.first && a.last == b.last && a.add == b.add;
}
bool operator==(const InfoPollCommand& a, const InfoPollCommand& b) {
    return a.device == b.device && a.first == b.first && a.last == b.last;
}
bool operator==(const InfoUnregisterCommand& a, const InfoUnregisterCommand& b) { return a.device == b.device; }
bool operator==(const InfoWriteCommand& a, const InfoWriteCommand& b) {
    return a.device == b.device && a.value == b.value && a.slot == b.slot && a.flag == b.flag;
}
// Compares the optionals, so a missing period is unequal to a period of 0.
bool operator==(const TimerCommand& a, const TimerCommand& b) { return a.id == b.id && a.period == b.period; }
bool operator==(const TextPutCommand& a, const TextPutCommand& b) {
    return a.property == b.property && a.value == b.value && a.panel == b.panel && a.control == b.control;
}
bool operator==(const TextGetCommand& a, const TextGetCommand& b) {
    return a.panel == b.panel && a.control == b.control && a.property == b.property;
}
// A missing extra is likewise unequal to an empty one.
bool operator==(const PanelShowCommand& a, const PanelShowCommand& b) {
    return a.panel == b.panel && a.file == b.file && a.extra == b.extra;
}
bool operator==(const StateSetCommand& a, const StateSetCommand& b) {
    return a.panel == b.panel && a.state == b.state;
}
bool operator==(const InstanceLookupCommand& a, const InstanceLookupCommand& b) { return a.name == b.name; }
bool operator==(const ControlListCommand& a, const ControlListCommand& b) {
    return a.panel == b.panel && a.pattern == b.pattern;
}
// There are no fields to differ. The operator is still needed, because comparing two HostCommand
// variants requires == for each alternative.
bool operator==(const AllStopCommand&, const AllStopCommand&) { return true; }

}  // namespace panelhost
