// The desk's side of the library: libvelk600.so loaded as a host loads it, with dlopen after
// changing to the catalogue folder (so that the library's load runs its initialisation there),
// and its exported routines looked up by name.
//
//   velk::desk::Host host;
//   if (auto error = host.load(catalogue, library_file)) ... ;
//   int16_t n = host.api().IGETMODELLINES(buffer);
#ifndef VELK_TOOLS_VELK_HOST_H
#define VELK_TOOLS_VELK_HOST_H

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "velk600.h"

namespace velk::desk {

// Every exported routine the desk calls.
// clang-format off
#define VELK_DESK_ROUTINES(X)                                                                    \
  X(GET_NUM_MODEL_LINE_RECORDS)                                                                  \
  X(IGETMODELLINES)                                                                              \
  X(VGETDESTCHARGE)                                                                              \
  X(IGETMODELS)                                                                                  \
  X(GET_STYLE_STRS) X(GET_MODEL_STRS) X(GET_MODEL_PRICE_STRS) X(KILL_CHAR_ARRAY)                 \
      X(GET_NUM_RECORDS) X(IGETPROFILESTRINGS) X(IGETPROFILEDATA) X(IGETSPECS)                   \
          X(GET_SPECIFICATION_DATA) X(KILL_SPECIFICATION_DATA) X(IGETFEATURES) X(VDBGETFEATURES) \
              X(KILL_FEATURES) X(GET_COLORS_TABLE) X(KILL_COLORS_TABLE) X(GET_OPTION_PACK_DATA)  \
                  X(KILL_GLOB_OPT_DATA) X(GET_PACKAGE_NAMES) X(GET_PACKAGE_PRICES)               \
                      X(GET_PACKAGE_SAVINGS) X(IGETPEPS) X(IGETPEPITEMS) X(IGETPEPMAP)           \
                          X(GETPEPMAP) X(GET_FIXED_LIST) X(GET_NUM_FIXED_LIST)                   \
                              X(GET_VARIABLE_LIST) X(GET_NUM_VARIABLE_LIST) X(IGETOPTIONS)       \
                                  X(IHANDLEOPTIONSMENU) X(VGETOPTIONSMAPS) X(GET_OPTION_PRICES)  \
                                      X(GET_OPTIONS_TOTAL) X(GET_MSRP) X(GET_LEASE_ADJ)          \
                                          X(SET_FINANCE_VALS) X(SET_LEASE_VALS)                  \
                                              X(VCOMPUTEMONTHLYPAYMENTS)
// clang-format on

// The library's extensions the desk asks for the outcome of a command.
#define VELK_DESK_OUTCOME_ROUTINES(X) X(GET_ENGINE_STATUS) X(GET_LIBRARY_MESSAGES)

// The routines, as pointers into the loaded library; each member has the routine's name.
struct Api {
#define VELK_DESK_MEMBER(name) \
  decltype(&::name) name = nullptr;  // NOLINT(bugprone-macro-parentheses)
  VELK_DESK_ROUTINES(VELK_DESK_MEMBER)
  VELK_DESK_OUTCOME_ROUTINES(VELK_DESK_MEMBER)
#undef VELK_DESK_MEMBER
};

// What the library reported during a command, as GET_ENGINE_STATUS and GET_LIBRARY_MESSAGES
// tell it.
struct LibraryOutcome {
  bool engine_failed = false;       // the engine is in its error state
  std::vector<std::string> engine;  // the engine's failure reports, oldest first
  std::vector<std::string> logged;  // messages appended to ERRORS.LOG
  std::vector<std::pair<std::string, std::string>> unlogged;  // (why, message): not in the log
  std::string dropped;  // the library's note of messages it could not keep

  // The report that says why the engine failed: the first one that is not a refusal for the
  // error state an earlier one caused.
  std::string cause() const;
};

// Takes the engine's state and the library's messages from the loaded library.
LibraryOutcome take_outcome(const Api& api);

class Host {
 public:
  Host() = default;
  ~Host();  // unloads the library (its unload hook shuts the database down)
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // Changes to CATALOGUE, loads LIBRARY and looks every routine up. The error text on failure.
  std::optional<std::string> load(const std::filesystem::path& catalogue,
                                  const std::filesystem::path& library);

  const Api& api() const { return api_; }

  // A routine the desk binds only where the library has it: its address, or null.
  void* optional_routine(const char* name) const;

 private:
  void* handle_ = nullptr;  // from dlopen; null until loaded
  Api api_;                 // filled by load()
};

}  // namespace velk::desk

#endif  // VELK_TOOLS_VELK_HOST_H
