// A small reader of a PE file's export and import tables (a DLL as the Windows loader sees
// it), for the tests of velk600.dll's exports. Every offset is checked against the file's size.
#ifndef VELK_TESTS_WINDOWS_PE_EXPORTS_H
#define VELK_TESTS_WINDOWS_PE_EXPORTS_H

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace velk::testing {

struct PeExports {
  bool is_64_bit = false;
  uint32_t ordinal_base = 0;
  std::map<std::string, uint32_t> ordinal_of;  // exported name -> its ordinal
  std::set<uint32_t> ordinals;                 // every ordinal with an address, named or not
  std::set<std::string> imported_dlls;         // as the import table names them
};

// The export and import tables of the PE file at PATH; nothing when it cannot be read as one.
std::optional<PeExports> read_pe_exports(const std::filesystem::path& path);

}  // namespace velk::testing

#endif  // VELK_TESTS_WINDOWS_PE_EXPORTS_H
