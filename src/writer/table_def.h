// What a table to be written looks like: its name, fields and tags.
#ifndef VELK_WRITER_TABLE_DEF_H
#define VELK_WRITER_TABLE_DEF_H

#include <string>
#include <vector>

namespace velk::writer {

// One field: name (10 characters at most), type letter (C, N, F, L, D, M), width and decimals.
// L, D and M fields have fixed widths (1, 8, 10); the width given for them is ignored.
struct FieldDef {
  std::string name;
  char type = 'C';
  int width = 1;
  int decimals = 0;
};

// One tag of the production index: name (10 characters at most), key expression over the
// table's fields, and whether the tag is walked in descending order.
struct TagDef {
  std::string name;
  std::string expression;
  bool descending = false;
};

// A table: name without extension ("MODEL"), fields in record order, tags.
struct TableDef {
  std::string name;
  std::vector<FieldDef> fields;
  std::vector<TagDef> tags;
};

// The widest character field, the widest numeric field and the longest key the writer makes.
inline constexpr int kMaxCharWidth = 254;
inline constexpr int kMaxNumericWidth = 20;
inline constexpr int kMaxKeyLength = 240;
inline constexpr int kMaxFields = 255;
inline constexpr int kMaxNameLength = 10;

}  // namespace velk::writer

#endif  // VELK_WRITER_TABLE_DEF_H
