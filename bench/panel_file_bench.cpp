// Reading a panel file: parsePanelFile over files of 1 000, 10 000 and
// 100 000 properties in one control, the size at which a search per line
// for a repeated property made reading quadratic.
//
// Floor: one pass over the same text that cuts it into lines and each line
// at its "=", keeping every name and value (what any reading must do, with
// no check for a repeated property). The same ratio at every size means
// the reading grows linearly with the file.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench/ratio_table.h"
#include "panelhost/core/panel_file.h"

namespace bench {
namespace {

using panelhost::parsePanelFile;

std::string panelText(int properties) {
    std::string text = "# generated\ncontrol logger\n  text =\ncontrol big\n";
    for (int i = 0; i < properties; ++i) text += "  property" + std::to_string(i) + " = value " + std::to_string(i) + "\n";
    return text;
}

std::string_view trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::vector<std::pair<std::string, std::string>> cutLines(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> pairs;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        pairs.emplace_back(std::string(trimmed(line.substr(0, equals))), std::string(trimmed(line.substr(equals + 1))));
    }
    return pairs;
}

void parse(benchmark::State& state, int properties) {
    const std::string text = panelText(properties);
    if (parsePanelFile(text).controls.at(1).properties.size() != static_cast<size_t>(properties)) {
        state.SkipWithError("the generated panel file does not read back whole");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(parsePanelFile(text).controls.size());
}

void cuttingFloor(benchmark::State& state, int properties) {
    const std::string text = panelText(properties);
    for (auto _ : state) benchmark::DoNotOptimize(cutLines(text).size());
}

bool registerAll() {
    for (const int properties : {1000, 10000, 100000}) {
        const std::string size = std::to_string(properties);
        const std::string figure = "PanelFile/parse:" + size;
        const std::string base = "PanelFile/floor:" + size;
        benchmark::RegisterBenchmark(figure.c_str(), [properties](benchmark::State& state) { parse(state, properties); })
            ->UseRealTime()
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(base.c_str(), [properties](benchmark::State& state) { cuttingFloor(state, properties); })
            ->UseRealTime()
            ->Unit(benchmark::kMicrosecond);
        addRatioRow(figure, base,
                    "parsePanelFile of " + size + " properties in one control, against cutting the same lines at \"=\"");
    }
    return true;
}

const bool registered = registerAll();

}  // namespace
}  // namespace bench
