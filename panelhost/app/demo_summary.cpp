#include "panelhost/app/demo_summary.h"

#include <algorithm>
#include <iomanip>
#include <sstream>

#include "panelhost/scenario/duration_text.h"
#include "panelhost/session/run_session.h"

namespace panelhost::app {

namespace {

// Codes are whole numbers; any other text an automatic might write sorts
// after them, by its characters.
bool codeBefore(const std::string& a, const std::string& b) {
    const bool aNumber = !a.empty() && std::all_of(a.begin(), a.end(), [](char c) { return c >= '0' && c <= '9'; });
    const bool bNumber = !b.empty() && std::all_of(b.begin(), b.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (aNumber != bNumber) return aNumber;
    if (aNumber && a.size() != b.size()) return a.size() < b.size();
    return a < b;
}

// Where each automatic's slots lie, for the summary.
std::vector<DemoSummary::Watched> watchedSlots(const session::RunSession& session,
                                               const std::vector<CompositeInstance>& composites) {
    std::vector<DemoSummary::Watched> all;
    for (const CompositeInstance& composite : composites) {
        DemoSummary::Watched watched;
        watched.composite = composite.name;
        if (const FacilityAutomatic* automatic = session.facility().find(composite.name)) {
            if (automatic->recorder != nullptr) {
                watched.transport = DemoSummary::Place{automatic->recorder->device(),
                                                       automatic->recorder->slot(hyperdeck_slot_map::transportSlot)};
            }
            if (automatic->studio != nullptr) {
                watched.studio = DemoSummary::Place{automatic->studio->device(), automatic->studio->slot()};
            }
        }
        if (!composite.errorFlag.empty()) {
            try {
                scenario::SlotRef flag;
                flag.instance = composite.errorFlag;
                watched.errorFlag = session.resolve(flag);
            } catch (const std::exception&) {
                // An error flag the host cannot place: its reports go uncounted.
            }
        }
        all.push_back(std::move(watched));
    }
    return all;
}

}  // namespace

DemoSummary::DemoSummary(std::vector<Watched> automatics, Now now) : now_(std::move(now)) {
    for (Watched& where : automatics) counts_.push_back(Counts{std::move(where), 0, false, 0, std::nullopt, {}});
    for (std::size_t i = 0; i < counts_.size(); ++i) {
        const Watched& where = counts_[i].where;
        for (const std::optional<Place>& place : {where.transport, where.studio, where.errorFlag}) {
            if (!place) continue;
            std::vector<std::size_t>& watchers = watching_[*place];
            if (watchers.empty() || watchers.back() != i) watchers.push_back(i);
        }
    }
}

void DemoSummary::onSlotChanged(int32_t device, int32_t slot, const std::string& value) {
    const Place place{device, slot};
    const auto watchers = watching_.find(place);
    if (watchers == watching_.end()) return;
    for (const std::size_t watcher : watchers->second) {
        Counts& counts = counts_[watcher];
        if (counts.where.transport == place) {
            // A publish repeats the state it is in: only going into record is a clip.
            const bool recording = value == "record";
            if (recording && !counts.recording) ++counts.clips;
            counts.recording = recording;
        }
        if (counts.where.studio == place) {
            const bool onAir = value == "2" || value == "3";
            if (onAir && !counts.onAirSince) counts.onAirSince = now_();
            if (!onAir && counts.onAirSince) {
                counts.onAirMs += now_() - *counts.onAirSince;
                counts.onAirSince.reset();
            }
        }
        // A cleared flag ("") reports nothing.
        if (counts.where.errorFlag == place && !value.empty()) ++counts.reports[value];
    }
}

std::vector<DemoSummary::Row> DemoSummary::rows() const {
    std::vector<Row> rows;
    for (const Counts& counts : counts_) {
        Row row;
        row.composite = counts.where.composite;
        row.clips = counts.clips;
        row.onAirMs = counts.onAirMs + (counts.onAirSince ? now_() - *counts.onAirSince : 0);
        row.reports.assign(counts.reports.begin(), counts.reports.end());
        std::sort(row.reports.begin(), row.reports.end(),
                  [](const auto& a, const auto& b) { return codeBefore(a.first, b.first); });
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string reportsText(const std::vector<std::pair<std::string, int>>& reports) {
    if (reports.empty()) return "none";
    std::string text;
    for (const auto& [code, times] : reports) {
        text += (text.empty() ? "" : ", ") + code + " x" + std::to_string(times);
    }
    return text;
}

void DemoSummary::print(std::ostream& out) const {
    const std::vector<Row> all = rows();
    size_t nameWidth = std::string("automatic").size();
    for (const Row& row : all) nameWidth = std::max(nameWidth, row.composite.size());
    std::ostringstream table;
    table << std::left << "  " << std::setw(static_cast<int>(nameWidth)) << "automatic"
          << "  clips recorded  time on air  reports by code\n";
    for (const Row& row : all) {
        table << "  " << std::setw(static_cast<int>(nameWidth)) << row.composite << "  " << std::setw(14)
              << row.clips << "  " << std::setw(11) << scenario::formatDuration(row.onAirMs) << "  "
              << reportsText(row.reports) << '\n';
    }
    out << table.str();
}

DemoSummaryObserver::DemoSummaryObserver(std::vector<CompositeInstance> composites, std::ostream& out)
    : composites_(std::move(composites)), out_(out) {}

DemoSummaryObserver::~DemoSummaryObserver() {
    if (session_ != nullptr && summary_) session_->host().removeObserver(*summary_);
}

void DemoSummaryObserver::runStarted(session::RunSession& session, const session::RunInHand&) {
    session_ = &session;
    // After the run the table counts up to its end, the session gone.
    summary_ = std::make_unique<DemoSummary>(watchedSlots(session, composites_), [this] {
        return session_ != nullptr ? session_->host().clock().nowMs() : endMs_;
    });
    session.addObserver(*summary_);
}

void DemoSummaryObserver::loaded(session::RunSession& session, const std::string&) {
    // The banner named the automatics; what is left to say is a facility
    // that simulates no recorder to name as the instance.
    if (session.composite().empty()) {
        out_ << "  note: the facility simulates no recorder, so no automatic is given an instance\n";
    }
}

void DemoSummaryObserver::runEnded(session::RunSession& session, const session::ScenarioResult&) {
    endMs_ = session.host().clock().nowMs();
    if (summary_) session.host().removeObserver(*summary_);
    session_ = nullptr;
}

void DemoSummaryObserver::print(std::ostream& out) const {
    if (summary_) summary_->print(out);
}

}  // namespace panelhost::app
