// The model line table and the model style table held in memory from load to unload, as the
// other subsystems read them.
#ifndef VELK_CATALOGUE_MODEL_TABLES_H
#define VELK_CATALOGUE_MODEL_TABLES_H

#include <cstdint>

#include "velk600.h"

namespace velk::catalogue {

// The model line count stored by the last GET_NUM_MODEL_LINE_RECORDS.
int16_t model_line_count();
// The model line table (null when there is none).
MODEL_LINE_RECORD* model_line_table();
// The record of model line LINE, or null when LINE is outside the table.
const MODEL_LINE_RECORD* model_line(int16_t line);
// The number of records of the model line table (0 when there is none). It equals the model
// line count as long as the tables do not change while the library is loaded.
int16_t model_line_table_size();

// The style count and style list of model line LINE (0 / null outside the table or when the
// model style table was not built).
int16_t style_count(int16_t line);
STYLE_RECORD* style_list(int16_t line);

// The model code of (LINE, STYLE, MODEL), trailing blanks removed, or null when any number is
// outside the table.
const char* model_code(int16_t line, int16_t style, int16_t model);

// True when BUILD_MLL_STY_MOD_KEY would address a model inside the table.
bool model_in_table(int16_t line, int16_t style, int16_t model);

}  // namespace velk::catalogue

#endif  // VELK_CATALOGUE_MODEL_TABLES_H
