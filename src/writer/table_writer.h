// Writes one FoxPro 2 table: TABLE.DBF, its production index TABLE.CDX when it has tags, and
// TABLE.FPT when it has memo fields.
//
//   velk::writer::TableWriter writer;
//   Status status = velk::writer::TableWriter::Make(def, &writer);
//   status = writer.Add({"AR1", "Arden"});          // one value per field, in field order
//   status = writer.Write(folder);
//
// Values are texts as a person writes them: C the text (not wider than the field), N and F a
// decimal number ("-4.5", blank for empty) stored right-aligned with the field's decimals,
// L one of T F Y N ? or blank, D YYYYMMDD or blank, M the memo text (empty: no memo).
// Every refusal names the table and the field or tag at fault.
#ifndef VELK_WRITER_TABLE_WRITER_H
#define VELK_WRITER_TABLE_WRITER_H

#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "writer/key_expression.h"
#include "writer/memo_file.h"
#include "writer/record_layout.h"
#include "writer/status.h"
#include "writer/table_def.h"

namespace velk::writer {

// The date of last update written into the table header.
struct UpdateDate {
  int year = 2026;
  int month = 1;
  int day = 1;
};

class TableWriter {
 public:
  // Checks DEF (fields, tag names, key expressions) and readies an empty table.
  static Status Make(TableDef def, TableWriter* writer);

  // Appends one record; VALUES holds one text per field.
  Status Add(std::span<const std::string> values, bool deleted = false);
  Status Add(std::span<const std::string_view> values, bool deleted = false);
  Status Add(std::initializer_list<std::string_view> values, bool deleted = false) {
    return Add(std::span<const std::string_view>(values.begin(), values.size()), deleted);
  }

  // The header's date of last update; today's date unless set.
  void set_update_date(UpdateDate date) {
    date_ = date;
    date_set_ = true;
  }

  // Writes the table's files into FOLDER, replacing files of the same names (a stale .CDX or
  // .FPT of that exact name that this table no longer needs is removed).
  Status Write(const std::filesystem::path& folder);

  const TableDef& def() const { return def_; }
  const RecordLayout& layout() const { return layout_; }
  std::size_t record_count() const { return count_; }

 private:
  Status Fail(const std::string& what, int field = -1) const;
  Status Store(std::size_t field, std::string_view value, char* record);
  std::vector<char> TableBytes() const;
  std::vector<char> IndexBytes() const;

  TableDef def_;                     // the table as given (field names upper-cased)
  RecordLayout layout_;              // fields with offsets
  std::vector<KeyExpression> keys_;  // one per tag of def_.tags
  std::vector<char> records_;        // every record's bytes, back to back
  std::size_t count_ = 0;            // records added
  MemoFile memos_;                   // the memo file, filled as records arrive
  UpdateDate date_;                  // header date
  bool date_set_ = false;            // date_ given by the caller
};

}  // namespace velk::writer

#endif  // VELK_WRITER_TABLE_WRITER_H
