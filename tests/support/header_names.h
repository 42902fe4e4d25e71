// The routines the public header declares for export (VELK_API), read from the header itself,
// so that an export test compares a library with what its header promises.
#ifndef VELK_TESTS_SUPPORT_HEADER_NAMES_H
#define VELK_TESTS_SUPPORT_HEADER_NAMES_H

#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

namespace velk::testing {

inline std::set<std::string> declared_header_names() {
  std::ifstream in(VELK_SOURCE_DIR "/include/velk600.h");
  const std::string header{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::regex declaration(R"(\bVELK_API\b[^;(]*?\b([A-Z][A-Z0-9_]*)\s*\()");
  std::set<std::string> names;
  for (auto it = std::sregex_iterator(header.begin(), header.end(), declaration);
       it != std::sregex_iterator(); ++it) {
    names.insert((*it)[1]);
  }
  return names;
}

}  // namespace velk::testing

#endif  // VELK_TESTS_SUPPORT_HEADER_NAMES_H
