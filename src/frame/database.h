// The database state: the one engine context of the library, the make list and the label
// counts taken at load. Everything here exists once per loaded library.
#ifndef VELK_FRAME_DATABASE_H
#define VELK_FRAME_DATABASE_H

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "engine/context.h"

namespace velk::frame {

inline constexpr int kMakeCount = 3;

struct DatabaseState {
  // Make key texts by make index ("VELK    ", "SORANTE ", "BALDIVO "); null for a make that
  // CONFIG.DBF disabled. An entry is only ever set to null, never restored.
  const char* makes[kMakeCount];
  int16_t profile_label_count;        // records of MODLILAB.DBF, taken at load
  int16_t specification_label_count;  // records of MODELLAB.DBF, full initialisation only
};

// The library's database state.
DatabaseState& database();
// The library's engine context, in which every table is opened.
engine::Context& engine_context();
// Destroys the engine context with whatever memory it still holds; the unload hook calls it
// after VDBDEINITVELKDB, when the library is going away.
void destroy_engine_context();

// The make display name of make index 0..2 ("Velk", "Sorante", "Baldivo"); "" otherwise.
const char* make_display_name(int make_index);

// The first step of VDBDEINITVELKDB: releases the loaded option data. The options subsystem
// defines it (calling KILL_GLOB_OPT_DATA); without that subsystem a weak default in
// frame/option_release.cpp does nothing, so the library links either way.
void release_option_data();

// Test hook: gives the database state its values of a fresh load (the three make key texts,
// counts of 0). The library itself never restores a make (only a new load does); the tests,
// which share one library per process, call this between cases.
void reset_database_for_testing();

// The ERRORS.LOG entry of MESSAGE written at time NOW (three lines, each ended by CR LF).
std::string error_log_entry(std::time_t now, std::string_view message);
// Appends ENTRY to ERRORS.LOG in the current directory with one write; empty when it was
// written, else why not ("ERRORS.LOG is a directory, not a regular file").
std::string append_to_log(std::string_view entry);

}  // namespace velk::frame

#endif  // VELK_FRAME_DATABASE_H
