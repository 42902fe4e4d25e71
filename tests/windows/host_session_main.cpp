// velk-host-session: the reliability tests' host session over the catalogue in the current
// directory, its transcript on standard output, so that the transcripts of the Linux and the
// Windows builds can be compared byte for byte (doubles are written with 17 digits).
//
//   velk-host-session [ROUNDS]   initialises, runs the session and shuts down ROUNDS times
//                                (default 1); prints the first transcript and fails when a
//                                later round answered otherwise
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host_session.h"
#include "velk600.h"

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 1;
  std::string first;
  for (int round = 0; round < rounds; ++round) {
    velk::reliability::reset_library_state();
    VDBINITVELKDB(0);
    const std::string transcript = velk::reliability::run_host_session();
    VDBDEINITVELKDB();
    if (round == 0) {
      first = transcript;
    } else if (transcript != first) {
      std::fprintf(stderr, "round %d answered otherwise than the first\n", round);
      return 1;
    }
  }
  std::fwrite(first.data(), 1, first.size(), stdout);
  std::fputc('\n', stdout);
  return 0;
}
