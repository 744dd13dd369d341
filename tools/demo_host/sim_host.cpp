/*
 * Plays the host's side of the plug-in interface. Commands from the script enter at hostCommand(),
 * and carryOut() parses them and changes slots, registrations, timers or panel texts. Changes to
 * registered slots are queued as revertives, and deliverQueued() passes them on through
 * callScript() once no call into the script is running, so the script is never entered twice.
 * inCall_ marks such a call and has to be set around creation and destruction too. Replies stay in
 * replies_ after they are handed back, which lets faults() report those that never were. A fault
 * is printed and recorded, and the run goes on.
 */
#include "sim_host.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// A plain signed decimal that fits 32 bits: "-12" yes; "", "+1", " 1", "1x" no.
bool toInt(const std::string& text, int& out) {
    const size_t digits = text.size() > 0 && text[0] == '-' ? 1 : 0;
    if (text.size() == digits) return false;
    for (size_t i = digits; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    // strtoll() sets errno on overflow but does not clear it, hence the reset. The range test then
    // catches what fits a long long but not 32 bits, such as 2147483648.
    errno = 0;
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (errno != 0 || value < INT32_MIN || value > INT32_MAX) return false;
    out = static_cast<int>(value);
    return true;
}

// Exactly `count` numbers separated by single blanks.
bool toInts(const std::string& text, size_t count, std::vector<int>& out) {
    out.clear();
    size_t start = 0;
    for (;;) {
        const size_t blank = text.find(' ', start);
        int value = 0;
        // Without a further blank the length is so large that substr() takes the rest. Two blanks
        // in a row, or one at the end, give an empty piece, which toInt() refuses.
        if (!toInt(text.substr(start, blank - start), value)) return false;
        out.push_back(value);
        if (blank == std::string::npos) break;
        start = blank + 1;
    }
    return out.size() == count;
}

// Fields in single quotes separated by single blanks: "'a' 'b' 'c'". Texts
// are not escaped, so only the first field may hold "' '" itself: the split
// is made from the right, which keeps a value such as a message intact.
bool quotedFields(const std::string& text, size_t count, std::vector<std::string>& out) {
    out.assign(count, std::string());
    if (count == 0 || text.size() < 2 || text.front() != '\'' || text.back() != '\'') return false;
    std::string inner = text.substr(1, text.size() - 2);
    // For three fields, "'text=it' 's' '1' 'logger'" yields "logger", then "1", and leaves
    // "text=it' 's" as the first. Surplus fields therefore end up in the first one and cause no
    // failure.
    for (size_t field = count - 1; field > 0; --field) {
        const size_t separator = inner.rfind("' '");
        if (separator == std::string::npos) return false;
        out[field] = inner.substr(separator + 3);
        inner.erase(separator);
    }
    out[0] = inner;
    return true;
}

size_t quotedFieldCount(const std::string& text) {
    size_t count = 1;
    for (size_t at = text.find("' '"); at != std::string::npos; at = text.find("' '", at + 3)) ++count;
    return count;
}

// "*" stands for any run of characters, "?" for any one.
bool globMatch(const char* pattern, const char* text) {
    if (*pattern == '\0') return *text == '\0';
    // The "*" first stands for nothing and, if that fails, takes one character more: in "lo*r"
    // against "logger" it grows until it covers "gge".
    if (*pattern == '*') return globMatch(pattern + 1, text) || (*text != '\0' && globMatch(pattern, text + 1));
    if (*text == '\0') return false;
    return (*pattern == '?' || *pattern == *text) && globMatch(pattern + 1, text + 1);
}

// What every "PS" gets: the panel was shown. Never to be handed back.
const char panelShownReply[] = "shown";

}  // namespace

std::string withVisibleLineEnds(const std::string& text) {
    std::string result;
    for (const char c : text) {
        if (c == '\n') {
            result += "\\n";
        } else if (c == '\r') {
            result += "\\r";
        } else {
            result += c;
        }
    }
    return result;
}

std::string shown(const std::string& text) { return "\"" + withVisibleLineEnds(text) + "\""; }

DemoHost::~DemoHost() = default;

void DemoHost::addInstance(const std::string& name, int device, int offset) {
    instances_[name] = {device, offset};
}

// The host keeps the bare pointer and calls it from write(), so the owner must outlive the writes
// to its device.
void DemoHost::attachOwner(int device, SlotOwner* owner) { infodrivers_[device].owner = owner; }

void DemoHost::publish(int device, int slot, const std::string& value) {
    // Stored even when nobody registered the slot, so that slotValue() and later polls see it.
    // Each queued entry holds its own copy, so two quick changes arrive as two revertives in
    // order; an unchanged value is sent as well.
    infodrivers_[device].slots[slot] = value;
    if (isRegistered(device, slot)) queued_.push_back(Revertive{device, slot, value});
    if (!inCall_) deliverQueued();
}

std::string DemoHost::slotValue(int device, int slot) const {
    const auto driver = infodrivers_.find(device);
    if (driver == infodrivers_.end()) return std::string();
    const auto value = driver->second.slots.find(slot);
    return value == driver->second.slots.end() ? std::string() : value->second;
}

std::string DemoHost::panelProperty(const std::string& panel, const std::string& control,
                                    const std::string& property) const {
    const auto value = panel_.find(std::make_tuple(panel, control, property));
    return value == panel_.end() ? std::string() : value->second;
}

const char* DemoHost::hostCommand(const char* text, int32_t mode) {
    if (mode == VELK_HOST_RELEASE) {
        takeBack(text);
        return nullptr;
    }
    if (mode != VELK_HOST_SEND) {
        fault("hostCommand with unknown mode " + std::to_string(mode));
        return nullptr;
    }
    if (text == nullptr) {
        fault("hostCommand with a null text");
        return nullptr;
    }
    if (!inCall_) fault("hostCommand outside a call into the script: " + shown(text));
    // Kept before parsing, so malformed commands are in the list too.
    commands_.push_back(text);
    return carryOut(commands_.back());
}

const char* DemoHost::carryOut(const std::string& text) {
    const size_t blank = text.find(' ');
    const std::string verb = text.substr(0, blank);
    const std::string rest = blank == std::string::npos ? std::string() : text.substr(blank + 1);
    std::vector<int> numbers;
    std::vector<std::string> fields;

    // The three queries print themselves together with their answer, so they come before the
    // general print below. Every well-formed command returns from its own branch; one whose fields
    // do not parse drops through to the fault at the end.
    if (verb == "SD" && quotedFields(rest, 1, fields)) return lookupInstance(text, fields[0]);
    if (verb == "TG" && quotedFields(rest, 3, fields)) return textGet(text, fields[0], fields[1], fields[2]);
    if (verb == "XI" && quotedFields(rest, 2, fields)) return controlList(text, fields[0], fields[1]);

    out_ << "  -> " << withVisibleLineEnds(text) << '\n';
    if (verb == "IR") {
        const std::string addSuffix = " 'ADD'";
        // "IR 20 7 7" replaces the device's ranges, while "IR 20 7 7 'ADD'" adds one to them; the
        // suffix is cut off before the numbers are read.
        const bool add = rest.size() > addSuffix.size() &&
                         rest.compare(rest.size() - addSuffix.size(), addSuffix.size(), addSuffix) == 0;
        if (toInts(add ? rest.substr(0, rest.size() - addSuffix.size()) : rest, 3, numbers)) {
            registerRange(numbers[0], numbers[1], numbers[2], add);
            return nullptr;
        }
    } else if (verb == "IP") {
        if (toInts(rest, 3, numbers)) {
            poll(numbers[0], numbers[1], numbers[2]);
            return nullptr;
        }
    } else if (verb == "IU") {
        if (toInts(rest, 1, numbers)) {
            // The slot values stay. Revertives already queued for the device are dropped on
            // delivery unless it is registered again by then.
            infodrivers_[numbers[0]].registered.clear();
            return nullptr;
        }
    } else if (verb == "IW") {
        // "IW <device> '<value>' <slot> <flag>": the value is unescaped, so
        // the numbers are taken from both ends and the value is what remains.
        const size_t deviceEnd = rest.find(' ');
        const size_t flagStart = rest.rfind(' ');
        const size_t slotStart = flagStart == std::string::npos || flagStart == 0 ? std::string::npos
                                                                                   : rest.rfind(' ', flagStart - 1);
        int device = 0;
        int slot = 0;
        int flag = 0;
        if (deviceEnd != std::string::npos && slotStart != std::string::npos && slotStart > deviceEnd + 2 &&
            toInt(rest.substr(0, deviceEnd), device) &&
            toInt(rest.substr(slotStart + 1, flagStart - slotStart - 1), slot) &&
            toInt(rest.substr(flagStart + 1), flag) && (flag == 0 || flag == 1) && rest[deviceEnd + 1] == '\'' &&
            rest[slotStart - 1] == '\'') {
            // In "12 'pong' 4096 0" the three blanks are at 2, 9 and 14, so the value starts at 4
            // and is 9 - 2 - 3 = 4 characters long. Requiring slotStart > deviceEnd + 2 leaves
            // room for two separate quotes, so '' passes as an empty value.
            write(device, rest.substr(deviceEnd + 2, slotStart - deviceEnd - 3), slot);
            return nullptr;
        }
    } else if (verb == "ET") {
        // toInts() insists on the exact count, so one number stops a timer and two start it, the
        // second being the period in milliseconds.
        if (toInts(rest, 1, numbers)) {
            clock_.stopTimer(numbers[0]);
            return nullptr;
        }
        if (toInts(rest, 2, numbers)) {
            startTimer(numbers[0], numbers[1]);
            return nullptr;
        }
    } else if (verb == "TP") {
        if (quotedFields(rest, 3, fields)) {
            // Cut at the first "=", so the value may hold more of them: "text=a=b" sets text to
            // "a=b".
            const size_t equals = fields[0].find('=');
            if (equals != std::string::npos) {
                panel_[std::make_tuple(fields[1], fields[2], fields[0].substr(0, equals))] =
                    fields[0].substr(equals + 1);
                return nullptr;
            }
        }
    } else if (verb == "PS") {
        // Counted first, because quotedFields() would fold surplus fields into the first. The
        // reply is not listed in replies_, so handing it back is reported as a text never given
        // out.
        const size_t count = quotedFieldCount(rest);
        if ((count == 2 || count == 3) && quotedFields(rest, count, fields)) return panelShownReply;
    } else if (verb == "CS") {
        if (quotedFields(rest, 2, fields)) {
            out_ << "     (the script reports the state " << shown(fields[1]) << " for panel " << shown(fields[0])
                 << ")\n";
            return nullptr;
        }
    } else if (verb == "AS" && blank == std::string::npos) {
        return nullptr;
    }
    fault("malformed or unknown command " + shown(text));
    return nullptr;
}

void DemoHost::registerRange(int device, int first, int last, bool add) {
    std::vector<Range>& ranges = infodrivers_[device].registered;
    if (!add) ranges.clear();
    ranges.push_back(Range{first, last});
}

// Queues the current values in slot order, leaving out slots outside the registered ranges. The
// script is inside a call when it polls, so they reach it after that call.
void DemoHost::poll(int device, int first, int last) {
    // Slots that were never set have nothing to report.
    const auto driver = infodrivers_.find(device);
    if (driver == infodrivers_.end() || first > last) return;
    const std::map<int, std::string>& slots = driver->second.slots;
    for (auto slot = slots.lower_bound(first); slot != slots.end() && slot->first <= last; ++slot) {
        if (isRegistered(device, slot->first)) queued_.push_back(Revertive{device, slot->first, slot->second});
    }
}

// An owner receives the write in place of the slot, which keeps its old value until something is
// published. Without an owner the value is published at once, and so also comes back to a script
// registered for the slot.
void DemoHost::write(int device, const std::string& value, int slot) {
    SlotOwner* owner = infodrivers_[device].owner;
    if (owner != nullptr) {
        owner->onWrite(*this, device, slot, value);
    } else {
        publish(device, slot, value);
    }
}

void DemoHost::startTimer(int id, int64_t periodMs) {
    // SimClock needs a period above 0: with 0 the due time would never move on and advance() would
    // not end.
    if (periodMs <= 0) {
        out_ << "     (a period of " << periodMs << " ms: timer " << id << " stopped)\n";
        clock_.stopTimer(id);
        return;
    }
    clock_.startTimer(id, periodMs);
}

const char* DemoHost::lookupInstance(const std::string& text, const std::string& name) {
    const auto instance = instances_.find(name);
    if (instance == instances_.end()) {
        out_ << "  -> " << text << "  => null\n";
        return nullptr;
    }
    return giveReply(text, std::to_string(instance->second.first) + " " + std::to_string(instance->second.second));
}

// Joins the matches as "property=value" with commas, "all" asking for every property of the
// control. Each match adds at least the "=", so an empty reply means that nothing matched.
const char* DemoHost::textGet(const std::string& text, const std::string& panel, const std::string& control,
                              const std::string& property) {
    std::string reply;
    for (const auto& entry : panel_) {
        if (std::get<0>(entry.first) != panel || std::get<1>(entry.first) != control) continue;
        if (property != "all" && std::get<2>(entry.first) != property) continue;
        if (!reply.empty()) reply += ",";
        reply += std::get<2>(entry.first) + "=" + entry.second;
    }
    if (reply.empty()) {
        out_ << "  -> " << text << "  => null\n";
        return nullptr;
    }
    return giveReply(text, reply);
}

const char* DemoHost::controlList(const std::string& text, const std::string& panel, const std::string& pattern) {
    std::string reply;
    // Comparing with the last name alone is enough to list a control once, as long as panel_ keeps
    // the properties of one control next to each other.
    std::string last;
    for (const auto& entry : panel_) {
        const std::string& control = std::get<1>(entry.first);
        if (std::get<0>(entry.first) != panel || control == last || !globMatch(pattern.c_str(), control.c_str())) {
            continue;
        }
        if (!reply.empty()) reply += ",";
        reply += control;
        last = control;
    }
    if (reply.empty()) {
        out_ << "  -> " << text << "  => null\n";
        return nullptr;
    }
    return giveReply(text, reply);
}

const char* DemoHost::giveReply(const std::string& query, const std::string& reply) {
    out_ << "  -> " << query << "  => " << shown(reply) << '\n';
    // Each reply gets a buffer of its own, which stays where it is when replies_ grows: its
    // address is what takeBack() looks for. The extra byte holds the terminator.
    auto given = std::make_unique<Reply>();
    given->text = std::make_unique<char[]>(reply.size() + 1);
    std::memcpy(given->text.get(), reply.c_str(), reply.size() + 1);
    given->query = query;
    replies_.push_back(std::move(given));
    return replies_.back()->text.get();
}

void DemoHost::takeBack(const char* reply) {
    // Compares addresses, not texts. Entries are not removed, so a second hand-back still finds
    // its reply and can be told from an unknown pointer.
    for (const auto& given : replies_) {
        if (given->text.get() != reply) continue;
        if (given->handedBack) {
            fault("the reply to " + shown(given->query) + " was handed back twice");
        } else {
            given->handedBack = true;
            // Spoilt, so that a script still reading it shows up in the output.
            std::memset(given->text.get(), '#', std::strlen(given->text.get()));
            out_ << "  -> (hands back the reply to " << given->query << ")\n";
        }
        return;
    }
    fault(reply == nullptr ? std::string("a null text was handed back")
                           : "a text the host never gave out was handed back");
}

void DemoHost::fault(const std::string& what) {
    out_ << "  !! " << what << '\n';
    faults_.push_back(what);
}

std::vector<std::string> DemoHost::faults() const {
    std::vector<std::string> all = faults_;
    for (const auto& given : replies_) {
        if (!given->handedBack) all.push_back("the reply to " + shown(given->query) + " was never handed back");
    }
    return all;
}

bool DemoHost::isRegistered(int device, int slot) const {
    const auto driver = infodrivers_.find(device);
    if (driver == infodrivers_.end()) return false;
    for (const Range& range : driver->second.registered) {
        if (slot >= range.first && slot <= range.last) return true;
    }
    return false;
}

const char* DemoHost::callScript(void* data, int32_t kind) {
    if (script_ == nullptr) return nullptr;
    // Refuses a nested call and gives null, as it does when there is no script, so callers must
    // take null for "no reply".
    if (inCall_) {
        fault("the host would call the script from inside a call");
        return nullptr;
    }
    inCall_ = true;
    const char* result = script_->notify(data, kind);
    inCall_ = false;
    return result;
}

void DemoHost::deliverQueued() {
    while (!queued_.empty() && script_ != nullptr) {
        // Copied, because the entry is gone after the pop. The queue is looked at afresh each
        // round, since the script's reaction may add to it.
        const Revertive next = queued_.front();
        queued_.pop_front();
        // A registration withdrawn meanwhile silences what was queued for it.
        if (!isRegistered(next.device, next.slot)) continue;
        out_ << "  <- revertive " << next.device << ":" << next.slot << " " << shown(next.value) << '\n';
        // The value text follows the record directly; a vector of records
        // keeps the allocation aligned for the record.
        const size_t bytes = sizeof(velk_revertive_record) + next.value.size() + 1;
        // Rounds the byte count up to whole records. If a record took 16 bytes, "Recording" would
        // need 16 + 9 + 1 = 26 bytes and so two records.
        std::vector<velk_revertive_record> storage((bytes + sizeof(velk_revertive_record) - 1) /
                                                   sizeof(velk_revertive_record));
        storage[0] = velk_revertive_record{next.device, 0, next.slot, 0};
        std::memcpy(reinterpret_cast<char*>(storage.data()) + sizeof(velk_revertive_record), next.value.c_str(),
                    next.value.size() + 1);
        callScript(storage.data(), VELK_NOTIFY_REVERTIVE);
    }
}

std::string DemoHost::sendParentMessage(const std::string& text) {
    out_ << "  <- parent message " << shown(text) << '\n';
    std::vector<char> message(text.begin(), text.end());
    message.push_back('\0');
    const char* reply = callScript(message.data(), VELK_NOTIFY_PARENT_MESSAGE);
    std::string result;
    if (reply != nullptr) {
        // The reply belongs to the script, so it is copied before the release call gives it back.
        result = reply;
        out_ << "     the script replies " << shown(result) << "\n  <- (hands the reply back)\n";
        callScript(const_cast<char*>(reply), VELK_NOTIFY_RELEASE);
    }
    deliverQueued();
    return result;
}

void DemoHost::advance(int64_t ms) {
    clock_.advance(ms, [this](int id) {
        out_ << "  <- timer " << id << " ticks (t = " << clock_.now() << " ms)\n";
        // The timer's number itself travels in the pointer argument; it is not an address. Queued
        // revertives go out after each tick, before the next timer runs, so they arrive at the
        // right simulated time.
        callScript(reinterpret_cast<void*>(static_cast<intptr_t>(id)), VELK_NOTIFY_TIMER);
        deliverQueued();
    });
}

bool DemoHost::createScript(velk_load_client_script_fn load, const char* text) {
    out_ << "  <- load_velk_client_script(host, " << shown(text) << ")\n";
    // script_ is still null while load() runs, so callScript() cannot be used and the flag is set
    // by hand; commands sent meanwhile then count as sent inside a call. Revertives they cause
    // wait for the next message, tick or publication.
    inCall_ = true;
    script_ = load(this, text);
    inCall_ = false;
    return script_ != nullptr;
}

void DemoHost::destroyScript() {
    if (script_ == nullptr) return;
    out_ << "  <- destroy the script\n";
    velk_client_callback* script = script_;
    // The destructor may still send commands, so it counts as a call too. Whatever those commands
    // queue is cleared below, as no script is left to receive it.
    inCall_ = true;
    delete script;
    inCall_ = false;
    script_ = nullptr;
    queued_.clear();
}
