// The database state: the one engine context of the library, the make list and the label
// counts taken at load. Everything here exists once per loaded library.
#ifndef VELK_FRAME_DATABASE_H
#define VELK_FRAME_DATABASE_H

#include <cstdint>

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
// after the shutdown, when the library is going away.
void destroy_engine_context();

// The make display name of make index 0..2 ("Velk", "Sorante", "Baldivo"); "" otherwise.
const char* make_display_name(int make_index);

// Test hook: gives the database state its values of a fresh load (the three make key texts,
// counts of 0). The library itself never restores a make (only a new load does); the tests,
// which share one library per process, call this between cases.
void reset_database_for_testing();

}  // namespace velk::frame

#endif  // VELK_FRAME_DATABASE_H
