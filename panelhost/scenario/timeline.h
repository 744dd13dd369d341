// A readable timeline of a run: what the automatic did (its commands put in
// words, its log lines as they are written, its panel's changes), what the
// simulated recorder and studio did, and every host error, each line stamped
// with the facility's local time.
//
// Threads and ownership: a HostObserver on the host's thread. It writes to a
// stream it does not own, which must outlive it. follow() adds it to a
// session's host and sets the narrator of the session's recorders; stop()
// (and the destructor) undoes both, and must come before the session goes.
//
// Width: a line longer than the width goes on over further lines, broken at
// blanks and indented under its text, with the time column left blank, so
// that the time column only ever shows when something happened.
#ifndef PANELHOST_SCENARIO_TIMELINE_H
#define PANELHOST_SCENARIO_TIMELINE_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "panelhost/core/host.h"

namespace panelhost::session {
class RunSession;
}  // namespace panelhost::session

namespace panelhost::scenario {

// Columns to narrate in on standard output: COLUMNS when it holds a number,
// else the terminal's width, else (not a terminal) 80.
int outputColumns();

// One narration line in lines of at most `width` columns: `head` (the time,
// who, an automatic's name) and the text, then what does not fit on lines
// indented by `indent` blanks. Breaks at blanks, inside a word only for one
// longer than a line, and at every line end in the text. Columns count
// characters, not bytes. A width too narrow to leave room for text after
// the indent lets lines run longer rather than break them to nothing.
std::vector<std::string> wrapLine(const std::string& head, const std::string& text, size_t indent, size_t width);

class Timeline final : public HostObserver {
public:
    enum class Detail {
        story,       // the automatic's writes, timers, states and logger line, its log, recorder, studio, errors
        panel,       // the story and every panel change
        everything,  // every command text, revertive and tick as well
    };
    using TimeText = std::function<std::string()>;
    static constexpr int kDefaultWidth = 80;

    // `width` 0 (or less): lines are never wrapped, only split at the line
    // ends in their text.
    Timeline(std::ostream& out, Detail detail, TimeText timeText, int width = kDefaultWidth);
    ~Timeline() override;

    // Starts following the session: observes its host, narrates its recorder
    // and names its recorder's, studio's and error outputs' slots.
    void follow(session::RunSession& session);
    void stop();

    // A narration line of the scenario ("say").
    void say(const std::string& text);
    // Prints the log lines written since the last call.
    void drainLog();
    // A line of the run itself ("ok", "FAILED"), with its time, after the
    // log lines written so far.
    void note(const char* who, const std::string& text);

    void onCommand(ScriptId id, const std::string& text, int32_t mode) override;
    void onRevertive(ScriptId id, int32_t device, int32_t slot, const std::string& value) override;
    void onTimerTick(ScriptId id, int32_t timerId) override;
    void onSlotChanged(int32_t device, int32_t slot, const std::string& value) override;
    void onPanelChanged(ScriptId id, const std::string& panel, const std::string& control,
                        const std::string& property, const std::string& value) override;
    void onStateReported(ScriptId id, const std::string& panel, const std::string& state) override;
    void onHostError(ScriptId id, const std::string& message) override;
    void onScriptEvent(ScriptId id, const std::string& what) override;

private:
    // `about` names the automatic the line is about when the session runs
    // several (kNoScript: none).
    void line(const char* who, const std::string& text, ScriptId about = kNoScript);
    void line(const char* who, const std::string& text, const std::string& composite);
    // `writer`: the composite of the automatic that sent it, when the line
    // names it ("" otherwise); what is its own is then "its".
    std::string describeCommand(const std::string& text, const std::string& writer) const;
    std::string slotName(int32_t device, int32_t slot, const std::string& writer) const;
    std::string writerOf(ScriptId id) const;
    // The composite of the recorder on `device` ("" when none), for its prefix.
    std::string recorderOwner(int32_t device) const;
    // Writes `text` after `head`, wrapped (see wrapLine); continuation
    // lines start under the text, or just after the time when that leaves
    // too little room.
    void print(const std::string& time, const std::string& head, const std::string& text);

    std::ostream& out_;
    Detail detail_;
    TimeText timeText_;
    size_t width_;
    session::RunSession* session_ = nullptr;
    size_t logShown_ = 0;  // lines of the session's log already printed
    // The error outputs: their composite ("" with one) and what they are.
    std::map<std::pair<int32_t, int32_t>, std::pair<std::string, std::string>> slotNames_;
    // Every studio slot, with the composites it belongs to.
    std::map<std::pair<int32_t, int32_t>, std::string> studioSlots_;
    // Each recorder's device, with the first composite it records for.
    std::map<int32_t, std::string> recorderOwners_;
};

}  // namespace panelhost::scenario

#endif
