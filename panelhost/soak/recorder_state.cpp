#include "panelhost/soak/recorder_state.h"

#include "panelhost/facility/hyperdeck_driver.h"

namespace panelhost::soak {

namespace {

class SimulatedRecorderState final : public RecorderState {
public:
    explicit SimulatedRecorderState(const HyperdeckDriver& driver) : driver_(driver) {}
    bool recording() const override { return driver_.transport() == hyperdeck::Transport::record; }
    bool takesCommands() const override { return driver_.linkUp() && driver_.answering() && driver_.inControl(); }
    bool reportsChanges() const override { return driver_.linkUp() && driver_.inControl(); }

private:
    const HyperdeckDriver& driver_;
};

class OtherRecorderState final : public RecorderState {
public:
    explicit OtherRecorderState(const Recorder& recorder) : recorder_(recorder) {}
    bool recording() const override { return recorder_.transport() == hyperdeck::Transport::record; }
    bool takesCommands() const override { return true; }
    bool reportsChanges() const override { return true; }

private:
    const Recorder& recorder_;
};

}  // namespace

std::unique_ptr<RecorderState> recorderStateOf(const Recorder& recorder) {
    if (const auto* driver = dynamic_cast<const HyperdeckDriver*>(&recorder)) {
        return std::make_unique<SimulatedRecorderState>(*driver);
    }
    return std::make_unique<OtherRecorderState>(recorder);
}

}  // namespace panelhost::soak
