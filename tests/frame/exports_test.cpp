// The shared library exports exactly the routines the public header declares.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

#include "header_names.h"

namespace {

// The dynamic symbols of LIBRARY that nm lists with WHICH ("--defined-only": those it exports,
// "--undefined-only": those it needs from other libraries).
std::set<std::string> dynamic_names(const std::string& library, const std::string& which) {
  std::set<std::string> names;
  FILE* nm = popen(("nm -D " + which + " '" + library + "'").c_str(), "r");
  if (nm == nullptr) return names;
  char line[512];
  while (std::fgets(line, sizeof line, nm) != nullptr) {
    std::istringstream fields(line);
    std::string first, second, third;
    if (!(fields >> first >> second)) continue;
    // "ADDRESS TYPE NAME" for a defined symbol, "U NAME" for an undefined one.
    const bool defined = static_cast<bool>(fields >> third);
    const std::string& type = defined ? second : first;
    const std::string& name = defined ? third : second;
    if (type == "A") continue;  // a version node, not a symbol
    names.insert(name.substr(0, name.find('@')));
  }
  EXPECT_EQ(pclose(nm), 0);
  return names;
}

const std::string kLibrary = VELK_BINARY_DIR "/src/libvelk600.so";

TEST(Exports, DynamicSymbolsAreExactlyTheHeaderDeclarations) {
  const std::set<std::string> declared = velk::testing::declared_header_names();
  ASSERT_GE(declared.size(), 32U);
  EXPECT_TRUE(declared.count("IGETMODELLINES"));
  EXPECT_EQ(dynamic_names(kLibrary, "--defined-only"), declared);
}

// A host that ends without unloading the library has its static objects destroyed by the exit
// processing before the unload hook runs; so the library has no static object whose destructor
// would be registered for exit (what the hook reaches is kept in NeverDestroyed storage).
TEST(Exports, TheLibraryRegistersNothingToRunAtExit) {
  const std::set<std::string> needed = dynamic_names(kLibrary, "--undefined-only");
  ASSERT_TRUE(needed.count("mmap")) << "the list of needed symbols is not what nm gives";
  for (const char* registration : {"__cxa_atexit", "atexit", "__cxa_thread_atexit_impl"}) {
    EXPECT_FALSE(needed.count(registration)) << registration;
  }
}

}  // namespace
