#include "panelhost/explore/exhaustive_phase.h"

#include <chrono>
#include <stdexcept>

namespace panelhost::explore {

LevelShare runLevelShare(SequenceRunner& runner, const WaitRuns& waits, size_t length,
                         const std::vector<uint8_t>& previous, int worker, int workers,
                         const std::function<bool()>& stopRequested) {
    LevelShare share;
    PhaseTally& tally = share.tally;
    const uint64_t count = sequencesOfLength(length);
    if (length > 0 && previous.size() != sequencesOfLength(length - 1)) {
        throw std::invalid_argument("the marks of the shorter sequences are not all there");
    }
    for (uint64_t index = static_cast<uint64_t>(worker); index < count; index += static_cast<uint64_t>(workers)) {
        if (stopRequested && stopRequested()) {
            tally.stopped = true;
            break;
        }
        ++tally.sequences;
        // The sequence without its last letter.
        const uint8_t prefix = length == 0 ? uint8_t{openMark} : previous[index / alphabetSize];
        if (prefix != openMark) {
            ++(prefix == prunedMark ? tally.pruned : tally.inherited);
            share.marks.push_back(prefix);
            continue;
        }
        const Sequence sequence = sequenceAt(length, index);
        if (!waits.canonical(sequence)) {
            ++tally.pruned;
            share.marks.push_back(prunedMark);
            continue;
        }
        const auto began = std::chrono::steady_clock::now();
        const SequenceOutcome outcome = runner.run(sequence);
        tally.runSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        tally.moments += outcome.moments;
        uint8_t mark = openMark;
        switch (outcome.kind) {
            case SequenceOutcome::Kind::held: ++tally.run; break;
            case SequenceOutcome::Kind::noOp:
                ++tally.pruned;
                ++tally.cutShort;
                mark = prunedMark;
                break;
            case SequenceOutcome::Kind::breached: {
                ++tally.run;
                Finding finding;
                finding.length = length;
                finding.index = index;
                finding.promise = soak::invariantText(outcome.breach->invariant);
                finding.message = outcome.breach->message;
                finding.atMs = outcome.breach->atMs;
                tally.found(finding);
                if (outcome.breach->atMs <= lastLetterMs(sequence)) mark = brokenEarlyMark;
                break;
            }
            case SequenceOutcome::Kind::failed:
                ++tally.run;
                ++tally.failed;
                if (!tally.firstFailure) tally.firstFailure = sequenceText(sequence) + ": " + outcome.problem;
                break;
        }
        share.marks.push_back(mark);
    }
    return share;
}

std::vector<uint8_t> mergeMarks(size_t length, const std::vector<LevelShare>& shares) {
    const uint64_t count = sequencesOfLength(length);
    std::vector<uint8_t> marks(count, openMark);
    const uint64_t workers = shares.size();
    for (uint64_t w = 0; w < workers; ++w) {
        const std::vector<uint8_t>& own = shares[w].marks;
        for (uint64_t k = 0; k < own.size(); ++k) {
            const uint64_t index = w + k * workers;
            if (index >= count) throw std::invalid_argument("a worker marked more sequences than there are");
            marks[index] = own[k];
        }
    }
    return marks;
}

std::string encode(const LevelShare& share) {
    const std::string tally = encode(share.tally);
    std::string bytes = std::to_string(share.marks.size()) + "\n";
    bytes.append(share.marks.begin(), share.marks.end());
    return bytes + tally;
}

LevelShare decodeShare(const std::string& bytes) {
    const size_t line = bytes.find('\n');
    if (line == std::string::npos || line == 0 || line > 20 ||
        bytes.find_first_not_of("0123456789") != line) {
        throw std::runtime_error("a worker's marks could not be read");
    }
    const uint64_t count = std::stoull(bytes.substr(0, line));
    if (count > bytes.size() - line - 1) throw std::runtime_error("a worker's marks are cut short");
    LevelShare share;
    share.marks.assign(bytes.begin() + static_cast<std::ptrdiff_t>(line + 1),
                       bytes.begin() + static_cast<std::ptrdiff_t>(line + 1 + count));
    for (const uint8_t mark : share.marks) {
        if (mark > brokenEarlyMark) throw std::runtime_error("a worker's marks could not be read");
    }
    share.tally = decodeTally(bytes.substr(line + 1 + count));
    return share;
}

int64_t lastLetterMs(const Sequence& sequence) {
    int64_t ms = sequenceStartMs;
    for (const Letter letter : sequence) ms += waitMs(letter).value_or(0);
    return ms;
}

}  // namespace panelhost::explore
