// The colour table, the feature lists and the specifications on the synthetic catalogue of
// scale 30, written by velk-catalogue synth on first use (or the folder named by the
// environment variable VELK_BENCH_CATALOGUE).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/model_tables.h"
#include "colours/colour_table.h"
#include "velk600.h"

namespace {

std::filesystem::path catalogue_folder() {
  const char* given = std::getenv("VELK_BENCH_CATALOGUE");
  return given != nullptr ? std::filesystem::path(given) : std::filesystem::path(VELK_CATALOGUE_30);
}

// Loads the library on the catalogue, once for every benchmark.
bool load_catalogue() {
  static const bool loaded = [] {
    const std::filesystem::path folder = catalogue_folder();
    if (!std::filesystem::exists(folder / "MODEL.DBF")) {
      const std::string command = std::string("'") + VELK_CATALOGUE_TOOL + "' synth --scale 30 '" +
                                  folder.string() + "' >/dev/null";
      if (std::system(command.c_str()) != 0) return false;  // NOLINT(cert-env33-c)
    }
    std::filesystem::current_path(folder);
    return VDBINITVELKDB(0) == 0 && velk::catalogue::model_line_count() > 0;
  }();
  return loaded;
}

// Every (model line, model) of style 0, the way the host addresses models.
const std::vector<std::pair<int16_t, int16_t>>& models() {
  static const std::vector<std::pair<int16_t, int16_t>> all = [] {
    std::vector<std::pair<int16_t, int16_t>> found;
    for (int16_t line = 0; line < velk::catalogue::model_line_count(); ++line) {
      const STYLE_RECORD* styles = velk::catalogue::style_list(line);
      if (styles == nullptr) continue;
      for (int16_t model = 0; model < styles[0].iNumModels; ++model)
        found.emplace_back(line, model);
    }
    return found;
  }();
  return all;
}

// A new model line on every call, so that every call builds its table.
void BM_InitColourTable(benchmark::State& state) {
  if (!load_catalogue()) return state.SkipWithError("no catalogue");
  const int16_t lines = velk::catalogue::model_line_count();
  int16_t line = 0;
  int64_t colours = 0;
  for (auto _ : state) {
    colours += IINITCOLORTABLE(line);
    line = static_cast<int16_t>((line + 1) % lines);
  }
  velk::colours::reset_colour_state();
  state.SetItemsProcessed(colours);
}
BENCHMARK(BM_InitColourTable);

template <typename Entry>
void over_models(benchmark::State& state, Entry entry) {
  if (!load_catalogue() || models().empty()) return state.SkipWithError("no catalogue");
  std::vector<char> first(1 << 20);
  std::vector<char> second(1 << 20);
  std::size_t next = 0;
  int64_t lines = 0;
  for (auto _ : state) {
    const auto [line, model] = models()[next];
    lines += entry(line, model, first.data(), second.data());
    next = (next + 1) % models().size();
  }
  state.SetItemsProcessed(lines);
}

void BM_GetFeatures(benchmark::State& state) {
  over_models(state, IGETFEATURES);
}
BENCHMARK(BM_GetFeatures);

void BM_GetSpecs(benchmark::State& state) {
  over_models(state, IGETSPECS);
}
BENCHMARK(BM_GetSpecs);

}  // namespace

BENCHMARK_MAIN();
