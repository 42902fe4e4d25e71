// Table: a .DBF file, its header, field descriptors and records, read from a mapped file.
//
// On-disk layout (all integers little-endian):
//
//   Header, 32 bytes:
//     0   version byte: 0x03 (no memo), 0x83 (dBASE III + .DBT), 0x8B (dBASE IV + .DBT),
//         0xF5 (FoxPro 2 + .FPT), 0x30 / 0x31 (Visual FoxPro, .FPT, 263-byte backlink)
//     1   date of last update: year byte (year - 1900, or year mod 100), month, day
//     4   u32 number of records
//     8   u16 header length = file offset of record 1
//    10   u16 record length, the deletion flag included
//    28   flags: 0x01 production index present, 0x02 memo (Visual FoxPro), 0x04 database
//         container
//    29   code page mark
//   Field descriptors, 32 bytes each, from offset 32 up to a 0x0D byte:
//     0   name, 11 bytes, NUL-padded
//    11   type letter (C N F L D M G P, Visual FoxPro also I B Y T 0 ...)
//    16   width, 17 decimals (for a C field wider than 255 some writers keep the high byte of
//         the width here), 18 Visual FoxPro flags (0x01 hidden system field)
//   After the 0x0D: nothing (dBASE, FoxPro 2), one 0x00 (some writers) or the 263-byte
//   Visual FoxPro backlink. Record 1 is located by the header length, never by the 0x0D.
//   Records: record r (from 1) at header_length + (r - 1) * record_length; byte 0 is the
//   deletion flag (' ' live, '*' deleted), then the fields back to back. A 0x1A usually
//   follows the last record; it is not required.
//
// Field offsets are computed from the widths (the stored offsets are unreliable), and their
// sum must equal the record length. The record count the table iterates over is the header's
// count, unless fewer whole records are present (a truncated file): then it is the number
// present, and truncated() says so.
#ifndef VELK_ENGINE_TABLE_H
#define VELK_ENGINE_TABLE_H

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/field_names.h"
#include "engine/file.h"
#include "engine/status.h"

namespace velk::engine {

// Where a table keeps its memo texts.
enum class MemoKind {
  kNone,  // no memo fields
  kFpt,   // FoxPro .FPT
  kDbt3,  // dBASE III .DBT (text ended by 0x1A)
  kDbt4,  // dBASE IV .DBT (length-prefixed blocks)
};

struct TableHeader {
  uint8_t version = 0;
  int year = 0, month = 0, day = 0;  // last update, year in full
  uint32_t record_count = 0;         // as the header says
  uint16_t header_length = 0;
  uint16_t record_length = 0;
  uint8_t flags = 0;
  uint8_t code_page = 0;

  bool has_production_index() const { return (flags & 0x01) != 0; }
  bool is_database_container() const { return (flags & 0x04) != 0; }
};

class Table {
 public:
  // Parses FILE's header and field descriptors. Fails on a header that contradicts itself or
  // the file: lengths out of range, no fields, widths that do not add up to the record length,
  // a version byte that is not a table's.
  static Result<Table> open(std::unique_ptr<File> file);

  const TableHeader& header() const { return layout_->header; }
  const std::vector<FieldInfo>& fields() const { return layout_->fields; }
  // The field named NAME (without regard to case and trailing blanks), or -1.
  int find_field(std::string_view name) const { return layout_->names.find(name); }
  // The same for a NUL-terminated NAME, without measuring it first.
  int find_field(const char* name) const { return layout_->names.find(name); }
  const FieldNames& field_names() const { return layout_->names; }
  MemoKind memo_kind() const { return layout_->memo_kind; }
  const File& file() const { return *file_; }
  // Closes the file (see File::close); the table stays as it is for reopen().
  void close() { file_->close(); }
  bool reopenable() const { return file_->reopenable(); }
  // Opens the file again at PATH (see File::reopen) and, when it changed, parses it again; a
  // failure leaves the table without a file, to be let go.
  Result<Reopened> reopen(const std::string& path, const FileOptions& options);
  // The parse of the header and descriptors, shared by the Tables open on the same unchanged
  // file: what an index's parse that depends on the fields is kept for.
  std::shared_ptr<const void> layout_handle() const { return layout_; }

  // Records that can be read: min(header count, whole records present).
  uint32_t record_count() const { return layout_->readable_records; }
  // True when the file holds fewer whole records than the header counts.
  bool truncated() const { return layout_->readable_records < layout_->header.record_count; }

  // Record N (from 1, at most record_count()), deletion flag first, record_length bytes.
  Bytes record(uint32_t n) const {
    const TableHeader& h = layout_->header;
    if (n == 0 || n > layout_->readable_records) return {};
    size_t at = h.header_length + static_cast<size_t>(n - 1) * h.record_length;
    return bytes_.subspan(at, h.record_length);
  }
  // A record of blanks (the record "at end of file").
  Bytes blank_record() const { return {layout_->blank.data(), layout_->blank.size()}; }
  static bool is_deleted(Bytes record) { return !record.empty() && record[0] == '*'; }
  // FIELD's bytes within RECORD (a record() or blank_record() of this table).
  static Bytes field_bytes(Bytes record, const FieldInfo& field) {
    return record.subspan(field.offset, field.width);
  }

 private:
  // What the header and the field descriptors say, parsed once for each unchanged file and
  // shared by the Tables open on it.
  struct Layout {
    TableHeader header;
    std::vector<FieldInfo> fields;
    FieldNames names;  // the fields by name
    MemoKind memo_kind = MemoKind::kNone;
    uint32_t readable_records = 0;
    std::vector<uint8_t> blank;  // record_length blanks
  };
  Table(std::unique_ptr<File> file, std::shared_ptr<const Layout> layout)
      : file_(std::move(file)), bytes_(file_->bytes()), layout_(std::move(layout)) {}
  static Result<std::shared_ptr<const Layout>> parse(Bytes bytes);

  std::unique_ptr<File> file_;
  Bytes bytes_;  // file_->bytes(), which stay the same while the file is open
  std::shared_ptr<const Layout> layout_;
};

// The block number a memo field of TABLE holds (0: no memo). Ten ASCII digits with leading
// blanks in dBASE and FoxPro 2 tables, a u32 in Visual FoxPro's 4-byte fields. A reference
// that is neither blank nor digits is corrupt.
Result<uint32_t> memo_block(Bytes field);

}  // namespace velk::engine

#endif  // VELK_ENGINE_TABLE_H
