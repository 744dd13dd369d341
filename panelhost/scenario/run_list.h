// One list of what happened in a run (the commands sent, the states
// reported, the host's errors, the log lines), kept in bounded memory
// however long the run: the most recent items in a window (at most
// Limits::items of them, and at most Limits::bytes of their text beyond
// the newest), and for every script a count of all its items, so that
// what has left the window is still counted.
//
// Read it as a vector of every item of the run whose oldest items are
// gone: size() counts every item added, and the items numbered from
// firstKept() to size() - 1 can be read. The numbers stay valid as older
// items leave, so a mark or a reader's place is such a number; a reader
// that keeps up with the list never misses an item. The newest item is
// always kept.
//
// Threads: on the host's thread, like the run it records.
#ifndef PANELHOST_SCENARIO_RUN_LIST_H
#define PANELHOST_SCENARIO_RUN_LIST_H

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>

#include "panelhost/core/host.h"

namespace panelhost::scenario {

struct RunItem {
    ScriptId by = kNoScript;  // the script it is about; kNoScript for none
    std::string text;
};

class RunList {
public:
    // Large enough that no scenario looks past the window (the shipped
    // scenarios and the tests look at fewer than 200 items since a mark,
    // some 15 KB); small enough that a list of a run of any length holds a
    // few megabytes at most.
    struct Limits {
        size_t items = 20000;
        size_t bytes = 2 * 1024 * 1024;
    };
    using Owns = std::function<bool(ScriptId)>;  // whether an item's script is one of those looked at

    RunList() : RunList(Limits{}) {}
    explicit RunList(Limits limits) : limits_(limits) {}

    void add(ScriptId by, std::string text);
    // Views "since the mark" start at the next item.
    void mark();

    const Limits& limits() const { return limits_; }
    size_t size() const { return dropped_ + items_.size(); }  // every item added; the next one's number
    bool empty() const { return size() == 0; }
    size_t firstKept() const { return dropped_; }
    size_t kept() const { return items_.size(); }
    size_t keptBytes() const { return bytes_; }
    size_t markIndex() const { return mark_; }
    // The item numbered `index`: firstKept() <= index < size() (at() throws
    // std::out_of_range for any other).
    const RunItem& operator[](size_t index) const { return items_[index - dropped_]; }
    const RunItem& at(size_t index) const {
        if (index < dropped_) throw std::out_of_range("run list item " + std::to_string(index) + " is no longer kept");
        return items_.at(index - dropped_);
    }
    const RunItem& back() const { return items_.back(); }

    // How many items of the scripts `owns` accepts came since the mark, and
    // since the run began: counted, kept or not.
    size_t countSinceMark(const Owns& owns) const;
    size_t countInRun(const Owns& owns) const;
    // The text of the first item of the run of those scripts, kept or not;
    // "" when there is none.
    std::string firstInRun(const Owns& owns) const;

private:
    struct ScriptCounts {
        size_t inRun = 0;
        size_t atMark = 0;        // inRun when the mark was set
        size_t firstIndex = 0;    // the number of its first item
        std::string first;        // that item's text
    };
    Limits limits_;
    std::deque<RunItem> items_;
    size_t dropped_ = 0;
    size_t bytes_ = 0;
    size_t mark_ = 0;
    std::map<ScriptId, ScriptCounts> counts_;
};

inline void RunList::add(ScriptId by, std::string text) {
    ScriptCounts& counts = counts_[by];
    if (counts.inRun == 0) {
        counts.firstIndex = size();
        counts.first = text;
    }
    ++counts.inRun;
    bytes_ += text.size();
    items_.push_back(RunItem{by, std::move(text)});
    // The newest item stays whatever its size: "the last" is always known.
    const size_t most = limits_.items > 0 ? limits_.items : 1;
    while (items_.size() > most || (bytes_ > limits_.bytes && items_.size() > 1)) {
        bytes_ -= items_.front().text.size();
        items_.pop_front();
        ++dropped_;
    }
}

inline void RunList::mark() {
    mark_ = size();
    for (auto& entry : counts_) entry.second.atMark = entry.second.inRun;
}

inline size_t RunList::countSinceMark(const Owns& owns) const {
    size_t count = 0;
    for (const auto& [by, counts] : counts_) {
        if (owns(by)) count += counts.inRun - counts.atMark;
    }
    return count;
}

inline size_t RunList::countInRun(const Owns& owns) const {
    size_t count = 0;
    for (const auto& [by, counts] : counts_) {
        if (owns(by)) count += counts.inRun;
    }
    return count;
}

inline std::string RunList::firstInRun(const Owns& owns) const {
    const ScriptCounts* first = nullptr;
    for (const auto& [by, counts] : counts_) {
        if (counts.inRun > 0 && owns(by) && (first == nullptr || counts.firstIndex < first->firstIndex)) {
            first = &counts;
        }
    }
    return first != nullptr ? first->first : "";
}

}  // namespace panelhost::scenario

#endif
