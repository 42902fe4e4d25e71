// Options, packages and payments on a synthetic catalogue: a cold package load (another model
// every time), a cached one, a menu pick and the monthly payment calculation.
//
// The catalogue is the folder named by VELK_BENCH_CATALOGUE, or else one that
// `velk-catalogue synth --scale 30` writes once into the build folder.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "velk600.h"

namespace {

namespace fs = std::filesystem;

// The folder of the catalogue, written by the synth tool when missing.
fs::path catalogue_folder() {
  if (const char* given = std::getenv("VELK_BENCH_CATALOGUE")) return given;
#if defined(VELK_CATALOGUE_TOOL) && defined(VELK_OPTIONS_CATALOGUE_30)
  const fs::path folder = VELK_OPTIONS_CATALOGUE_30;
  const fs::path done = folder / ".complete";
  if (fs::exists(done)) return folder;
  fs::remove_all(folder);
  const std::string command =
      std::string(VELK_CATALOGUE_TOOL) + " synth --scale 30 " + folder.string() + " >/dev/null";
  if (std::system(command.c_str()) != 0) return {};
  std::FILE* marker = std::fopen(done.c_str(), "w");
  if (marker != nullptr) std::fclose(marker);
  return folder;
#else
  return {};
#endif
}

// Every (model line, model) of style 0 that has packages.
std::vector<std::pair<int16_t, int16_t>>& models_with_packages() {
  static std::vector<std::pair<int16_t, int16_t>> models;
  return models;
}

std::vector<char>& buffer() {
  static std::vector<char> text(1 << 20);
  return text;
}

void find_models() {
  const int16_t lines = IGETMODELLINES(buffer().data());
  for (int16_t line = 0; line < lines; ++line) {
    const int16_t count = IGETMODELS(line, buffer().data());
    for (int16_t model = 0; model < count; ++model) {
      if (IGETPEPS(line, model, buffer().data()) > 0)
        models_with_packages().emplace_back(line, model);
    }
  }
}

void BM_PackagesColdLoad(benchmark::State& state) {
  const auto& models = models_with_packages();
  std::size_t next = 0;
  for (auto _ : state) {
    const auto [line, model] = models[next];
    next = (next + 1) % models.size();
    benchmark::DoNotOptimize(IGETPEPS(line, model, buffer().data()));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_PackagesColdLoad)->Unit(benchmark::kMicrosecond);

void BM_PackagesCachedLoad(benchmark::State& state) {
  const auto [line, model] = models_with_packages().front();
  IGETPEPS(line, model, buffer().data());
  for (auto _ : state) benchmark::DoNotOptimize(IGETPEPS(line, model, buffer().data()));
}
BENCHMARK(BM_PackagesCachedLoad)->Unit(benchmark::kMicrosecond);

// A pick that switches the first menu entry of a package with options on, then off again.
void BM_MenuPick(benchmark::State& state) {
  for (const auto& [line, model] : models_with_packages()) {
    IGETPEPS(line, model, buffer().data());
    if (GET_NUM_VARIABLE_LIST(0) > 0) break;
  }
  for (auto _ : state) benchmark::DoNotOptimize(IHANDLEOPTIONSMENU(0, 0));
}
BENCHMARK(BM_MenuPick);

void BM_ComputeMonthlyPayments(benchmark::State& state) {
  double tax = 0, finance = 0, lease = 0, rounded = 0;
  double price = 20000.0;
  for (auto _ : state) {
    VCOMPUTEMONTHLYPAYMENTS(price, 2000.0, 6.0, &tax, 9.0, 48, &finance, 36, &lease, &rounded);
    benchmark::DoNotOptimize(rounded);
    price += 0.25;
  }
}
BENCHMARK(BM_ComputeMonthlyPayments);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const fs::path folder = catalogue_folder();
  if (folder.empty() || chdir(folder.c_str()) != 0) {
    std::fprintf(stderr, "no catalogue: set VELK_BENCH_CATALOGUE to a synthetic catalogue\n");
    return 1;
  }
  VDBINITVELKDB(0);
  find_models();
  if (models_with_packages().empty()) {
    std::fprintf(stderr, "the catalogue in %s has no packages\n", folder.c_str());
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  VDBDEINITVELKDB();
  return 0;
}
