// The web panel's view of the run, kept up to date on the host's thread:
// it hears of every panel write, reported state, slot change and script
// event, and after each turn of the run loop in which any of them touched an
// automatic (or the log grew) it builds that automatic's JSON afresh
// (panel_snapshot.h) and publishes the whole snapshot and the change to the
// live feed (live_feed.h). A turn that changed nothing publishes
// nothing.
//
//   snapshot: {"run":ID,"title":..,"styles":{..},"faults":[..],"count":N,
//              "automatics":[{"index":0,...,"coverage":{..}},...],"log":[{"n":..,"who":..,"text":..},...]}
//
// Each automatic carries its coverage of the transmission
// (transmission_coverage.h): {"onAir":..,"onAirSince":..,"onAirUntil":..,
// "recording":..,"recordingSince":..,"clips":[..],"gaps":[{"from","to","cause"}],
// "gapsDropped":N,"line":".."}.
//   change:   {"count":N,"automatics":[only those that changed],"log":[lines since]}
//
// Memory: one JSON text per automatic and the last kLogTail log lines (of
// those the run still keeps, run_list.h).
//
// Threads and ownership: the host's thread. The feed observes the
// session's host from construction to destruction; the session and the
// live feed must outlive it.
#ifndef PANELHOST_WEB_PANEL_FEED_H
#define PANELHOST_WEB_PANEL_FEED_H

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "panelhost/core/host.h"
#include "panelhost/scenario/transmission_coverage.h"
#include "panelhost/session/run_session.h"
#include "panelhost/web/live_feed.h"
#include "panelhost/web/panel_snapshot.h"

namespace panelhost::web {

class PanelFeed final : public HostObserver {
public:
    static constexpr size_t kLogTail = 200;

    struct Header {
        std::string runId;      // tells one run's page from the next one's on the same port
        std::string title;
        std::string stylesJson;  // StyleTable::json()
    };

    // `coverage` is the run's, sampled before each of this feed's turns;
    // it must outlive the feed.
    PanelFeed(session::RunSession& session, LiveFeed& live, const scenario::CoverageWatch& coverage, Header header);
    ~PanelFeed() override;
    PanelFeed(const PanelFeed&) = delete;
    PanelFeed& operator=(const PanelFeed&) = delete;

    // After a turn of the run loop: publishes what changed, if anything.
    // The first call publishes the whole snapshot.
    void afterTurn();

    void onSlotChanged(int32_t device, int32_t slot, const std::string& value) override;
    void onPanelChanged(ScriptId id, const std::string& panel, const std::string& control,
                        const std::string& property, const std::string& value) override;
    void onStateReported(ScriptId id, const std::string& panel, const std::string& state) override;
    void onScriptEvent(ScriptId id, const std::string& what) override;

private:
    struct Shown {
        std::string composite;
        std::optional<ScriptId> id;
        ErrorOutputs outputs;
        std::string json;
    };
    std::string fullJson() const;
    std::string logEntry(size_t index, const session::RunSession::LogLine& line) const;

    session::RunSession& session_;
    LiveFeed& live_;
    Header header_;
    std::string faultsJson_;
    // The error outputs the facility names for each composite.
    std::map<std::string, std::pair<std::string, std::string>> errorInstances_;

    std::vector<Shown> shown_;
    const scenario::CoverageWatch& coverage_;
    std::deque<std::string> logTail_;
    size_t logSeen_ = 0;

    bool published_ = false;
    bool everything_ = true;             // rebuild every automatic
    std::set<ScriptId> touched_;         // scripts whose panel or state changed
    std::set<SlotAddress> slotsTouched_;  // slots set since the last turn
};

}  // namespace panelhost::web

#endif
