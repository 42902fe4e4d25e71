// velk check: validates a catalogue folder before it is deployed, reading its tables through
// the engine core (not the library), and reports every problem the library would stumble on:
// missing tables, fields and tags, index tags out of order, references that do not resolve,
// values wider than the library keeps, codes that do not fill their fields, lists beyond the
// library's limits.
#ifndef VELK_TOOLS_VELK_CHECK_H
#define VELK_TOOLS_VELK_CHECK_H

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include "text_encoding.h"

namespace velk::check {

// One problem: where it is (table file, record from 1 or 0 for the table as a whole, field or
// tag name, empty when none) and what it is.
struct Finding {
  std::string table;
  uint32_t record = 0;
  std::string field;
  std::string message;
};

// Every problem of the catalogue in DIR, table by table. A table whose header names no code
// page the tools know is read in FALLBACK (CP1252 when null); messages are UTF-8.
std::vector<Finding> check_catalogue(const std::filesystem::path& dir,
                                     const text::CodePage* fallback = nullptr);

// The JSON report of the findings in DIR (what run() prints with --json).
nlohmann::ordered_json report(const std::filesystem::path& dir,
                              const std::vector<Finding>& findings);

// Prints the findings (text or JSON) and a summary; 1 when there is any finding, else 0.
int run(const std::filesystem::path& dir, bool json, const text::CodePage* fallback = nullptr);

}  // namespace velk::check

#endif  // VELK_TOOLS_VELK_CHECK_H
