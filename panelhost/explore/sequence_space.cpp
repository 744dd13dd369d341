#include "panelhost/explore/sequence_space.h"

#include <stdexcept>
#include <vector>

namespace panelhost::explore {

namespace {

std::vector<Letter> waits() {
    std::vector<Letter> all;
    for (const Letter letter : alphabet()) {
        if (waitMs(letter)) all.push_back(letter);
    }
    return all;
}

int64_t sumOf(const Sequence& run) {
    int64_t sum = 0;
    for (const Letter letter : run) sum += *waitMs(letter);
    return sum;
}

// Shorter first, then in the alphabet's order.
bool before(const Sequence& a, const Sequence& b) {
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
}

}  // namespace

uint64_t sequencesOfLength(size_t length) {
    if (length > longestEnumerated) throw std::invalid_argument("sequences of more than 8 letters are not enumerated");
    uint64_t count = 1;
    for (size_t i = 0; i < length; ++i) count *= alphabetSize;
    return count;
}

uint64_t sequencesUpTo(size_t longest) {
    uint64_t count = 0;
    for (size_t length = 0; length <= longest; ++length) count += sequencesOfLength(length);
    return count;
}

Sequence sequenceAt(size_t length, uint64_t index) {
    if (index >= sequencesOfLength(length)) throw std::out_of_range("no sequence of that index");
    Sequence sequence(length);
    for (size_t i = length; i-- > 0;) {
        sequence[i] = static_cast<Letter>(index % alphabetSize);
        index /= alphabetSize;
    }
    return sequence;
}

uint64_t indexOf(const Sequence& sequence) {
    uint64_t index = 0;
    for (const Letter letter : sequence) index = index * alphabetSize + static_cast<uint64_t>(letter);
    return index;
}

WaitRuns::WaitRuns(size_t longest) {
    const std::vector<Letter> letters = waits();
    // Every run, shortest first, each length in order: the first run met
    // with a sum is its canonical one.
    std::vector<Sequence> runs{Sequence{}};
    for (size_t length = 1; length <= longest; ++length) {
        std::vector<Sequence> longer;
        for (const Sequence& run : runs) {
            if (run.size() != length - 1) continue;
            for (const Letter letter : letters) {
                Sequence next = run;
                next.push_back(letter);
                longer.push_back(next);
            }
        }
        for (const Sequence& run : longer) {
            const auto found = canonical_.find(sumOf(run));
            if (found == canonical_.end() || before(run, found->second)) canonical_[sumOf(run)] = run;
        }
        runs.insert(runs.end(), longer.begin(), longer.end());
    }
}

bool WaitRuns::canonical(const Sequence& sequence) const {
    for (size_t i = 0; i < sequence.size();) {
        if (!waitMs(sequence[i])) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < sequence.size() && waitMs(sequence[end])) ++end;
        const Sequence run(sequence.begin() + static_cast<std::ptrdiff_t>(i),
                           sequence.begin() + static_cast<std::ptrdiff_t>(end));
        const auto found = canonical_.find(sumOf(run));
        if (found == canonical_.end() || found->second != run) return false;
        i = end;
    }
    return true;
}

}  // namespace panelhost::explore
