#include "panelhost/explore/phase_tally.h"

#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace panelhost::explore {

namespace {

// Texts on one line each: tabs, line ends and the escape itself escaped.
std::string escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: out += c;
        }
    }
    return out;
}

std::string unescaped(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        out += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
    }
    return out;
}

std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> all;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        all.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) return all;
        start = tab + 1;
    }
}

uint64_t number(const std::string& text) {
    size_t used = 0;
    const unsigned long long value = std::stoull(text, &used);
    if (used != text.size()) throw std::invalid_argument(text);
    return value;
}

}  // namespace

bool comesBefore(const Finding& a, const Finding& b) {
    return a.length != b.length ? a.length < b.length : a.index < b.index;
}

uint64_t PhaseTally::breachingCount() const {
    uint64_t count = 0;
    for (const auto& [promise, n] : breaching) count += n;
    return count;
}

std::optional<Finding> PhaseTally::firstFinding() const {
    std::optional<Finding> earliest;
    for (const auto& [promise, finding] : first) {
        if (!earliest || comesBefore(finding, *earliest)) earliest = finding;
    }
    return earliest;
}

void PhaseTally::found(const Finding& finding) {
    ++breaching[finding.promise];
    const auto known = first.find(finding.promise);
    if (known == first.end() || comesBefore(finding, known->second)) first[finding.promise] = finding;
}

void PhaseTally::merge(const PhaseTally& other) {
    sequences += other.sequences;
    run += other.run;
    pruned += other.pruned;
    cutShort += other.cutShort;
    inherited += other.inherited;
    failed += other.failed;
    moments += other.moments;
    runSeconds += other.runSeconds;
    stopped = stopped || other.stopped;
    for (const auto& [promise, n] : other.breaching) breaching[promise] += n;
    for (const auto& [promise, finding] : other.first) {
        const auto known = first.find(promise);
        if (known == first.end() || comesBefore(finding, known->second)) first[promise] = finding;
    }
    if (!firstFailure) firstFailure = other.firstFailure;
}

std::string encode(const PhaseTally& tally) {
    std::ostringstream out;
    char seconds[64];
    std::snprintf(seconds, sizeof seconds, "%.6f", tally.runSeconds);
    out << "tally\t" << tally.sequences << '\t' << tally.run << '\t' << tally.pruned << '\t' << tally.cutShort
        << '\t' << tally.inherited << '\t' << tally.failed << '\t' << tally.moments << '\t' << seconds << '\t'
        << (tally.stopped ? 1 : 0) << '\n';
    for (const auto& [promise, n] : tally.breaching) out << "breaching\t" << n << '\t' << escaped(promise) << '\n';
    for (const auto& [promise, f] : tally.first) {
        out << "first\t" << f.length << '\t' << f.index << '\t' << f.atMs << '\t' << escaped(f.promise) << '\t'
            << escaped(f.message) << '\n';
    }
    if (tally.firstFailure) out << "failure\t" << escaped(*tally.firstFailure) << '\n';
    return out.str();
}

PhaseTally decodeTally(const std::string& bytes) {
    PhaseTally tally;
    std::istringstream in(bytes);
    bool headed = false;
    try {
        for (std::string line; std::getline(in, line);) {
            const std::vector<std::string> f = fields(line);
            if (f[0] == "tally" && f.size() == 10) {
                tally.sequences = number(f[1]);
                tally.run = number(f[2]);
                tally.pruned = number(f[3]);
                tally.cutShort = number(f[4]);
                tally.inherited = number(f[5]);
                tally.failed = number(f[6]);
                tally.moments = number(f[7]);
                tally.runSeconds = std::stod(f[8]);
                tally.stopped = f[9] == "1";
                headed = true;
            } else if (f[0] == "breaching" && f.size() == 3) {
                tally.breaching[unescaped(f[2])] = number(f[1]);
            } else if (f[0] == "first" && f.size() == 6) {
                Finding finding;
                finding.length = static_cast<size_t>(number(f[1]));
                finding.index = number(f[2]);
                finding.atMs = static_cast<int64_t>(number(f[3]));
                finding.promise = unescaped(f[4]);
                finding.message = unescaped(f[5]);
                tally.first[finding.promise] = finding;
            } else if (f[0] == "failure" && f.size() == 2) {
                tally.firstFailure = unescaped(f[1]);
            } else {
                throw std::invalid_argument(line);
            }
        }
    } catch (const std::logic_error&) {  // stoull, stod, or a line of no known kind
        headed = false;
    }
    if (!headed) throw std::runtime_error("a worker's tally could not be read");
    return tally;
}

}  // namespace panelhost::explore
