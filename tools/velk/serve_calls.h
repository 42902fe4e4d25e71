// The server's API calls: a request's route and parameters read into a call (on any thread,
// without the library), and the session that answers calls over the loaded library (on the one
// worker thread). An answer is an HTTP status and a JSON body: the `velk --json` answer, or an
// error naming the parameter and what it accepts.
#ifndef VELK_TOOLS_VELK_SERVE_CALLS_H
#define VELK_TOOLS_VELK_SERVE_CALLS_H

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "desk.h"
#include "host.h"

namespace velk::serve {

using Json = desk::Json;

// A request's parameters, by name, each with every value it was given in order.
using Parameters = std::multimap<std::string, std::string>;

// What a route is asked for, its parameters read and checked.
struct Call {
  std::string route;
  std::string line;
  std::string model;
  int16_t style = 0;
  std::string package;
  std::vector<int> picks;
  bool explain = false;
  desk::Desk::QuoteTerms terms;
};

// NOLINTNEXTLINE(bugprone-exception-escape): the JSON's destructor may allocate, as any does
struct Answer {
  int status = 200;
  Json body;
};

// The parameters of a request target ("/api/options?line=0&pick=0&pick=0"), percent-decoded,
// every value kept: a pick repeated is a pick made twice.
Parameters query_parameters(std::string_view target);

// The error body: TEXT about PARAMETER (empty: none) with what it accepts.
Json error_body(std::string_view text, std::string_view parameter = {});

// The call of ROUTE with PARAMETERS, or the answer to give instead (400 for a parameter that
// is unknown, missing or not well formed, naming every one; 404 for an unknown route).
std::variant<Call, Answer> read_call(std::string_view route, const Parameters& parameters);

// The library loaded in a catalogue and the answers made over it. Not thread-safe: one thread
// makes every call.
class Session {
 public:
  // CATALOGUE must be absolute: loading changes the current directory to it.
  // FALLBACK: the code page of tables whose header names none (null: CP1252).
  Session(std::filesystem::path catalogue, std::filesystem::path library,
          const text::CodePage* fallback);

  // The load's error text; nothing when the library is loaded and bound.
  std::optional<std::string> load();

  // The answer to CALL. After a catalogue failure the next call reloads the catalogue first.
  Answer answer(const Call& call);

 private:
  Json desk_answer(const Call& call) const;
  // Loads the catalogue again (VDBDEINITVELKDB, VDBINITVELKDB); the error text when it cannot.
  std::optional<std::string> reload();

  std::filesystem::path catalogue_;
  std::filesystem::path library_;
  const text::CodePage* fallback_;
  // The catalogue's code page, found again at each load: the library hands texts over as
  // stored.
  text::TextCodec codec_;
  desk::Host host_;
  int16_t (*init_)(int16_t) = nullptr;  // VDBINITVELKDB
  void (*deinit_)() = nullptr;          // VDBDEINITVELKDB
  bool reload_needed_ = false;
};

}  // namespace velk::serve

#endif  // VELK_TOOLS_VELK_SERVE_CALLS_H
