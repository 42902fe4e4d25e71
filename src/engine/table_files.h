// Opening a table with the files that belong to it: the .DBF, its production index (.CDX, or
// .DCX beside a database container .DBC) when the header marks one, and its memo file (.FPT,
// .DBT for dBASE tables, .DCT beside a .DBC) when it has memo fields. Each file is found by
// its exact name first, then by a name that matches without regard to case.
//
// This is the core reader the tools use directly:
//
//   auto files = velk::engine::open_table_files("MODELLIN.DBF", {});
//   if (!files) { report(files.status().message()); return; }
//   const Table& table = files->table;
//   for (uint32_t r = 1; r <= table.record_count(); ++r) {
//     Bytes record = table.record(r);
//     Bytes code = Table::field_bytes(record, table.fields()[0]);
//   }
//   for (const Tag& tag : files->index->tags()) {   // name(), expression(), descending() ...
//     Cursor cursor(tag);
//     for (Status s = cursor.top(); s.ok() && !cursor.at_end(); s = cursor.next()) {
//       use(cursor.key(), cursor.record());
//     }
//   }
//   Result<Bytes> memo = files->memo_bytes(record, field);   // the memo, a view
#ifndef VELK_ENGINE_TABLE_FILES_H
#define VELK_ENGINE_TABLE_FILES_H

#include <filesystem>
#include <optional>
#include <string>

#include "engine/compound_index.h"
#include "engine/memo_file.h"
#include "engine/status.h"
#include "engine/table.h"

namespace velk::engine {

struct OpenOptions {
  bool exclusive = false;       // lock every file for exclusive use
  bool open_index = true;       // open the production index when the header marks one
  bool open_memo = true;        // open the memo file when the table has memo fields
  std::filesystem::path index;  // the index file to open instead of the derived name
  std::filesystem::path memo;   // the memo file to open instead of the derived name
};

// The names of a table's index and memo file as built from the path the table was found by,
// kept between the reopens of the same table.
struct SiblingNames {
  std::string table;  // the table's path they were built from; empty: none built
  std::string index;
  std::string memo;
};

struct TableFiles {
  Table table;
  std::optional<CompoundIndex> index;  // when the header marks one and open_index is set
  std::optional<MemoFile> memo;        // when the table has memo fields and open_memo is set

  // The memo of FIELD (a memo field of the table) in RECORD, a view into the memo file.
  Result<Bytes> memo_bytes(Bytes record, const FieldInfo& field) const;

  // Closes every file (their locks go with them) and keeps what was read of them, for
  // reopen(). Only when reopenable(): every file can be opened again in place.
  void close();
  bool reopenable() const;
  // Opens the files of a table that open_table_files(PATH) opened with the default options
  // again after close(), in the same order and with the same failures: each file is opened,
  // locked and looked at, what was read of an unchanged one is kept, a changed one is read
  // anew. kChanged when the table or its index changed (what was found in them must be found
  // again). After a failure the files are to be let go. NAMES holds the names of the index
  // and memo file, built again only when the table is found by another path.
  Result<Reopened> reopen(const std::string& path, bool exclusive, SiblingNames* names);
};

// Opens the table at PATH with its index and memo file. The failure's message names the file
// that failed ("MODELLIN.CDX: no such file").
Result<TableFiles> open_table_files(const std::filesystem::path& path, const OpenOptions& options);

// PATH with its extension replaced by EXTENSION (".CDX"), in lower case when PATH's own
// extension is.
std::filesystem::path sibling(const std::filesystem::path& path, const char* extension);

}  // namespace velk::engine

#endif  // VELK_ENGINE_TABLE_FILES_H
