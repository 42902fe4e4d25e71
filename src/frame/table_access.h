// The common access pattern: open a table by bare name, select a tag, seek, walk forward while
// the key field matches (whole text, letters a to z without regard to case), close all.
#ifndef VELK_FRAME_TABLE_ACCESS_H
#define VELK_FRAME_TABLE_ACCESS_H

#include <cstdint>
#include <string_view>

#include "engine/operations.h"

namespace velk::frame {

// Opens NAME ("MODELLIN.DBF") in the library's context and selects TAG (null: record order).
// Null when NAME is null, the table cannot be opened or the tag is missing; the caller then closes
// all tables and returns its empty result.
engine::OpenTable* open_table(const char* name, const char* tag);

// D4SEEK with KEY: true when the key was found. The seek positions the table by itself,
// wherever it stood before.
bool seek_key(engine::OpenTable* table, const char* key);

// True when the current record's FIELD, as a whole, equals TEXT, comparing the letters a to z
// without regard to case (F4STR gives the full width, so TEXT has the field's full width).
bool field_matches(engine::OpenField* field, std::string_view text);

// The same comparison on two texts.
bool same_ignoring_case(std::string_view a, std::string_view b);

// D4CLOSE_ALL on the library's context.
void close_all_tables();

// The record count of NAME, opened and closed again, as 16 bits (a count past 32767 wraps,
// as the host has always received it); 0 when it cannot be opened. GET_NUM_RECORDS hands it
// to the host.
int16_t record_count(const char* name);

// The walk of the common access pattern, from the current record: while MATCHES() (the key
// fields still equal the key) and not at end of file, VISIT() the record and advance one.
// VISIT returns false to stop early (a list that is full).
template <typename Matches, typename Visit>
void walk_while(engine::OpenTable* table, Matches matches, Visit visit) {
  while (engine::D4EOF(table) == 0 && matches()) {
    if (!visit()) return;
    engine::D4SKIP(table, 1);
  }
}

}  // namespace velk::frame

#endif  // VELK_FRAME_TABLE_ACCESS_H
