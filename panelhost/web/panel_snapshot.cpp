#include "panelhost/web/panel_snapshot.h"

#include "panelhost/facility/recorder.h"
#include "panelhost/scenario/scenario_text.h"
#include "panelhost/web/fault_offers.h"
#include "panelhost/web/json_text.h"
#include "panelhost/web/status_meanings.h"

namespace panelhost::web {

namespace {

const char* const kPanel = "1";

std::optional<int32_t> number(const PanelModel& panel, const char* control) {
    const std::optional<std::string> text = panel.property(kPanel, control, "text");
    if (!text) return std::nullopt;
    return scenario::wholeNumber(*text);
}

std::optional<SlotAddress> fromPanel(const Host& host, ScriptId id, const char* deviceControl,
                                     const char* offsetControl) {
    const PanelModel& panel = host.panels(id);
    const std::optional<int32_t> device = number(panel, deviceControl);
    const std::optional<int32_t> offset = number(panel, offsetControl);
    if (!device || !offset || *device < 1 || *offset < kFirstSlot || *offset > kLastSlot) return std::nullopt;
    return SlotAddress{*device, *offset};
}

std::optional<SlotAddress> fromFacility(const session::RunSession& session, const std::string& instance) {
    if (instance.empty()) return std::nullopt;
    try {
        scenario::SlotRef ref;
        ref.instance = instance;
        return session.resolve(ref);
    } catch (const std::exception&) {
        return std::nullopt;  // the facility cannot place it: nothing to show
    }
}

}  // namespace

ErrorOutputs errorOutputsOf(const session::RunSession& session, std::optional<ScriptId> id,
                            const std::string& flagInstance, const std::string& messageInstance) {
    ErrorOutputs outputs;
    if (id) {
        outputs.flag = fromPanel(session.host(), *id, "ErrFlg_InfoID", "ErrFlg_InfoOffset");
        outputs.message = fromPanel(session.host(), *id, "ErrMsg_InfoID", "ErrMsg_InfoOffset");
    }
    if (!outputs.flag) outputs.flag = fromFacility(session, flagInstance);
    if (!outputs.message) outputs.message = fromFacility(session, messageInstance);
    return outputs;
}

std::string automaticJson(const session::RunSession& session, const session::RunSession::AutomaticView& view,
                          const ErrorOutputs& outputs) {
    const Host& host = session.host();
    JsonWriter json;
    json.beginObject();
    json.key("composite").value(view.composite);
    json.key("alive").boolean(view.id && host.isAlive(*view.id));

    const std::optional<std::string> state = view.id ? host.reportedState(*view.id, kPanel) : std::nullopt;
    json.key("state");
    if (state) {
        json.value(*state);
    } else {
        json.null();
    }

    json.key("flag").beginObject();
    const std::string code = outputs.flag ? host.slotValue(outputs.flag->first, outputs.flag->second) : "";
    json.key("code").value(code);
    json.key("meaning").value(statusMeaning(code));
    json.key("message").value(outputs.message ? host.slotValue(outputs.message->first, outputs.message->second) : "");
    json.endObject();

    const FacilityAutomatic* automatic = session.facility().find(view.composite);
    json.key("recorder").beginObject();
    if (automatic != nullptr && automatic->recorder != nullptr) {
        const Recorder& recorder = *automatic->recorder;
        json.key("kind").value(recorder.kind());
        json.key("summary").value(recorder.summary());
        // While a deck's link is down, what the page shows of it is only what it said before.
        const std::optional<std::string> since = recorder.lastKnownSince();
        json.key("lastKnownSince");
        if (since) {
            json.value(*since);
        } else {
            json.null();
        }
        json.key("faults").beginArray();
        for (const std::string& name : faultsTakenBy(recorder)) json.value(name);
        json.endArray();
    } else {
        json.key("kind").value("none");
        json.key("summary").value(automatic != nullptr ? automatic->recorderProblem : "no such composite");
        json.key("lastKnownSince").null();
        json.key("faults").beginArray().endArray();
    }
    json.endObject();
    json.key("studio").value(automatic != nullptr && automatic->studio != nullptr ? automatic->studio->text() : "");

    json.key("controls").beginObject();
    if (view.id) {
        const PanelModel& panel = host.panels(*view.id);
        for (const std::string& control : panel.controls(kPanel)) {
            json.key(control).beginObject();
            for (const PanelModel::Property& property : panel.properties(kPanel, control)) {
                json.key(property.first).value(property.second);
            }
            json.endObject();
        }
    }
    json.endObject();
    json.endObject();
    return json.text();
}

}  // namespace panelhost::web
