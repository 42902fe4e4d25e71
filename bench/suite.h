// The benchmark suite: the load, every host entry point and a menu pick on the synthetic
// catalogues of scales 1, 10 and 30, each beside a floor that opens, locks and closes exactly
// the files the entry point opens, without reading them.
//
// The catalogues are written once into the build tree (VELK_SUITE_CATALOGUES/synth-N) by
// `velk-catalogue synth --scale N`, on the first run that needs them.
#ifndef VELK_BENCH_SUITE_H
#define VELK_BENCH_SUITE_H

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/counters.h"

namespace velk::bench {

inline constexpr int kScales[] = {1, 10, 30};

// A model as the host addresses it: model line number and model number (style 0).
using ModelNumber = std::pair<int16_t, int16_t>;

// What the suite knows of the catalogue currently loaded.
struct Catalogue {
  int scale = 0;
  int16_t lines = 0;                // model lines
  long styles = 0;                  // style records of the model style table
  long models = 0;                  // models of every style
  std::vector<ModelNumber> sample;  // models of style 0 spread evenly over the catalogue
  ModelNumber menu_model{-1, -1};   // a model whose package 0 has a variable list
  double load_ms = 0;               // one load, timed when the scale was made current
  long heap_after_load = 0;         // heap bytes the loaded database state holds
};

// Makes the catalogue of SCALE current (writing it when missing) and loads it; null (and the
// benchmark skipped) when it cannot be had.
const Catalogue* use_scale(benchmark::State& state, int scale);

// The files one call opens, in order (the actual paths), and the calls' argument rotation.
using FileList = std::vector<std::string>;

// Runs CALL once for every position of a rotation of N calls and gives the files each opened.
// The call at position 0 is preceded by the one at N - 1, as in the benchmark loop.
template <typename Call>
std::vector<FileList> record_files(std::size_t n, Call call);
// Starts or stops recording the files the engine opens into LOG (null stops).
void record_into(FileList* log);

// Opens, locks (LOCK_EX | LOCK_NB) and closes each of FILES; with CHECK, also fstat()s each
// one while it is open, as the engine does to know an unchanged file. False when one cannot be.
bool open_lock_close(const FileList& files, bool check = false);

// Counters of one benchmark: the engine's and the allocations, per iteration.
class WorkCounters {
 public:
  WorkCounters();
  // Adds the work done since construction, per iteration, to STATE's counters.
  void report(benchmark::State& state) const;

 private:
  engine::Counters engine_;
  long allocations_;
};

// Allocations (operator new and the library's zero-filled blocks) since the start.
long allocation_count();

// A text buffer large enough for any answer.
char* text_buffer(int which = 0);

template <typename Call>
std::vector<FileList> record_files(std::size_t n, Call call) {
  std::vector<FileList> files(n);
  if (n == 0) return files;
  call(n - 1);
  for (std::size_t i = 0; i < n; ++i) {
    record_into(&files[i]);
    call(i);
    record_into(nullptr);
  }
  return files;
}

}  // namespace velk::bench

#endif  // VELK_BENCH_SUITE_H
