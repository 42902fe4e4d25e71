// A host session over the loaded library: every host entry point, for every model line, model
// and package (up to the limits given), with option picks and payments, written down as a
// transcript of every answer. The fuzzers run it over damaged catalogues (where only "no crash,
// no hang" counts), the process tests and the soak compare transcripts.
#ifndef VELK_TESTS_RELIABILITY_HOST_SESSION_H
#define VELK_TESTS_RELIABILITY_HOST_SESSION_H

#include <cstddef>
#include <string>

namespace velk::reliability {

// How far a session goes: a damaged table may claim thousands of model lines or models, and a
// session visits only the first ones (every call on them still runs in full).
struct SessionLimits {
  int model_lines = 16;  // model lines visited
  int models = 16;       // models visited per model line
  int packages = 8;      // packages visited per model
  int colours = 16;      // colours asked for per model line
  int picks = 10;        // menu picks per package
};

// The size of each host text buffer a session hands the library: room for any answer of a
// catalogue of a few megabytes (the library writes as much as the answer needs).
inline constexpr std::size_t kHostBufferSize = std::size_t{16} << 20;

// Runs the host session of a full initialisation over the catalogue in the current directory
// (the library must be initialised there) and returns its transcript.
std::string run_host_session(const SessionLimits& limits = {});

// The calls that make sense after a reduced initialisation (model lines, destination charges,
// profiles, colours) and those the reduced state must refuse (models, packages), as a
// transcript.
std::string run_reduced_session(const SessionLimits& limits = {});

// Puts the library's lasting state back as it is right after it is loaded: every make
// enabled, no option data or last request, no colour table, no allocation failure armed.
// Call it with the library shut down (after VDBDEINITVELKDB).
void reset_library_state();

}  // namespace velk::reliability

#endif  // VELK_TESTS_RELIABILITY_HOST_SESSION_H
