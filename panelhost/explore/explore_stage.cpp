#include "panelhost/explore/explore_stage.h"

#include <optional>
#include <sstream>
#include <stdexcept>

#include "panelhost/explore/explore_facility.h"
#include "panelhost/facility/simulated_deck.h"
#include "panelhost/facility/studio_status_source.h"
#include "panelhost/session/run_session.h"
#include "panelhost/soak/standing_state.h"

namespace panelhost::explore {

namespace {

using scenario::Action;

// The host a scenario run makes (RunSession's): the facility folder and the
// run's calendar start.
HostSettings hostSettingsFor(const std::string& facilityDir) {
    const scenario::CalendarStart calendar;
    HostSettings settings;
    settings.facilityDir = facilityDir;
    settings.year = calendar.year;
    settings.month = calendar.month;
    settings.day = calendar.day;
    settings.hour = calendar.hour;
    settings.minute = calendar.minute;
    settings.second = calendar.second;
    settings.millisecond = calendar.millisecond;
    return settings;
}

class BareStage final : public Stage {
public:
    BareStage(VirtualClock& clock, const std::string& pluginPath, const std::string& facilityDir)
        : pluginPath_(pluginPath),
          host_(clock, hostSettingsFor(facilityDir)),
          recorder_(host_, exploredComposite().recorderDevice, exploredComposite().recorderOffset),
          studio_(host_, exploredComposite().studioSlot.device, exploredComposite().studioSlot.slot) {
        // As Facility::start: the recorder takes its infodriver and publishes
        // everything, then the studio says "off".
        recorder_.start();
        studio_.set(StudioStatus::off);
    }
    // The automatic goes while the recorder and the studio are still there,
    // as a session ends.
    ~BareStage() override {
        try {
            if (automatic_ != kNoScript && host_.isAlive(automatic_)) host_.destroyScript(automatic_);
        } catch (...) {
            // The host reports what went wrong through its observers.
        }
    }

    Host& host() override { return host_; }
    Recorder& recorder() override { return recorder_; }
    ScriptId automatic() const override { return automatic_; }

    void perform(const Action& action) override {
        const int64_t now = host_.clock().nowMs();
        switch (action.kind) {
            case Action::Kind::load:
                automatic_ = host_.loadScript(pluginPath_, action.text);
                break;
            case Action::Kind::message:
                host_.sendParentMessage(automatic_, action.text);
                break;
            case Action::Kind::studio:
                studio_.set(static_cast<StudioStatus>(std::stoi(action.text)));
                break;
            case Action::Kind::fault: fault(action.fault); break;
            default: throw std::invalid_argument("the explorer takes no such step");
        }
        runUntil(now);
    }

private:
    void fault(const scenario::Fault& fault) {
        const FaultAnswer answer = recorder_.faults()->apply(fault);
        if (!answer) throw std::runtime_error(answer.why());
    }

    std::string pluginPath_;
    Host host_;
    SimulatedDeck recorder_;
    StudioStatusSource studio_;
    ScriptId automatic_ = kNoScript;
};

class SessionStage final : public Stage {
public:
    SessionStage(VirtualClock& clock, const std::string& pluginPath, const std::string& facilityDir)
        : session_(clock, session::SessionSettings{pluginPath, facilityDir, scenario::CalendarStart{}},
                   // A run looks back at nothing but the last log line.
                   scenario::RunList::Limits{64, 8 * 1024}) {
        const std::string& name = exploredComposite().name;
        const FacilityAutomatic* automatic = session_.facility().find(name);
        recorder_ = automatic != nullptr ? automatic->recorder : nullptr;
        if (recorder_ == nullptr || recorder_->model() == nullptr || recorder_->faults() == nullptr ||
            automatic->studio == nullptr) {
            throw std::runtime_error("the explorer's facility " + facilityDir + " does not simulate " + name +
                                     " with a simulated recorder and a studio");
        }
        // The steps act on the automatic of this composite, as the replay's
        // first "use" line says.
        session_.use(name);
    }

    Host& host() override { return session_.host(); }
    Recorder& recorder() override { return *recorder_; }
    ScriptId automatic() const override { return session_.automatic().value_or(kNoScript); }

    void perform(const Action& action) override {
        const int64_t now = session_.host().clock().nowMs();
        std::ostringstream ignored;
        session_.perform(action, ignored);
        session_.runUntil(now);
    }

    std::vector<soak::ReplayWriter::Closing> standing() override {
        return soak::standingExpectations(session_, {exploredComposite()});
    }

private:
    session::RunSession session_;
    Recorder* recorder_ = nullptr;
};

}  // namespace

void Stage::runUntil(int64_t ms) {
    Host& h = host();
    const int64_t now = h.clock().nowMs();
    h.runFor(ms > now ? ms - now : 0);
}

std::unique_ptr<Stage> makeBareStage(VirtualClock& clock, const std::string& pluginPath,
                                     const std::string& facilityDir) {
    return std::make_unique<BareStage>(clock, pluginPath, facilityDir);
}

std::unique_ptr<Stage> makeSessionStage(VirtualClock& clock, const std::string& pluginPath,
                                        const std::string& facilityDir) {
    return std::make_unique<SessionStage>(clock, pluginPath, facilityDir);
}

}  // namespace panelhost::explore
