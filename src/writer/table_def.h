// What a table to be written looks like: its name, fields and tags.
#ifndef VELK_WRITER_TABLE_DEF_H
#define VELK_WRITER_TABLE_DEF_H

#include <cstdint>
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
// table's fields, whether the tag is walked in descending order, and its FOR condition (empty,
// or one that leaves deleted records out: see is_not_deleted_condition()).
struct TagDef {
  std::string name;
  std::string expression;
  bool descending = false;
  std::string for_expression = {};
};

// A table: name without extension ("MODEL"), fields in record order, tags, and the code page
// mark of its header (byte 29, the language driver: 0 for none). The writer stores text bytes as
// given; converting them into the code page is the caller's.
struct TableDef {
  std::string name;
  std::vector<FieldDef> fields;
  std::vector<TagDef> tags;
  std::uint8_t code_page = 0;
};

// The widest character field, the widest numeric field and the longest key the writer makes.
inline constexpr int kMaxCharWidth = 254;
inline constexpr int kMaxNumericWidth = 20;
inline constexpr int kMaxKeyLength = 240;
inline constexpr int kMaxFields = 255;
inline constexpr int kMaxNameLength = 10;

}  // namespace velk::writer

#endif  // VELK_WRITER_TABLE_DEF_H
