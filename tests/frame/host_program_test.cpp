// C hosts that load libvelk600.so from a catalogue folder: the run-time loader's host and the
// example host.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "catalogue_fixture.h"

namespace velk::testing {
namespace {

// Runs COMMAND in DIR; its standard output and exit status.
std::string run_in(const std::filesystem::path& dir, const std::string& command, int* status) {
  // The shell started by popen changes directory, so the test's own stays as it was, and && keeps
  // the command from running elsewhere when cd fails.
  const std::string line = "cd '" + dir.string() + "' && " + command;
  FILE* out = popen(line.c_str(), "r");
  std::string text;
  if (out == nullptr) return text;
  char chunk[4096];
  std::size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, out)) > 0) text.append(chunk, got);
  // STATUS is written only after the command has ended. When popen fails, the caller keeps its own
  // starting value of -1, the same value a command killed by a signal gives.
  const int result = pclose(out);
  *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
  return text;
}

void small_catalogue(CatalogueFixture& cat) {
  cat.row("MODLILAB", {"001", "Base price from"}).row("MODLILAB", {"002", "Base price to:"});
  cat.row("MODELLIN", {"VELK", "AR1", "Arden", "F", "12345.00", "15990.00", "450.00", "ARDEN"});
  cat.row("MODELLIN", {"SORANTE", "SO1", "City", "F", "9990", "11990", "380.50", "CITY"});
  cat.row("MODEL", {"AR1", "   ", "A100", "Arden 100", "12345", "0", "0", "0"});
  cat.row("MODEL", {"AR1", "   ", "A200", "Arden 200", "15990", "0", "0", "0"});
  std::vector<std::string> colour = {"AR1", "C001"};
  colour.resize(2 + 3 * 70, "100");
  cat.row("COLORM", colour);
  colour[1] = "C002";
  cat.row("COLORM", colour);
  cat.row("COLOR", {"C001", "Glacier White"}).row("COLOR", {"C002", "Night Blue"});
  cat.row("OPTIONP", {"A100", "P01", "BASE", "1000.00", "100.00"});
  cat.row("POPTION", {"A100", "P01", "F001", "0", "X"});
  cat.row("OPTION", {"F001", " ", "Air bags"});
  cat.build();
}

const std::string kLibrary = VELK_BINARY_DIR "/src/libvelk600.so";

// Every way a host ends: unloading the library first, returning from main or calling exit with
// the library still loaded (the unload hook then runs after the library's own static objects
// are gone), or having the library end it. Standard output is a pipe, flushed only at the very
// end of the exit processing: a crash anywhere in it loses the whole output.
TEST(HostProgram, LoadsTheLibraryCallsItAndExitsCleanlyEveryWay) {
  struct Way {
    const char* leave;
    int status;
  };
  for (const Way& way :
       {Way{"dlclose", 0}, Way{"return", 0}, Way{"exit", 0}, Way{"DBU_EXIT_FUNC", 1}}) {
    CatalogueFixture cat;
    small_catalogue(cat);
    int status = -1;
    const std::string out = run_in(
        cat.dir(), "'" DLOPEN_HOST "' '" + kLibrary + "' calls " + way.leave + " 2>&1", &status);
    EXPECT_EQ(status, way.status) << way.leave << "\n" << out;
    EXPECT_EQ(out,
              "version 200\n"
              "model lines 2: Velk Arden\t 12,345 - 15,990     \tARDEN|"
              "Sorante City\t  9,990 - 11,990     \tCITY|\n"
              "models 2: Arden 100\t 12,345|Arden 200\t 15,990|\n"
              "labels 2: Base price from:|Base price to:|\n"
              "values 2: $12,345|$15,990|\n"
              "charge 450.00\n"
              "colours 2\n"
              "packages 1: BASE|\n"
              "items 1: Air bags| 1000.00 100.00\n"
              "leaving by " +
                  std::string(way.leave) + "\n")
        << way.leave;
    std::ifstream log(cat.dir() / "ERRORS.LOG");
    const std::string logged((std::istreambuf_iterator<char>(log)), {});
    EXPECT_EQ(logged.find("the host leaves") != std::string::npos, way.status == 1) << logged;
  }
}

// Each unload gives back everything its load took, the engine context with its kept closed
// tables and the blocks kept for reuse included: a thousand cycles leave the heap no fuller
// than the first one did, apart from the run-time loader's own few kilobytes. (A sanitizer
// build keeps no blocks, and its leak checker fails the exit status instead.)
TEST(HostProgram, LoadsAndUnloadsAThousandTimesAndTheHeapDoesNotGrow) {
  CatalogueFixture cat;
  small_catalogue(cat);
  int status = -1;
  const std::string out =
      run_in(cat.dir(), "'" DLOPEN_HOST "' '" + kLibrary + "' cycles 1000", &status);
  EXPECT_EQ(status, 0) << out;
  unsigned long grew = 0;
  ASSERT_EQ(std::sscanf(out.c_str(), "cycles 1000\nheap grew %lu bytes\n", &grew), 1) << out;
  EXPECT_LT(grew, 64UL * 1024) << out;  // each cycle that kept its blocks added about 7 kB
}

// The library's bus error handler (for its mappings of files another program cuts short) is in
// place only while the library is loaded; the host's own handler gets every other SIGBUS, a
// raised one and a fault in a mapping of the host's own, and is back in place after each
// unload, also after a second load; one it puts in place while the library is loaded stays.
TEST(HostProgram, TheHostsBusErrorHandlerGetsItsSignalsAndIsBackAfterUnloading) {
  CatalogueFixture cat;
  small_catalogue(cat);
  int status = -1;
  const std::string out =
      run_in(cat.dir(), "'" DLOPEN_HOST "' '" + kLibrary + "' signals 2>&1", &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(out,
            "before loading: host\n"
            "round 1: 2 model lines, handler another\n"
            "round 1: raised, the host's handler has 1\n"
            "round 1: fault in its own file caught 1, the host's handler has 2\n"
            "round 1: after unloading: host\n"
            "round 2: 2 model lines, handler another\n"
            "round 2: raised, the host's handler has 3\n"
            "round 2: fault in its own file caught 1, the host's handler has 4\n"
            "round 2: after unloading: host\n"
            "raised after unloading: the host's handler has 5\n"
            "round 3: 2 model lines, handler later host\n"
            "round 3: after unloading: later host\n");
}

// Without a handler of the host's, a SIGBUS that is not the library's gets the default action
// while the library is loaded too: the program ends by it.
TEST(HostProgram, ASigbusThatIsNotTheLibrarysEndsAHostWithoutAHandler) {
  CatalogueFixture cat;
  small_catalogue(cat);
  int status = -1;
  // A sanitizer's own SIGBUS handler would take the signal first and end the program its way.
  const std::string out =
      run_in(cat.dir(),
             "ASAN_OPTIONS=\"$ASAN_OPTIONS:handle_sigbus=0\" '" DLOPEN_HOST "' '" + kLibrary +
                 "' raise 2>/dev/null",
             &status);
  EXPECT_EQ(status, 128 + SIGBUS) << out;  // as the shell reports a program a signal ended
  EXPECT_EQ(out, "2 model lines, handler another\n");
}

TEST(HostProgram, TheExampleHostListsTheCatalogue) {
  CatalogueFixture cat;
  small_catalogue(cat);
  int status = -1;
  const std::string out = run_in(cat.dir(), "'" HOST_EXAMPLE "'", &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("2 model lines (library version 200)"), std::string::npos) << out;
  EXPECT_NE(out.find("model line 0: destination charge 450.00, 2 models"), std::string::npos);
  // The library separates name and price with a tab; the example host prints " | " in its place,
  // so the blank that pads the price follows the one after the bar.
  EXPECT_NE(out.find("  Arden 200 |  15,990"), std::string::npos) << out;
  EXPECT_NE(out.find("Sorante City |   9,990 - 11,990      | CITY"), std::string::npos) << out;
}

}  // namespace
}  // namespace velk::testing
