// The handles the operations give out: a table opened in a context, one of its tags, one of its
// fields. Internal to the operations; the tools use the core classes (table_files.h).
#ifndef VELK_ENGINE_OPEN_TABLE_H
#define VELK_ENGINE_OPEN_TABLE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/compound_index.h"
#include "engine/context.h"
#include "engine/table_files.h"

namespace velk::engine {

class OpenTable;

class OpenTag {
 public:
  OpenTag(OpenTable* table, const Tag& tag) : table(table), tag(&tag), cursor(tag) {}
  OpenTable* table;  // the table it belongs to
  const Tag* tag;    // in the table's index
  Cursor cursor;     // this tag's position (the table's when it is the selected tag)
};

class OpenField {
 public:
  OpenField(OpenTable* table, const FieldInfo& info)
      : table(table),
        info(&info),
        offset(info.offset),
        width(info.width),
        type(info.type),
        binary_number(info.type == 'I' || info.type == 'B' || info.type == 'Y') {}
  OpenTable* table;
  const FieldInfo* info;  // in the table's field list
  // Copies of the field's place and type, so that a read looks at the handle and the current
  // record only.
  uint32_t offset;     // from the start of the record
  uint32_t width;      // bytes
  char type;           // type letter
  bool binary_number;  // I, B or Y: a stored binary number, not digits
};

class OpenTable {
 public:
  OpenTable(Context* context, std::string name, TableFiles files)
      : context(context),
        name(std::move(name)),
        files(std::move(files)),
        record(this->files.table.blank_record()) {}

  Context* context;  // the context it was opened in
  std::string name;  // as D4OPEN was given it, for reports
  TableFiles files;
  std::vector<std::unique_ptr<OpenTag>> tags;  // one per tag of the index
  // One per field, in field order; filled once at the open and never resized, so that the
  // handles stay valid while the table is open.
  std::vector<OpenField> fields;
  OpenTag* selected = nullptr;  // the order of D4TOP, D4SEEK, D4SKIP; null: record order
  bool synced = false;          // the selected tag's cursor is on the current record
  uint32_t current = 0;         // the current record number (meaningless at end of file)
  bool eof = true;              // at end of file: the current record is the blank record
  // cut_short_count() when the table's files were last found whole; none at first.
  uint64_t cut_short_seen = UINT64_MAX;

  // The bytes of the current record (blank at end of file and in the error state: a failure
  // puts every table of the context at end of file, and nothing moves one until D4INIT closes
  // them), record_length bytes.
  Bytes current_record() const { return record; }
  // Makes RECORD_NUMBER current, or the end of file when AT_EOF.
  void go(uint32_t record_number, bool at_eof) {
    current = record_number;
    eof = at_eof;
    moved();
  }
  // Takes the current record's bytes again after current or eof changed.
  void moved() {
    Bytes r = eof ? Bytes{} : files.table.record(current);
    record = r.empty() ? files.table.blank_record() : r;
  }

 private:
  // What current_record() gives, kept while the position stays: every field read asks for it.
  Bytes record;
};

}  // namespace velk::engine

#endif  // VELK_ENGINE_OPEN_TABLE_H
