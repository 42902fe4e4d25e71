// The library's load and its host entry points for model lines, models and profiles, on the
// synthetic catalogues of scale 1 and 30 (`velk-catalogue synth`, written once into the
// temporary folder; VELK_BENCH_CATALOGUE_<SCALE> names another folder).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "frame/host_text.h"
#include "frame/memory.h"
#include "velk600.h"

namespace {

namespace fs = std::filesystem;

// The folder of the catalogue of SCALE, written by the synth tool when missing.
fs::path catalogue_folder(int scale) {
  const std::string variable = "VELK_BENCH_CATALOGUE_" + std::to_string(scale);
  if (const char* given = std::getenv(variable.c_str())) return given;
  const fs::path folder = fs::temp_directory_path() / ("velk-bench-synth-" + std::to_string(scale));
  const fs::path done = folder / ".complete";
  if (fs::exists(done)) return folder;
  fs::remove_all(folder);
  const std::string command = std::string(VELK_CATALOGUE_TOOL) + " synth --scale " +
                              std::to_string(scale) + " " + folder.string() + " >/dev/null";
  if (std::system(command.c_str()) != 0) return {};
  std::FILE* marker = std::fopen(done.c_str(), "w");
  if (marker != nullptr) std::fclose(marker);
  return folder;
}

std::vector<char>& buffer() {
  static std::vector<char> text(4 << 20);
  return text;
}

// Makes the catalogue of SCALE current and loads it; the number of model lines, or -1.
int16_t use_catalogue(benchmark::State& state) {
  static int current = 0;
  static int16_t lines = 0;
  const int scale = static_cast<int>(state.range(0));
  if (scale != current) {
    const fs::path folder = catalogue_folder(scale);
    if (folder.empty() || chdir(folder.c_str()) != 0) {
      state.SkipWithError("no synthetic catalogue");
      return -1;
    }
    VDBDEINITVELKDB();
    if (VDBINITVELKDB(0) != 0) {
      state.SkipWithError("the catalogue does not load");
      return -1;
    }
    current = scale;
    lines = IGETMODELLINES(buffer().data());
  }
  if (lines <= 0) state.SkipWithError("the catalogue has no model lines");
  return lines;
}

void BM_Load(benchmark::State& state) {
  if (use_catalogue(state) <= 0) return;
  for (auto _ : state) benchmark::DoNotOptimize(VDBINITVELKDB(0));
}
BENCHMARK(BM_Load)->Arg(1)->Arg(30)->Unit(benchmark::kMillisecond);

void BM_ModelLines(benchmark::State& state) {
  if (use_catalogue(state) <= 0) return;
  for (auto _ : state) benchmark::DoNotOptimize(IGETMODELLINES(buffer().data()));
}
BENCHMARK(BM_ModelLines)->Arg(1)->Arg(30)->Unit(benchmark::kMicrosecond);

void BM_DestinationCharge(benchmark::State& state) {
  const int16_t lines = use_catalogue(state);
  if (lines <= 0) return;
  int16_t line = 0;
  double charge = 0.0;
  for (auto _ : state) {
    VGETDESTCHARGE(line, &charge);
    benchmark::DoNotOptimize(charge);
    line = static_cast<int16_t>((line + 1) % lines);
  }
}
BENCHMARK(BM_DestinationCharge)->Arg(1)->Arg(30);

// The models of every model line in turn.
void BM_Models(benchmark::State& state) {
  const int16_t lines = use_catalogue(state);
  if (lines <= 0) return;
  int16_t line = 0;
  int64_t models = 0;
  for (auto _ : state) {
    models += IGETMODELS(line, buffer().data());
    line = static_cast<int16_t>((line + 1) % lines);
  }
  state.counters["models/call"] =
      benchmark::Counter(static_cast<double>(models) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_Models)->Arg(1)->Arg(30)->Unit(benchmark::kMicrosecond);

void BM_ProfileLabels(benchmark::State& state) {
  if (use_catalogue(state) <= 0) return;
  for (auto _ : state) benchmark::DoNotOptimize(IGETPROFILESTRINGS(buffer().data()));
}
BENCHMARK(BM_ProfileLabels)->Arg(1)->Arg(30)->Unit(benchmark::kMicrosecond);

void BM_ProfileValues(benchmark::State& state) {
  const int16_t lines = use_catalogue(state);
  if (lines <= 0) return;
  int16_t line = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(IGETPROFILEDATA(line, buffer().data()));
    line = static_cast<int16_t>((line + 1) % lines);
  }
}
BENCHMARK(BM_ProfileValues)->Arg(1)->Arg(30)->Unit(benchmark::kMicrosecond);

// The utilities the text entry points run per record, alone.

// A string array of the shape IGETMODELS obtains twice per call (some 58 texts of 51 bytes),
// made and freed.
void BM_StringArray(benchmark::State& state) {
  const auto count = static_cast<int16_t>(state.range(0));
  for (auto _ : state) {
    char** texts = velk::frame::new_string_array(count, 51);
    benchmark::DoNotOptimize(texts);
    KILL_CHAR_ARRAY(&texts, count);
  }
}
BENCHMARK(BM_StringArray)->Arg(58);

// Price texts of amounts of every width, the markers included.
void BM_PriceText(benchmark::State& state) {
  const int32_t amounts[] = {5, 999, 1000, 12345, 123456, -1234, 0, -1, 27990, 1234567};
  char output[9];
  std::size_t i = 0;
  for (auto _ : state) {
    MAKE_COMMA_STRING(amounts[i], output);
    benchmark::DoNotOptimize(output);
    i = (i + 1) % std::size(amounts);
  }
}
BENCHMARK(BM_PriceText);

// A blank-padded 50-character field text (a model name) copied into its 51-byte buffer and
// trimmed, as the name arrays do per record (before: copy_cut, then REMOVE_TRAILING_SPACES).
void BM_CopyTrimmed(benchmark::State& state) {
  const std::string field = std::string("Calvora 2.0 Touring Estate") + std::string(24, ' ');
  char text[51];
  for (auto _ : state) {
    velk::frame::copy_trimmed(text, sizeof text, field.c_str());
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_CopyTrimmed);

// One IGETMODELS record appended to a host buffer: name, tab, price, bar.
void BM_HostTextRecord(benchmark::State& state) {
  const char* name = "Calvora 2.0 Touring Estate";
  const char* price = " 27,990";
  for (auto _ : state) {
    velk::frame::HostText text(buffer().data());
    for (int k = 0; k < 58; ++k) {
      text.append(name);
      text.append('\t');
      text.append(price);
      text.append('|');
    }
    benchmark::DoNotOptimize(buffer().data());
  }
}
BENCHMARK(BM_HostTextRecord);

}  // namespace

BENCHMARK_MAIN();
