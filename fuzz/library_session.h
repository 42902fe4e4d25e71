// Whole-library fuzzing: the reference catalogue held in memory, one of its files replaced by
// the fuzzer's bytes, and a full host session over it (every entry point, every model line,
// model and package within the session limits, option picks, payments), then a reduced
// initialisation and its session. Only a crash, a sanitizer report or a hang is a finding.
#ifndef VELK_FUZZ_LIBRARY_SESSION_H
#define VELK_FUZZ_LIBRARY_SESSION_H

#include <cstddef>
#include <cstdint>

namespace velk::fuzzing {

// Which of the catalogue's files the fuzzer's bytes replace.
enum class Replaced {
  kTable,  // a .DBF: the first byte picks the table, the rest is the file
  kIndex,  // a .CDX: the first byte picks the table (of those with tags), the rest is the file
  kMemo,   // OPTION.FPT, the only memo file: the whole input is the file
};

// Once per process: builds the reference catalogue (or reads the folder VELK_FUZZ_BASE names)
// into memory, puts the in-memory file system in place and makes a scratch folder for the
// error log. With VELK_FUZZ_WRITE_SEEDS=DIR it writes one seed input per file of KIND into DIR
// and ends the process.
void set_up(Replaced kind);

// One fuzz input: the session over the catalogue with the replaced file.
void run(Replaced kind, const uint8_t* data, size_t size);

}  // namespace velk::fuzzing

#endif  // VELK_FUZZ_LIBRARY_SESSION_H
