// The catalogue writer: building a table of a million records with two tags (records, memo
// file and index), as velk-catalogue synth and build do for the large catalogues.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "writer/table_writer.h"

namespace {

// A scratch folder, removed at the end.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velk-bench-XXXXXX").string();
    // mkdtemp fills in the X's inside the string's own buffer. If it fails, path_ stays empty and
    // the destructor removes nothing.
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  // A copy would remove the same folder a second time, possibly while the other object still uses
  // it.
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Package option records: model, package, option, price, selection.
std::vector<std::vector<std::string>> option_records(std::size_t count) {
  static const char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::vector<std::vector<std::string>> records;
  records.reserve(count);
  std::uint64_t state = 12345;
  for (std::size_t i = 0; i < count; ++i) {
    // Unsigned arithmetic wraps modulo 2^64, and the fixed start value makes each run build the
    // same records.
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    const std::size_t model = i / 50;
    // The model number in base 36 behind a leading letter: 1295 gives "A0ZZ", 1296 gives "A100".
    // Codes therefore ascend with i.
    std::string mod = {static_cast<char>('A' + model / 46656 % 26), kDigits[model / 1296 % 36],
                       kDigits[model / 36 % 36], kDigits[model % 36]};
    std::string opt = {static_cast<char>('A' + (state >> 33) % 26), kDigits[(state >> 40) % 36],
                       kDigits[(state >> 46) % 36], kDigits[(state >> 52) % 36]};
    char price[16];
    std::snprintf(price, sizeof price, "%d.00", static_cast<int>((state >> 20) % 3000));
    // Ten records share a package and five packages a model: i = 37 gives 37 / 10 = 3, so "1SD".
    records.push_back({mod, "1S" + std::string(1, static_cast<char>('A' + i % 50 / 10)), opt, price,
                       (state >> 60) % 2 ? "X" : "O"});
  }
  return records;
}

void BM_BuildTableWithTwoTags(benchmark::State& state) {
  // Built before the timed loop, so generating the records is not measured.
  const auto records = option_records(static_cast<std::size_t>(state.range(0)));
  const velk::writer::TableDef def{
      "POPTION",
      {{"MOD_CODE", 'C', 4}, {"PKG_CODE", 'C', 3}, {"OPT_CODE", 'C', 4}, {"PRICE", 'N', 10, 2},
       {"AUTOSELECT", 'C', 1}},
      {{"POPTION", "MOD_CODE+PKG_CODE+OPT_CODE"}, {"PRICE", "PRICE"}}};
  ScratchDir dir;
  for (auto _ : state) {
    velk::writer::TableWriter writer;
    velk::writer::Status status = velk::writer::TableWriter::Make(def, &writer);
    for (const auto& record : records) {
      // After the first failure the remaining records are skipped, and status keeps that error for
      // the report below.
      if (status.ok()) status = writer.Add(std::span<const std::string>(record));
    }
    if (status.ok()) status = writer.Write(dir.path());
    if (!status.ok()) {
      state.SkipWithError(status.message().c_str());
      // SkipWithError does not leave a range-based loop by itself.
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BuildTableWithTwoTags)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
