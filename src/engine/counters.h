// Counters of the engine's work: how many files it opened, how many seeks, skips and field
// reads the library asked for, how many index leaves it decoded and memos it read. They cost
// an increment each and are read by the benchmarks to show where the time of a call goes.
// Unlocked: the engine is called one call at a time, like the library.
#ifndef VELK_ENGINE_COUNTERS_H
#define VELK_ENGINE_COUNTERS_H

#include <cstdint>

namespace velk::engine {

struct Counters {
  uint64_t files_opened = 0;    // table, index and memo files opened (and locked)
  uint64_t parses = 0;          // table, index and memo file headers parsed
  uint64_t tops = 0;            // D4TOP and T4TOP
  uint64_t seeks = 0;           // D4SEEK
  uint64_t skips = 0;           // D4SKIP
  uint64_t field_reads = 0;     // F4STR, F4TRUE, F4INT, F4LONG, F4CHAR, F4DOUBLE2
  uint64_t memo_reads = 0;      // F4MEMO_STR of a memo field
  uint64_t leaves_decoded = 0;  // index leaves whose keys were rebuilt
  uint64_t field_lookups = 0;   // D4FIELD by name
};

// The engine's counters since the start of the program (or the last reset by the caller).
inline Counters engine_counters;
inline Counters& counters() {
  return engine_counters;
}

}  // namespace velk::engine

#endif  // VELK_ENGINE_COUNTERS_H
