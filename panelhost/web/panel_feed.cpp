#include "panelhost/web/panel_feed.h"

#include <algorithm>

#include "panelhost/facility/composite_instances.h"
#include "panelhost/facility/facility_error.h"
#include "panelhost/web/fault_offers.h"
#include "panelhost/web/json_text.h"

namespace panelhost::web {

namespace {

std::string faultOffersJson() {
    JsonWriter json;
    json.beginArray();
    for (const FaultOffer& offer : faultOffers()) {
        json.beginObject();
        json.key("name").value(offer.name).key("label").value(offer.label);
        json.key("arguments").beginArray();
        for (const FaultArgument& argument : offer.arguments) {
            static const char* const kinds[] = {"choice", "seconds", "milliseconds", "text"};
            json.beginObject();
            json.key("field").value(argument.field).key("label").value(argument.label);
            json.key("kind").value(kinds[static_cast<int>(argument.kind)]);
            json.key("choices").beginArray();
            for (const std::string& choice : argument.choices) json.value(choice);
            json.endArray();
            json.endObject();
        }
        json.endArray();
        json.endObject();
    }
    json.endArray();
    return json.text();
}

std::string coverageJson(const scenario::TransmissionCoverage::Report* report) {
    const scenario::TransmissionCoverage::Report none;
    const scenario::TransmissionCoverage::Report& shown = report != nullptr ? *report : none;
    JsonWriter json;
    json.beginObject();
    json.key("onAir").boolean(shown.onAir);
    json.key("onAirSince").value(shown.onAirSince);
    json.key("onAirUntil").value(shown.onAirUntil);
    json.key("recording").boolean(shown.recording);
    json.key("recordingSince").value(shown.recordingSince);
    json.key("clips").beginArray();
    for (const std::string& clip : shown.clips) json.value(clip);
    json.endArray();
    json.key("gaps").beginArray();
    for (const scenario::TransmissionCoverage::Gap& gap : shown.gaps) {
        json.beginObject().key("from").value(gap.from).key("to").value(gap.to).key("cause").value(gap.cause).endObject();
    }
    json.endArray();
    json.key("gapsDropped").number(static_cast<int64_t>(shown.gapsDropped));
    json.key("line").value(scenario::TransmissionCoverage::line(shown));
    json.endObject();
    return json.text();
}

bool touches(const ErrorOutputs& outputs, const std::set<SlotAddress>& slots) {
    return (outputs.flag && slots.count(*outputs.flag) > 0) ||
           (outputs.message && slots.count(*outputs.message) > 0);
}

}  // namespace

PanelFeed::PanelFeed(session::RunSession& session, LiveFeed& live, const scenario::CoverageWatch& coverage,
                     Header header)
    : session_(session), live_(live), header_(std::move(header)), faultsJson_(faultOffersJson()), coverage_(coverage) {
    try {
        for (const CompositeInstance& composite : readCompositeInstances(session.host().settings().facilityDir).composites) {
            errorInstances_[composite.name] = {composite.errorFlag, composite.errorMessage};
        }
    } catch (const FacilityError&) {
        // The session read the same file at its start; should it be gone
        // now, the outputs come from the automatics' panels alone.
    }
    session_.host().addObserver(*this);
}

PanelFeed::~PanelFeed() { session_.host().removeObserver(*this); }

void PanelFeed::onSlotChanged(int32_t device, int32_t slot, const std::string&) {
    slotsTouched_.insert(SlotAddress{device, slot});
}

void PanelFeed::onPanelChanged(ScriptId id, const std::string&, const std::string&, const std::string&,
                               const std::string&) {
    touched_.insert(id);
}

void PanelFeed::onStateReported(ScriptId id, const std::string&, const std::string&) { touched_.insert(id); }

void PanelFeed::onScriptEvent(ScriptId, const std::string& what) {
    // A script loaded or gone changes which automatics there are.
    if (what.rfind("loaded", 0) == 0 || what.rfind("load failed", 0) == 0 || what == "destroyed") everything_ = true;
}

std::string PanelFeed::logEntry(size_t index, const session::RunSession::LogLine& line) const {
    JsonWriter json;
    json.beginObject();
    json.key("n").number(static_cast<int64_t>(index));
    json.key("who").value(session_.compositeOf(line.by));
    json.key("text").value(line.text);
    json.endObject();
    return json.text();
}

void PanelFeed::afterTurn() {
    const std::vector<session::RunSession::AutomaticView> views = session_.automatics();
    if (views.size() != shown_.size()) everything_ = true;
    shown_.resize(views.size());

    const std::vector<std::string>& covered = coverage_.changedLastTurn();
    std::vector<size_t> changed;
    for (size_t i = 0; i < views.size(); ++i) {
        Shown& shown = shown_[i];
        const bool again = everything_ ||
                           std::find(covered.begin(), covered.end(), views[i].composite) != covered.end() || shown.composite != views[i].composite || shown.id != views[i].id ||
                           (views[i].id && touched_.count(*views[i].id) > 0) || touches(shown.outputs, slotsTouched_);
        if (!again) continue;
        shown.composite = views[i].composite;
        shown.id = views[i].id;
        const auto instances = errorInstances_.find(shown.composite);
        shown.outputs = instances == errorInstances_.end()
                            ? errorOutputsOf(session_, shown.id, "", "")
                            : errorOutputsOf(session_, shown.id, instances->second.first, instances->second.second);
        std::string json = automaticJson(session_, views[i], shown.outputs);
        // "index" first, so that the page can place it; the coverage last.
        json = "{\"index\":" + std::to_string(i) + "," + json.substr(1);
        json.pop_back();
        json += ",\"coverage\":" + coverageJson(coverage_.report(shown.composite)) + "}";
        if (json == shown.json && !everything_) continue;  // written again, the same
        shown.json = std::move(json);
        changed.push_back(i);
    }
    everything_ = false;
    touched_.clear();
    slotsTouched_.clear();

    // The lines from before the page existed are the run's too: the first
    // turn takes the tail of what the run keeps.
    const scenario::RunList& lines = session_.allLogLines();
    std::vector<std::string> newLines;
    const size_t tail = lines.size() > kLogTail ? lines.size() - kLogTail : 0;
    const size_t from = std::max({logSeen_, lines.firstKept(), tail});
    for (size_t i = from; i < lines.size(); ++i) newLines.push_back(logEntry(i, lines[i]));
    logSeen_ = lines.size();
    if (changed.empty() && newLines.empty() && published_) return;
    published_ = true;
    for (const std::string& entry : newLines) logTail_.push_back(entry);
    while (logTail_.size() > kLogTail) logTail_.pop_front();

    JsonWriter change;
    change.beginObject();
    change.key("count").number(static_cast<int64_t>(shown_.size()));
    change.key("automatics").beginArray();
    for (const size_t i : changed) change.raw(shown_[i].json);
    change.endArray();
    change.key("log").beginArray();
    for (const std::string& entry : newLines) change.raw(entry);
    change.endArray();
    change.endObject();
    live_.publish(fullJson(), change.text());
}

std::string PanelFeed::fullJson() const {
    JsonWriter json;
    json.beginObject();
    json.key("run").value(header_.runId);
    json.key("title").value(header_.title);
    json.key("styles").raw(header_.stylesJson);
    json.key("faults").raw(faultsJson_);
    json.key("count").number(static_cast<int64_t>(shown_.size()));
    json.key("automatics").beginArray();
    for (const Shown& shown : shown_) json.raw(shown.json);
    json.endArray();
    json.key("log").beginArray();
    for (const std::string& entry : logTail_) json.raw(entry);
    json.endArray();
    json.endObject();
    return json.text();
}

}  // namespace panelhost::web
