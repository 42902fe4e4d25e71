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
  OpenTable(Context* context, std::string name, std::string path, TableFiles files)
      : context(context),
        name(std::move(name)),
        path(std::move(path)),
        files(std::move(files)),
        record(this->files.table.blank_record()) {}

  Context* context;  // the context it was opened in
  std::string name;  // as D4OPEN was given it, for reports
  std::string path;  // the table's file name that D4OPEN made of it (with its extension)
  TableFiles files;
  // One per tag of the index, in its order, and one per field, in field order: made at the
  // open and never resized while the table is open, so that the handles stay valid.
  std::vector<std::unique_ptr<OpenTag>> tags;
  std::vector<OpenField> fields;
  OpenTag* selected = nullptr;  // the order of D4TOP, D4SEEK, D4SKIP; null: record order
  bool synced = false;          // the selected tag's cursor is on the current record
  uint32_t current = 0;         // the current record number (meaningless at end of file)
  bool eof = true;              // at end of file: the current record is the blank record
  // cut_short_count() when the table's files were last found whole; none at first.
  uint64_t cut_short_seen = UINT64_MAX;
  // The names of the index and memo file, built at the first reopen.
  SiblingNames sibling_names;

  // Makes the handles and the position of a fresh open: a handle for every tag and field, no
  // tag selected, on record 1 (at end of file when the table is empty), the files not yet
  // looked at for a cut-short page. Run at every open, also of a table kept closed for
  // reuse, so that a reopened table starts exactly where a new one would. SAME_FILES: the
  // table was taken up again and its table and index files are the same and unchanged.
  void start(bool same_files) {
    start_tags(same_files);
    start_fields();
    selected = nullptr;
    synced = false;
    cut_short_seen = UINT64_MAX;
    go(1, files.table.record_count() == 0);
  }
  // A handle on every tag of the index, each with a cursor that was never positioned. A table
  // taken up again keeps its handles while they stand on the index's own tags, and only their
  // cursors start again. They do when they are as many and the first points at the first tag:
  // the tags lie one after another, so each handle points at its own (a parse that took the
  // place of theirs at the same address serves as well: a handle holds nothing but the
  // pointer). Over the same unchanged index a cursor keeps the leaves it found (restart), so
  // that the first top and seek of the open need not go down the tree again.
  void start_tags(bool same_files) {
    const std::vector<Tag>* index_tags = files.index ? &files.index->tags() : nullptr;
    const size_t count = index_tags != nullptr ? index_tags->size() : 0;
    if (count == tags.size() && (count == 0 || tags.front()->tag == index_tags->data())) {
      for (auto& tag : tags) {
        if (same_files) {
          tag->cursor.restart();
        } else {
          tag->cursor = Cursor(*tag->tag);
        }
      }
      return;
    }
    tags.clear();
    tags.reserve(count);
    for (size_t i = 0; i < count; ++i) {
      tags.push_back(std::make_unique<OpenTag>(this, (*index_tags)[i]));
    }
  }
  // A handle on every field; kept, likewise, while they stand on the table's own fields. A
  // handle holds copies of its field's place, so they are kept only while the table stands on
  // the very layout they were made from (held here, so that no other layout can take its
  // address meanwhile).
  void start_fields() {
    std::shared_ptr<const void> layout = files.table.layout_handle();
    if (layout == fields_layout) return;
    const std::vector<FieldInfo>& infos = files.table.fields();
    fields.clear();
    fields.reserve(infos.size());
    for (const FieldInfo& info : infos) fields.emplace_back(this, info);
    fields_layout = std::move(layout);
  }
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
  std::shared_ptr<const void> fields_layout;  // the table layout the field handles were made from
};

}  // namespace velk::engine

#endif  // VELK_ENGINE_OPEN_TABLE_H
