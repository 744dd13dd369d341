/*
 * Tracks each reply text by its address through two maps: live_ holds those given out, returned_
 * those handed back or dropped with their script. give adds to the first; takeBack and dropScript
 * move entries to the second through retire, which also limits how many stay there. Moving an
 * entry moves only the owning pointer, so the characters keep their address and the key stays
 * right.
 */
#include "panelhost/core/reply_ledger.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace panelhost {

const char* ReplyLedger::give(int script, uint64_t call, const std::string& query, const std::string& text) {
    Entry entry;
    entry.text.reset(new char[text.size() + 1]);
    std::memcpy(entry.text.get(), text.c_str(), text.size() + 1);
    entry.query = query;
    entry.script = script;
    entry.call = call;
    entry.sequence = ++given_;
    const char* pointer = entry.text.get();
    live_.emplace(pointer, std::move(entry));
    return pointer;
}

ReplyLedger::HandBack ReplyLedger::takeBack(int script, const char* pointer) {
    if (pointer == nullptr) return HandBack{Outcome::null, std::string(), std::string(), 0};
    const auto live = live_.find(pointer);
    if (live == live_.end()) {
        // The pointer is only compared as a key, not read, so a stray one from a script does no
        // harm here.
        const auto returned = returned_.find(pointer);
        if (returned != returned_.end()) {
            return HandBack{Outcome::twice, returned->second.query, std::string(), returned->second.script};
        }
        return HandBack{Outcome::neverGiven, std::string(), std::string(), 0};
    }
    Entry entry = std::move(live->second);
    live_.erase(live);
    // The text is copied out before retire overwrites it.
    HandBack result{entry.script == script ? Outcome::settled : Outcome::otherScript, entry.query,
                    std::string(entry.text.get()), entry.script};
    retire(pointer, std::move(entry));
    return result;
}

void ReplyLedger::retire(const char* pointer, Entry entry) {
    std::memset(entry.text.get(), '#', std::strlen(entry.text.get()));
    returned_.emplace(pointer, std::move(entry));
    returnedOrder_.push_back(pointer);
    // returnedOrder_ runs oldest first: the 4097th retired reply frees the first, whose address
    // may then be given out again.
    while (returnedOrder_.size() > kKeptAfterHandBack) {
        returned_.erase(returnedOrder_.front());
        returnedOrder_.pop_front();
    }
}

std::vector<std::string> ReplyLedger::notHandedBack(int script, uint64_t call) {
    std::vector<Entry*> held;
    for (auto& live : live_) {
        Entry& entry = live.second;
        if (entry.script != script || entry.call != call || entry.listed) continue;
        entry.listed = true;
        held.push_back(&entry);
    }
    // The map is ordered by address, so the sequence number restores the order of giving.
    std::sort(held.begin(), held.end(), [](const Entry* a, const Entry* b) { return a->sequence < b->sequence; });
    std::vector<std::string> queries;
    for (const Entry* entry : held) queries.push_back(entry->query);
    return queries;
}

void ReplyLedger::dropScript(int script) {
    // Retired, not freed at once: their addresses stay out of use a while.
    for (auto it = live_.begin(); it != live_.end();) {
        if (it->second.script != script) {
            ++it;
            continue;
        }
        const char* pointer = it->first;
        Entry entry = std::move(it->second);
        it = live_.erase(it);
        retire(pointer, std::move(entry));
    }
}

}  // namespace panelhost
