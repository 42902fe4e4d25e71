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

// The make display name of make index 0..2 ("Velk", "Sorante", "Baldivo").
const char* make_display_name(int make_index);

}  // namespace velk::frame

#endif  // VELK_FRAME_DATABASE_H
