#include "panelhost/soak/recorder_state.h"

#include <algorithm>

#include "panelhost/facility/deck_model.h"

namespace panelhost::soak {

namespace {

class SimulatedRecorderState final : public RecorderState {
public:
    SimulatedRecorderState(const Recorder& recorder, DeckModel& driver) : recorder_(recorder), driver_(driver) {}
    bool recording() const override { return recorder_.transport() == hyperdeck::Transport::record; }
    bool linkUp() const override { return driver_.linkUp(); }
    bool inControl() const override { return driver_.inControl(); }
    bool takesCommands() const override { return driver_.linkUp() && driver_.inControl() && driver_.answering(); }
    // What keeps a record command from starting the deck: no disk with
    // record time, no input video, or an operator who has it playing or
    // winding (the automatic does not fight a person at the deck).
    bool canRecord() const override {
        return driver_.hasRecordableDisk() && driver_.inputVideo() && !operatorHasTheDeck();
    }
    // A slower start already under way counts, not only the next one's.
    int64_t startDelayMs() const override {
        return std::max(driver_.recordDelayMs(), driver_.startDelayInEffectMs());
    }
    uint64_t operatorActions() const override { return driver_.operatorActions(); }
    // The driver's watcher: registering it changes nothing this state says.
    bool onChange(std::function<void()> changed) const override {
        driver_.setChangeWatcher(std::move(changed));
        return true;
    }

private:
    bool operatorHasTheDeck() const {
        const hyperdeck::Transport t = recorder_.transport();
        return t == hyperdeck::Transport::play || t == hyperdeck::Transport::playLoop ||
               t == hyperdeck::Transport::forward || t == hyperdeck::Transport::rewind;
    }
    const Recorder& recorder_;
    DeckModel& driver_;
};

class OtherRecorderState final : public RecorderState {
public:
    explicit OtherRecorderState(const Recorder& recorder) : recorder_(recorder) {}
    bool recording() const override { return recorder_.transport() == hyperdeck::Transport::record; }
    bool linkUp() const override { return true; }
    bool inControl() const override { return true; }
    // Whether a command is carried out cannot be told from here: P1 and P2
    // are not applied to it.
    bool takesCommands() const override { return false; }
    bool canRecord() const override { return false; }
    int64_t startDelayMs() const override { return 0; }

private:
    const Recorder& recorder_;
};

}  // namespace

std::unique_ptr<RecorderState> recorderStateOf(Recorder& recorder) {
    if (DeckModel* model = recorder.model()) return std::make_unique<SimulatedRecorderState>(recorder, *model);
    return std::make_unique<OtherRecorderState>(recorder);
}

}  // namespace panelhost::soak
