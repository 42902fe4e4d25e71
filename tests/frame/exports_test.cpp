// The shared library exports exactly the routines the public header declares.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

std::set<std::string> declared_names() {
  std::ifstream in(VELK_SOURCE_DIR "/include/velk600.h");
  const std::string header{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // From VELK_API the pattern runs to an upper-case name followed by a parenthesis, without
  // crossing a semicolon or an earlier parenthesis. A routine with lower-case letters in its name
  // would not be found.
  const std::regex declaration(R"(\bVELK_API\b[^;(]*?\b([A-Z][A-Z0-9_]*)\s*\()");
  std::set<std::string> names;
  for (auto it = std::sregex_iterator(header.begin(), header.end(), declaration);
       it != std::sregex_iterator(); ++it) {
    names.insert((*it)[1]);
  }
  return names;
}

std::set<std::string> exported_names(const std::string& library) {
  std::set<std::string> names;
  FILE* nm = popen(("nm -D --defined-only '" + library + "'").c_str(), "r");
  if (nm == nullptr) return names;
  char line[512];
  while (std::fgets(line, sizeof line, nm) != nullptr) {
    std::istringstream fields(line);
    std::string address, type, name;
    // Lines without all three fields are skipped, as they name no defined symbol.
    if (!(fields >> address >> type >> name)) continue;
    if (type == "A") continue;  // a version node, not a symbol
    // A versioned symbol such as NAME@@VERSION is cut to NAME to match the header; without an '@'
    // the whole name is kept.
    names.insert(name.substr(0, name.find('@')));
  }
  EXPECT_EQ(pclose(nm), 0);
  return names;
}

TEST(Exports, DynamicSymbolsAreExactlyTheHeaderDeclarations) {
  const std::set<std::string> declared = declared_names();
  // The floor stops the test from passing on a header the pattern no longer reads, when two nearly
  // empty sets might agree.
  ASSERT_GE(declared.size(), 32U);
  EXPECT_TRUE(declared.count("IGETMODELLINES"));
  EXPECT_EQ(exported_names(VELK_BINARY_DIR "/src/libvelk600.so"), declared);
}

}  // namespace
