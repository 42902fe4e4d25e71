// A loaded library over a fixture catalogue: the current directory is the catalogue's folder
// for the session's lifetime, the database state is initialised as at load and shut down at
// the end.
#ifndef VELK_TESTS_COLOURS_LIBRARY_SESSION_H
#define VELK_TESTS_COLOURS_LIBRARY_SESSION_H

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "catalogue_fixture.h"
#include "colours/colour_table.h"
#include "frame/memory.h"
#include "velk600.h"

namespace velk::testing {

class LibrarySession {
 public:
  explicit LibrarySession(CatalogueFixture& catalogue) : cwd_(catalogue.build()) {
    VDBINITVELKDB(0);
  }
  ~LibrarySession() {
    frame::fail_nth_allocation(0);
    colours::reset_colour_state();
    VDBDEINITVELKDB();
  }
  LibrarySession(const LibrarySession&) = delete;
  LibrarySession& operator=(const LibrarySession&) = delete;

  // What the library appended to ERRORS.LOG so far (empty when nothing).
  static std::string error_log() {
    std::ifstream in("ERRORS.LOG", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  ScopedCwd cwd_;
};

// Runs CALL once to count its allocations, then once for each of them with that allocation
// failing, handing each failing run's result and number to CHECK. CALL releases what it got
// and returns a plain value. Returns the number of allocations found.
template <typename Call, typename Check>
long for_each_failing_allocation(Call call, Check check) {
  frame::fail_nth_allocation(0);
  call();
  const long allocations = frame::allocations_since_hook();
  for (long n = 1; n <= allocations; ++n) {
    frame::fail_nth_allocation(n);
    check(call(), n);
  }
  frame::fail_nth_allocation(0);
  return allocations;
}

}  // namespace velk::testing

#endif  // VELK_TESTS_COLOURS_LIBRARY_SESSION_H
