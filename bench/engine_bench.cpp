// The table engine on a large table (100,000 records, trees of 3-4 levels): open and close,
// the library's access pattern (open, seek, walk while the key matches, close), a full walk.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "engine/operations.h"
#include "engine/table_files.h"
#include "engine/text.h"
#include "writer/table_writer.h"

namespace velk::engine {
namespace {

// A private copy of the big table, the current directory while the benchmarks run.
class BigTable {
 public:
  BigTable() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velk-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    dir_ = pattern;
    // The format notes' big table, unpacked from its archive in the build tree.
    const std::filesystem::path from = VELK_BIG_TABLE_DIR;
    for (const char* name : {"big.dbf", "big.cdx", "big.fpt"}) {
      std::filesystem::copy_file(from / name, dir_ / name);
    }
    std::filesystem::current_path(dir_);
    auto files = open_table_files("big.dbf", {});
    if (!files.ok()) std::abort();
    Cursor cursor(*files->index->find_tag("NAME"));
    int n = 0;
    for (Status s = cursor.top(); s.ok() && !cursor.at_end(); s = cursor.next(), ++n) {
      std::string key(trim_right(as_text(cursor.key())));
      if (n % 997 == 0) keys_.push_back(key);
      // A run of neighbouring keys from the middle of the tag, as the library seeks the models
      // of one model line one after another.
      if (n >= 50000 && near_.size() < 120 && (near_.empty() || near_.back() != key)) {
        near_.push_back(key);
      }
    }
  }
  ~BigTable() {
    std::error_code ignored;
    std::filesystem::current_path("/", ignored);
    std::filesystem::remove_all(dir_, ignored);
  }
  BigTable(const BigTable&) = delete;
  BigTable& operator=(const BigTable&) = delete;
  // Names spread over the whole NAME tag, trailing blanks cut.
  const std::vector<std::string>& keys() const { return keys_; }
  // 120 distinct neighbouring names in tag order.
  const std::vector<std::string>& near() const { return near_; }

 private:
  std::filesystem::path dir_;
  std::vector<std::string> keys_;
  std::vector<std::string> near_;
};

BigTable& big() {
  static BigTable table;
  return table;
}

Context& context() {
  static Context c;
  static bool ready = [] {
    D4INIT(&c);
    c.exclusive_open = 1;
    return true;
  }();
  (void)ready;
  return c;
}

void BM_OpenClose(benchmark::State& state) {
  big();
  for (auto _ : state) {
    OpenTable* table = D4OPEN(&context(), "BIG.DBF");
    benchmark::DoNotOptimize(table);
    D4CLOSE_ALL(&context());
  }
}
BENCHMARK(BM_OpenClose);

// What every keyed read of the library does: open, select, seek, walk while the key matches.
void BM_OpenSeekWalkClose(benchmark::State& state) {
  const auto& keys = big().keys();
  size_t i = 0;
  int64_t records = 0;
  for (auto _ : state) {
    const std::string& key = keys[i++ % keys.size()];
    OpenTable* table = D4OPEN(&context(), "BIG.DBF");
    D4TAG_SELECT(table, D4TAG(table, "NAME"));
    OpenField* name = D4FIELD(table, "NAME");
    OpenField* num = D4FIELD(table, "NUM");
    if (D4SEEK(table, key.c_str()) == kFound) {
      for (; !D4EOF(table); D4SKIP(table, 1)) {
        if (trim_right(F4STR(name)) != key) break;
        double value = 0;
        F4DOUBLE2(num, &value);
        benchmark::DoNotOptimize(value);
        ++records;
      }
    }
    D4CLOSE_ALL(&context());
  }
  state.counters["records/seek"] =
      benchmark::Counter(static_cast<double>(records) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_OpenSeekWalkClose);

void BM_Seek(benchmark::State& state) {
  const auto& keys = big().keys();
  OpenTable* table = D4OPEN(&context(), "BIG.DBF");
  D4TAG_SELECT(table, D4TAG(table, "NAME"));
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(D4SEEK(table, keys[i++ % keys.size()].c_str()));
  D4CLOSE_ALL(&context());
}
BENCHMARK(BM_Seek);

// The library's keyed read of a list: D4TOP then D4SEEK of each of a run of neighbouring
// keys, and a field of the record found. Time per key.
void BM_TopSeekNear(benchmark::State& state) {
  const auto& keys = big().near();
  OpenTable* table = D4OPEN(&context(), "BIG.DBF");
  D4TAG_SELECT(table, D4TAG(table, "NAME"));
  OpenField* name = D4FIELD(table, "NAME");
  for (auto _ : state) {
    for (const std::string& key : keys) {
      D4TOP(table);
      benchmark::DoNotOptimize(D4SEEK(table, key.c_str()));
      benchmark::DoNotOptimize(F4STR(name));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
  D4CLOSE_ALL(&context());
}
BENCHMARK(BM_TopSeekNear);

// The field readers on the current record, per read.
void BM_FieldRead(benchmark::State& state) {
  big();
  OpenTable* table = D4OPEN(&context(), "BIG.DBF");
  D4GO(table, 12345);
  OpenField* name = D4FIELD(table, "NAME");
  OpenField* num = D4FIELD(table, "NUM");
  for (auto _ : state) {
    switch (state.range(0)) {
      case 0:
        benchmark::DoNotOptimize(F4INT(num));
        break;
      case 1:
        benchmark::DoNotOptimize(F4LONG(num));
        break;
      case 2: {
        double value = 0;
        F4DOUBLE2(num, &value);
        benchmark::DoNotOptimize(value);
        break;
      }
      default:
        benchmark::DoNotOptimize(F4STR(name));
        break;
    }
  }
  D4CLOSE_ALL(&context());
}
BENCHMARK(BM_FieldRead)->ArgName("int_long_double_str")->DenseRange(0, 3);

// D4FIELD of a short name given in another case, per lookup.
void BM_FieldLookup(benchmark::State& state) {
  big();
  OpenTable* table = D4OPEN(&context(), "BIG.DBF");
  const char* names[] = {"NUM", "name", "Dt", "NOTE"};
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(D4FIELD(table, names[i++ & 3]));
  D4CLOSE_ALL(&context());
}
BENCHMARK(BM_FieldLookup);

// The colour table's value field of COLOUR ('R', 'G' or 'B') and entry E: "R00" to "B69".
std::string value_field(char colour, int e) {
  return colour + std::to_string(100 + e).substr(1);
}

// A table as wide as the colour table (MLL_CODE, CLR_CODE, R00..R69, G00..G69, B00..B69) with
// one record of values from 0 to 255, written into the current directory.
void write_wide_table() {
  writer::TableDef def{"WIDE", {{"MLL_CODE", 'C', 3}, {"CLR_CODE", 'C', 4}}, {}};
  std::vector<std::string> record = {"A00", "C00"};
  for (char colour : {'R', 'G', 'B'}) {
    for (int e = 0; e < 70; ++e) {
      def.fields.push_back({value_field(colour, e), 'N', 4});
      record.push_back(std::to_string((e * 37 + colour) % 256));
    }
  }
  writer::TableWriter table;
  if (!writer::TableWriter::Make(std::move(def), &table).ok() || !table.Add(record).ok() ||
      !table.Write(".").ok()) {
    std::abort();
  }
}

// The 210 values of the colour table's record: F4INT of each field, or the 70 of each colour
// read together; per value.
void BM_ReadColourValues(benchmark::State& state) {
  const bool together = state.range(0) == 1;
  big();
  write_wide_table();
  OpenTable* table = D4OPEN(&context(), "WIDE.DBF");
  D4GO(table, 1);
  std::vector<std::vector<OpenField*>> fields(3);
  for (int c = 0; c < 3; ++c) {
    for (int e = 0; e < 70; ++e)
      fields[c].push_back(D4FIELD(table, value_field("RGB"[c], e).c_str()));
  }
  const std::vector<IntegerFields> by_colour = {IntegerFields(fields[0]), IntegerFields(fields[1]),
                                                IntegerFields(fields[2])};
  std::array<int16_t, 210> values{};
  for (auto _ : state) {
    for (std::size_t c = 0; c < 3; ++c) {
      if (together) {
        by_colour[c].read(std::span(values).subspan(c), 3);
      } else {
        for (std::size_t e = 0; e < 70; ++e) values[3 * e + c] = F4INT(fields[c][e]);
      }
    }
    benchmark::DoNotOptimize(values);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * values.size()));
  D4CLOSE_ALL(&context());
}
BENCHMARK(BM_ReadColourValues)->ArgName("together")->Arg(0)->Arg(1);

// D4FIELD as the colour table looks its 210 value fields up (R00, G00, B00, R01, ...), and of
// its two names of eight bytes (MLL_CODE, CLR_CODE: the longest that fold into one word); per
// lookup.
void BM_FieldLookupWide(benchmark::State& state) {
  big();
  write_wide_table();
  OpenTable* table = D4OPEN(&context(), "WIDE.DBF");
  std::vector<std::string> names;
  if (state.range(0) == 8) {
    names = {"MLL_CODE", "CLR_CODE"};
  } else {
    for (int e = 0; e < 70; ++e) {
      for (char colour : {'R', 'G', 'B'}) names.push_back(value_field(colour, e));
    }
  }
  for (auto _ : state) {
    for (const std::string& name : names) benchmark::DoNotOptimize(D4FIELD(table, name.c_str()));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * names.size()));
  D4CLOSE_ALL(&context());
}
BENCHMARK(BM_FieldLookupWide)->ArgName("name_bytes")->Arg(3)->Arg(8);

// A whole tag in order, reading one field of each record.
void BM_WalkTag(benchmark::State& state) {
  big();
  OpenTable* table = D4OPEN(&context(), "BIG.DBF");
  D4TAG_SELECT(table, D4TAG(table, state.range(0) == 0 ? "NAME" : "NAMED"));
  OpenField* name = D4FIELD(table, "NAME");
  int64_t records = 0;
  for (auto _ : state) {
    for (D4TOP(table); !D4EOF(table); D4SKIP(table, 1)) {
      benchmark::DoNotOptimize(F4STR(name));
      ++records;
    }
  }
  state.SetItemsProcessed(records);
  D4CLOSE_ALL(&context());
}
BENCHMARK(BM_WalkTag)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velk::engine

BENCHMARK_MAIN();
