// Catalogue fixtures for tests: a temporary folder holding every table the library reads,
// written by the catalogue writer from records the test states.
//
//   velk::testing::CatalogueFixture cat;
//   cat.row("MODELLIN", {"VELK", "AR1", "Arden", "F", "12345.00", "15990.00", "450.00", "ARDEN"});
//   cat.build();                       // writes every table (DBF, CDX, FPT) into cat.dir()
//   velk::testing::ScopedCwd cwd(cat.dir());
//
// Every table of the catalogue layout is written, empty where the test gives no records, with
// its usual fields and tags; CONFIG.DBF gets its one record with every make enabled unless
// the test calls makes(). So a fixture never trips the engine's error state by accident.
//
// Values are given per field, in field order, as a person writes them: C as the text, N as
// the number ("12.50", "-1", "" for blank), L as "T"/"F"/"Y"/"N"/"" , M as the memo text.
//
// Positional fields: unless the test sets MODELLIN's or MODEL's columns itself, build()
// inserts into MODELLIN, after HIBASEPRIC, one profile field C(45) (PROF3, PROF4, ...) for
// each MODLILAB record beyond the first two, and into MODEL, after LEASE_ADJ3, one field
// C(5) (SPEC1, SPEC2, ...) per MODELLAB record; the rows give those values in field order.
#ifndef VELK_TESTS_SUPPORT_CATALOGUE_FIXTURE_H
#define VELK_TESTS_SUPPORT_CATALOGUE_FIXTURE_H

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "writer/table_def.h"

namespace velk::testing {

// One field of a table: name, type letter (C, N, F, L, D, M), width and decimals, as the
// writer takes it.
using Column = writer::FieldDef;

// One tag: name, key expression, and whether it is descending.
using TagDef = writer::TagDef;

// One record: a value per field in field order; `deleted` writes the deletion mark.
struct Row {
  std::vector<std::string> values;
  bool deleted = false;
};

// A table's layout as the catalogue uses it (fields and tags), by table name ("MODELLIN").
struct TableLayout {
  std::vector<Column> columns;
  std::vector<TagDef> tags;
};

// The usual layout of each catalogue table, by name without extension.
const std::map<std::string, TableLayout, std::less<>>& catalogue_layouts();

class CatalogueFixture {
 public:
  CatalogueFixture();   // a fresh temporary folder
  ~CatalogueFixture();  // removes it
  CatalogueFixture(const CatalogueFixture&) = delete;
  CatalogueFixture& operator=(const CatalogueFixture&) = delete;

  const std::filesystem::path& dir() const { return dir_; }

  // Appends one record to TABLE (by name without extension, such as "MODELLIN").
  CatalogueFixture& row(std::string_view table, std::vector<std::string> values,
                        bool deleted = false);
  // Replaces TABLE's records.
  CatalogueFixture& rows(std::string_view table, std::vector<Row> rows);
  // Replaces TABLE's fields (the rows then follow this layout).
  CatalogueFixture& columns(std::string_view table, std::vector<Column> columns);
  // Replaces TABLE's tags.
  CatalogueFixture& tags(std::string_view table, std::vector<TagDef> tags);
  // Gives FIELD of TABLE another width (to show what a wider value does).
  CatalogueFixture& widen(std::string_view table, std::string_view field, int width);
  // Sets CONFIG.DBF's one record.
  CatalogueFixture& makes(bool velk, bool sorante, bool baldivo);
  // Writes CONFIG.DBF with no record at all.
  CatalogueFixture& no_config_record();
  // Leaves TABLE out of the folder entirely (its DBF, CDX and FPT).
  CatalogueFixture& omit(std::string_view table);
  // Adds a table outside the catalogue layout (a category table of its own, say).
  CatalogueFixture& table(std::string_view name, TableLayout layout, std::vector<Row> rows = {});

  // Writes every table into dir(), replacing what an earlier build() wrote. Throws
  // std::runtime_error with the writer's message when a table cannot be written.
  const std::filesystem::path& build();

 private:
  struct TableState {
    TableLayout layout;
    std::vector<Row> rows;
    bool columns_set = false;
    bool omitted = false;
    std::map<std::string, int, std::less<>> widths;  // widen(): field name -> width
  };
  TableState& state(std::string_view table);
  // The writer's definition of TABLE with the positional fields and widenings applied.
  writer::TableDef definition(const std::string& name, const TableState& table) const;

  std::filesystem::path dir_;
  std::map<std::string, TableState, std::less<>> tables_;
  bool config_default_ = true;  // CONFIG holds the fixture's own record (every make on)
};

// Changes the current directory for its lifetime (the library reads tables by bare name).
class ScopedCwd {
 public:
  explicit ScopedCwd(const std::filesystem::path& dir);
  ~ScopedCwd();
  ScopedCwd(const ScopedCwd&) = delete;
  ScopedCwd& operator=(const ScopedCwd&) = delete;

 private:
  std::filesystem::path previous_;
};

// A fresh temporary folder, removed with its contents on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Copies the files of FROM (one folder, not recursive) into a fresh temporary folder, so that
// tests never lock or change the shared fixtures.
std::filesystem::path copy_fixture_dir(const std::filesystem::path& from, const TempDir& into);

}  // namespace velk::testing

#endif  // VELK_TESTS_SUPPORT_CATALOGUE_FIXTURE_H
