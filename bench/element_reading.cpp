// Reading page elements: 3000 "GUIitem=" property texts into elements, the same elements
// printed back as CSV rows and read from them, and printing them as property texts.
#include "bench/ElementLines.h"
#include "core/LogFile.h"
#include "core/ExpressionItemList.h"
#include "settings/DescriptionReader.h"
#include "settings/MorvexSettings.h"
#include "settings/MorvexSettingsGUIElement.h"
#include "tests/support/TempDir.h"

#include <benchmark/benchmark.h>

namespace {

// Each benchmark here uses this count both to request its input texts and to report its items, so
// the rates stay per element when it changes.
constexpr int kLines = 3000;

void BM_ReadGuiItemTexts(benchmark::State& state) {
    const std::vector<std::string> texts = elementPropertyTexts(kLines);
    for (auto _ : state) {
        for (const std::string& text : texts) {
            MorvexSettingsGUIElement element(text);
            // Handing a field of the element to DoNotOptimize keeps the compiler from dropping the
            // parse as unused work.
            benchmark::DoNotOptimize(element.kind);
        }
    }
    // Items are elements, not passes: 4 iterations count as 4 * 3000 = 12000.
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_ReadGuiItemTexts)->Unit(benchmark::kMillisecond);

void BM_ReadCsvRows(benchmark::State& state) {
    // The header takes the same prefix and separator as the rows below, and interpretCSVLine must
    // be given that separator too.
    const std::string header = MorvexSettingsGUIElement::csvHeaderWithSeparator("", ';');
    std::vector<std::string> rows;
    for (const std::string& text : elementPropertyTexts(kLines)) rows.push_back(MorvexSettingsGUIElement(text).printCSV("", ';'));
    for (auto _ : state) {
        for (const std::string& row : rows) {
            // A fresh element per row keeps values of the previous row out; its construction and
            // destruction are part of the measured time.
            MorvexSettingsGUIElement element;
            element.interpretCSVLine(header, row, ';');
            benchmark::DoNotOptimize(element.kind);
        }
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_ReadCsvRows)->Unit(benchmark::kMillisecond);

void BM_PrintElements(benchmark::State& state) {
    std::vector<MorvexSettingsGUIElement> elements;
    // The texts are parsed here, before the timed loop, so only the printing is measured.
    for (const std::string& text : elementPropertyTexts(kLines)) elements.emplace_back(text);
    for (auto _ : state) {
        for (const MorvexSettingsGUIElement& element : elements) benchmark::DoNotOptimize(element.printLine());
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_PrintElements)->Unit(benchmark::kMillisecond);

// The whole description reader over a settings.txt of 3000 "GUIitem=" lines (no log open).
void BM_ReadDescriptionFile(benchmark::State& state) {
    // Has to outlive the loop, as every iteration opens the file again by its path.
    TempDir dir;
    std::string file;
    for (const std::string& text : elementPropertyTexts(kLines)) file += "GUIitem=" + text + "\n";
    dir.write("settings.txt", file);
    for (auto _ : state) {
        // Settings, expressions and reader are new in each iteration, so entries of earlier passes
        // don't pile up. The reader is built from the other two and so is declared last.
        MorvexSettings settings;
        ExpressionItemList expressions;
        DescriptionReader reader(settings, expressions);
        if (!reader.interpretFile(dir.file("settings.txt"), {}, true)) state.SkipWithError("not read");
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_ReadDescriptionFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
