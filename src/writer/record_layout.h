// The record layout of a table being written: each field's checked definition and its offset
// in the record. Built once from a TableDef; refuses what a FoxPro 2 table cannot hold.
#ifndef VELK_WRITER_RECORD_LAYOUT_H
#define VELK_WRITER_RECORD_LAYOUT_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "writer/status.h"
#include "writer/table_def.h"

namespace velk::writer {

// A field as it lies in the record.
struct LaidOutField {
  FieldDef def;        // name upper-cased, width fixed for L, D and M
  std::size_t offset;  // from the start of the record (byte 0 is the deletion flag)
};

class RecordLayout {
 public:
  // Checks the fields of TABLE (names, types, widths) and lays them out.
  static Status Make(const TableDef& table, RecordLayout* layout);

  const std::vector<LaidOutField>& fields() const { return fields_; }
  std::size_t record_length() const { return record_length_; }
  bool has_memo() const { return has_memo_; }
  // The position of the field NAME (compared without regard to case), if any.
  std::optional<std::size_t> find(std::string_view name) const;

 private:
  std::vector<LaidOutField> fields_;
  std::size_t record_length_ = 1;  // deletion flag included
  bool has_memo_ = false;          // a memo field needs an .FPT and version 0xF5
};

// "C(3)", "N(10,2)", "L": the field's type as the messages and the text sources write it.
std::string type_text(const FieldDef& field);

// The text an N field of WIDTH and DECIMALS stores for VALUE (a decimal number such as "-4.5"
// or ".25"; blank for a blank value): right-aligned, with exactly DECIMALS fraction digits.
// Sets *why and returns nothing when VALUE is not a number or does not fit.
std::optional<std::string> format_number(std::string_view value, int width, int decimals,
                                         std::string* why);

// Stores VALUE in the record bytes of FIELD (C, N, L or D). The message names no table.
Status encode_value(const LaidOutField& field, std::string_view value, char* record);

}  // namespace velk::writer

#endif  // VELK_WRITER_RECORD_LAYOUT_H
