/*
 * Turns samples of a studio and its recorder into a report of on-air times, clips and gaps, and
 * that report into a line of text. After a turn, the watch builds a sample for each automatic of
 * the session, hands it to the coverage object of that composite and notes whether the report
 * changed. The coverage object is a state machine: it compares a sample with the report the
 * previous one left, so samples must come in the order of time. A gap is open while the last entry
 * has an empty end; no separate field says so.
 */
#include "panelhost/scenario/transmission_coverage.h"

#include "panelhost/facility/composite_instances.h"
#include "panelhost/facility/recorder.h"
#include "panelhost/facility/facility_error.h"
#include "panelhost/session/run_session.h"

namespace panelhost::scenario {

namespace {

// Empty means that no code was reported yet and "0" that there is no failure; any other text
// counts as one, numeric or not.
bool failing(const std::string& flag) { return !flag.empty() && flag != "0"; }

}  // namespace

// The order ranks the causes: a lost link wins even before the first recording, while a failure or
// a new clip counts only once something was recorded. Flag "4" with the link up gives "a failure
// (status 4)" when started, else "the start of recording".
std::string TransmissionCoverage::causeOf(const CoverageSample& sample, bool started) {
    if (!sample.linkUp) return "the link to the deck was lost";
    // Before its first recording the code may be one left from before.
    if (failing(sample.flag) && started) return "a failure (status " + sample.flag + ")";
    if (sample.newClip && started) return "the restart of a new clip";
    return started ? "the recording stopped" : "the start of recording";
}

void TransmissionCoverage::openGap(int64_t ms, const std::string& time, const CoverageSample& sample) {
    // Gap 21 pushes out the oldest: 20 stay in the list and gapsDropped becomes 1.
    if (report_.gaps.size() == kKept) {
        report_.gaps.erase(report_.gaps.begin());
        ++report_.gapsDropped;
    }
    report_.gaps.push_back(Gap{time, "", causeOf(sample, recordedYet_)});
    // A lost link or a named failure is final. Other causes may be replaced while the gap lasts,
    // for which observe() needs the opening time and the flag of that moment.
    genericCause_ = sample.linkUp && !(failing(sample.flag) && recordedYet_);
    gapOpenedMs_ = ms;
    flagAtOpen_ = sample.flag;
}

bool TransmissionCoverage::observe(int64_t ms, const std::string& time, const CoverageSample& sample) {
    // Kept for the comparison at the end, which decides the return value.
    const Report before = report_;
    const bool gapOpen = !report_.gaps.empty() && report_.gaps.back().to.empty();
    if (sample.onAir && !report_.onAir) {
        // A new transmission: what the last one had is history.
        report_ = Report{};
        report_.onAir = true;
        report_.onAirSince = time;
        recordedYet_ = false;
        if (!sample.recording) openGap(ms, time, sample);
    } else if (!sample.onAir && report_.onAir) {
        report_.onAir = false;
        report_.onAirUntil = time;
        if (gapOpen) report_.gaps.back().to = time;
    } else if (report_.onAir) {
        // An open gap ends with the first recording sample, and a new one opens when recording
        // stops. Otherwise a generic cause may be replaced: at once for a lost link, a changed
        // failure code or one seen after a recording, but only after 3000 ms for a code that stood
        // at the opening. Such a gap opened at 10000 keeps its cause at 12999 and takes the
        // failure at 13000.
        if (sample.recording && gapOpen) {
            report_.gaps.back().to = time;
        } else if (!sample.recording && !gapOpen && report_.recording) {
            openGap(ms, time, sample);
        } else if (gapOpen && genericCause_ &&
                   (!sample.linkUp ||
                    (failing(sample.flag) &&
                     (sample.flag != flagAtOpen_ || recordedYet_ || ms - gapOpenedMs_ >= kStaleFlagMs)))) {
            // Said better once the automatic reports why.
            report_.gaps.back().cause = causeOf(sample, true);
            genericCause_ = false;
        }
    }
    if (sample.recording && report_.onAir) {
        recordedYet_ = true;
        // Only the last clip is compared, so a clip resumed after a gap is not listed twice, while
        // A, B, A gives three entries.
        if (!sample.clip.empty() && (report_.clips.empty() || report_.clips.back() != sample.clip)) {
            if (report_.clips.size() == kKept) report_.clips.erase(report_.clips.begin());
            report_.clips.push_back(sample.clip);
        }
    }
    // Read after a possible reset above: a recorder that already ran when the studio went on air
    // gets the start of the transmission as its recordingSince.
    const bool wasRecording = report_.recording;
    report_.recording = sample.recording;
    if (sample.recording && !wasRecording) report_.recordingSince = time;
    if (!sample.recording) report_.recordingSince.clear();
    // Only the last gap can change in place, so the others need no comparison. At the limit a new
    // gap leaves the size at 20, and gapsDropped tells the difference.
    return report_.onAir != before.onAir || report_.onAirSince != before.onAirSince ||
           report_.onAirUntil != before.onAirUntil || report_.recording != before.recording ||
           report_.recordingSince != before.recordingSince || report_.clips != before.clips ||
           report_.gaps.size() != before.gaps.size() || report_.gapsDropped != before.gapsDropped ||
           (!report_.gaps.empty() &&
            (report_.gaps.back().to != before.gaps.back().to || report_.gaps.back().cause != before.gaps.back().cause));
}

std::string TransmissionCoverage::line(const Report& report) {
    if (report.onAirSince.empty()) return "never on air";
    std::string text = "on air " + (report.onAir ? "since " + report.onAirSince
                                                 : report.onAirSince + " to " + report.onAirUntil);
    if (report.clips.empty()) {
        text += "; nothing recorded";
    } else {
        text += "; recorded in ";
        for (size_t i = 0; i < report.clips.size(); ++i) text += (i > 0 ? ", " : "") + report.clips[i];
    }
    if (report.recording) text += "; recording since " + report.recordingSince;
    // Dropped gaps count too: 20 kept and 3 dropped read "23 gaps (the last 20)".
    const size_t gaps = report.gaps.size() + report.gapsDropped;
    if (gaps == 0) return text + "; no gap";
    text += "; " + std::to_string(gaps) + (gaps == 1 ? " gap" : " gaps");
    if (report.gapsDropped > 0) text += " (the last " + std::to_string(report.gaps.size()) + ")";
    text += ":";
    for (const TransmissionCoverage::Gap& gap : report.gaps) {
        text += " " + gap.from + " to " + (gap.to.empty() ? "now" : gap.to) + ", " + gap.cause + ";";
    }
    text.pop_back();
    return text;
}

CoverageWatch::CoverageWatch(RunSession& session, std::function<std::string()> clockText)
    : session_(session), clockText_(std::move(clockText)) {
    // Where each composite's error flag is, once: the facility's instances
    // stay as they were read.
    try {
        for (const CompositeInstance& composite :
             readCompositeInstances(session.host().settings().facilityDir).composites) {
            if (composite.errorFlag.empty()) continue;
            try {
                SlotRef ref;
                ref.instance = composite.errorFlag;
                // A composite without an entry here is sampled with an empty flag, which never
                // counts as a failure.
                flagSlots_[composite.name] = session.resolve(ref);
            } catch (const std::exception&) {
                // No such instance in this facility: no failure to name.
            }
        }
    } catch (const FacilityError&) {
        // The session read it at its start; without it the causes name no failure.
    }
}

CoverageSample CoverageWatch::sampleOf(const std::string& composite) const {
    CoverageSample sample;
    const FacilityAutomatic* automatic = session_.facility().find(composite);
    if (automatic == nullptr) return sample;
    if (automatic->studio != nullptr) {
        const std::string& status = automatic->studio->text();
        sample.onAir = status == "2" || status == "3";
        sample.newClip = status == "3";
    }
    if (automatic->recorder != nullptr) {
        const Recorder& recorder = *automatic->recorder;
        sample.recording = recorder.transport() == hyperdeck::Transport::record;
        sample.clip = recorder.clipName();
        sample.linkUp = !recorder.lastKnownSince();
        if (!sample.linkUp) sample.recording = false;  // not known to record
    }
    const auto flag = flagSlots_.find(composite);
    if (flag != flagSlots_.end()) sample.flag = session_.host().slotValue(flag->second.first, flag->second.second);
    return sample;
}

const std::vector<std::string>& CoverageWatch::afterTurn() {
    changed_.clear();
    // Both clocks are read once, so the automatics sampled in a turn share one time.
    const std::string now = clockText_();
    const int64_t ms = session_.host().clock().nowMs();
    for (const RunSession::AutomaticView& view : session_.automatics()) {
        // Must come before coverage_[...] below, which creates the entry and would make each
        // composite look known.
        if (coverage_.count(view.composite) == 0) order_.push_back(view.composite);
        if (coverage_[view.composite].observe(ms, now, sampleOf(view.composite))) changed_.push_back(view.composite);
    }
    return changed_;
}

const TransmissionCoverage::Report* CoverageWatch::report(const std::string& composite) const {
    const auto at = coverage_.find(composite);
    return at == coverage_.end() ? nullptr : &at->second.report();
}

std::vector<std::string> CoverageWatch::summary() const {
    std::vector<std::string> lines;
    if (order_.empty()) return lines;
    lines.push_back("Coverage of the transmissions:");
    for (const std::string& composite : order_) {
        lines.push_back("  " + composite + ": " + TransmissionCoverage::line(coverage_.at(composite).report()));
    }
    return lines;
}

}  // namespace panelhost::scenario
