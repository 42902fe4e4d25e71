// The model line table and the model style table held in memory from load to unload, as the
// other subsystems read them.
#ifndef VELK_CATALOGUE_MODEL_TABLES_H
#define VELK_CATALOGUE_MODEL_TABLES_H

#include <cstdint>

#include "velk600.h"

namespace velk::catalogue {

// The model line count stored by the last count_model_lines.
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

// True when write_model_key would address a model inside the table.
bool model_in_table(int16_t line, int16_t style, int16_t model);
// The working key of (LINE, STYLE, MODEL) into KEY (null: nothing): the model line code, the
// style text and the model code, cut to the key's size; empty when any number is outside
// the table. BUILD_MLL_STY_MOD_KEY hands it to the host.
void write_model_key(int16_t line, int16_t style, int16_t model, char* key);

// The tables' lifecycle, run by the library's initialisation and shutdown; each has its
// exported name for the host (GET_NUM_MODEL_LINE_RECORDS, BUILD_MODEL_LINE_TABLE,
// KILL_MODEL_LINE_TABLE, BUILD_MODEL_STYLE_TABLE, KILL_MODEL_STYLE_TABLE).
//
// Counts the model lines of the enabled makes and keeps the count for the table build.
int16_t count_model_lines();
// Builds the model line table for the kept count, replacing the one before; null when memory
// runs out.
MODEL_LINE_RECORD* build_model_line_table();
void release_model_line_table();
// Builds the model style table for the model line table, replacing the one before; null when
// memory runs out.
STYLE_RECORD** build_model_style_table();
void release_model_style_table();

}  // namespace velk::catalogue

#endif  // VELK_CATALOGUE_MODEL_TABLES_H
