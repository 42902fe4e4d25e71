// The current colour table the host reads through IINITCOLORTABLE and VGETCOLORINFO.
#ifndef VELK_COLOURS_COLOUR_TABLE_H
#define VELK_COLOURS_COLOUR_TABLE_H

#include <cstdint>

#include "velk600.h"

namespace velk::colours {

// Numbered RGB entries per colour (R00..R69, ...) and the colour name buffer, as hosts size them.
inline constexpr int kColourEntries = VELK_COLOR_ENTRIES;
inline constexpr int kColourNameSize = VELK_COLOR_NAME_SIZE;

// The colour state held for the host between calls.
struct ColourState {
  COLORS_TABLE* table = nullptr;  // current colour table, null when there is none
  char** names = nullptr;         // its colour name list (count + 1 slots)
  int16_t count = 0;              // colours in the table
  int16_t model_line = -1;        // the model line the table was built for
};

const ColourState& colour_state();

// Releases the current colour table and returns the state to its value at load.
void reset_colour_state();

}  // namespace velk::colours

#endif  // VELK_COLOURS_COLOUR_TABLE_H
