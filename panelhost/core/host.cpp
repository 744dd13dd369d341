#include "panelhost/core/host.h"

namespace panelhost {

struct Host::Impl {
    Clock& clock;
    HostSettings settings;
    PanelModel panels{""};
};

Host::Host(Clock& clock, HostSettings settings) : impl_(new Impl{clock, std::move(settings)}) {}
Host::~Host() = default;
const HostSettings& Host::settings() const { return impl_->settings; }
void Host::addObserver(HostObserver&) {}
void Host::removeObserver(HostObserver&) {}
ScriptId Host::loadScript(const std::string&, const std::string&) { throw HostError("not yet"); }
void Host::destroyScript(ScriptId) {}
std::string Host::sendParentMessage(ScriptId, const std::string&) { return std::string(); }
void Host::pressButton(ScriptId, const std::string&, const std::string&) {}
std::vector<ScriptId> Host::scripts() const { return {}; }
bool Host::isAlive(ScriptId) const { return false; }
void Host::attachDriver(int32_t, SlotDriver&) {}
void Host::detachDriver(int32_t) {}
bool Host::hasDriver(int32_t) const { return false; }
void Host::publish(int32_t, int32_t, const std::string&) {}
std::string Host::slotValue(int32_t, int32_t) const { return std::string(); }
bool Host::isRegistered(ScriptId, int32_t, int32_t) const { return false; }
Clock& Host::clock() { return impl_->clock; }
Host::TaskId Host::scheduleAfter(int64_t, std::function<void()>) { return 1; }
void Host::cancel(TaskId) {}
std::optional<int64_t> Host::nextDueMs() const { return std::nullopt; }
void Host::runDue() {}
void Host::runFor(int64_t) {}
bool Host::timerRunning(ScriptId, int32_t) const { return false; }
std::optional<int64_t> Host::timerPeriod(ScriptId, int32_t) const { return std::nullopt; }
PanelModel& Host::panels(ScriptId) { return impl_->panels; }
const PanelModel& Host::panels(ScriptId) const { return impl_->panels; }
PanelModel& Host::panels() { return impl_->panels; }
std::optional<std::string> Host::reportedState(ScriptId, const std::string&) const { return std::nullopt; }
std::optional<std::string> Host::instanceAnswer(const std::string&) const { return std::nullopt; }

}  // namespace panelhost
