// The core that velk check's table checks share: the catalogue's tables opened through the
// engine, their values as the library reads them, and the findings made so far. The checks
// themselves live beside it, one file per group of tables.
#ifndef VELK_TOOLS_VELK_CHECK_CORE_H
#define VELK_TOOLS_VELK_CHECK_CORE_H

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "engine/table_files.h"
#include "text_encoding.h"
#include "writer/catalogue_layout.h"

namespace velk::check {

std::string upper(std::string_view text);
std::string trim_right(std::string_view text);

// One opened table.
struct Loaded {
  std::string file;                           // "MODEL.DBF"
  std::unique_ptr<engine::TableFiles> files;  // null when it could not be opened
  std::optional<text::TextCodec> codec;       // the code page its texts are shown in

  const engine::Table& table() const { return files->table; }
  uint32_t records() const { return files != nullptr ? table().record_count() : 0; }
  int field(std::string_view name) const {
    return files != nullptr ? table().find_field(name) : -1;
  }
  // Field FIELD of record N as the library's texts see it: the stored bytes up to a NUL.
  std::string raw(uint32_t n, int field) const;
  std::string value(uint32_t n, int field) const { return trim_right(raw(n, field)); }
  std::string value(uint32_t n, std::string_view name) const { return value(n, field(name)); }
  // The distinct values of field NAME (none when the table could not be opened).
  std::set<std::string> value_set(std::string_view name) const;
};

// The catalogue's tables and the findings about them.
class Catalogue {
 public:
  Catalogue(std::filesystem::path dir, const text::CodePage* fallback)
      : dir_(std::move(dir)), fallback_(fallback) {}

  // Opens TABLE as the library opens it, or finds why it cannot be.
  void open(const writer::SchemaTable& table);
  // Adds a finding; a message quoting the table's texts is shown in its code page.
  void add(const std::string& table, uint32_t record, std::string field, std::string message);
  bool usable(const std::string& table) const { return tables_.at(table).files != nullptr; }
  const Loaded& at(const std::string& table) const { return tables_.at(table); }
  std::vector<Finding> findings() && { return std::move(findings_); }

 private:
  std::filesystem::path dir_;
  const text::CodePage* fallback_;  // for tables whose header names no known code page
  std::map<std::string, Loaded> tables_;
  std::vector<Finding> findings_;
};

// What the checks of model lines and models found, for those of the tables that refer to them.
struct ModelCodes {
  std::map<std::string, bool> lines;       // upper-case model line code -> style flag
  std::map<std::string, uint32_t> models;  // model code -> its first MODEL record
};

// Fields, tags, values and code page of one table against its schema.
void check_table(Catalogue& catalogue, const writer::SchemaTable& schema);
// Profile values by position in MODELLIN, specification codes by position in MODEL.
void check_positional(Catalogue& catalogue);
// Makes, model lines, styles and models.
ModelCodes check_models(Catalogue& catalogue);
// Colours of the model lines.
void check_colours(Catalogue& catalogue, const std::map<std::string, bool>& lines);
// Feature links and texts of the models, and their categories.
void check_features(Catalogue& catalogue, const std::map<std::string, uint32_t>& model_codes);
// Every type of TABLE is listed by CATEGORIES; a category type is listed once.
void check_categories(Catalogue& catalogue, const std::string& table, const std::string& categories,
                      const char* what);
// Packages, options, added options and adjustments.
void check_options(Catalogue& catalogue);
// Memo texts of OPTION that cannot be read.
void check_descriptions(Catalogue& catalogue);

}  // namespace velk::check

#endif  // VELK_TOOLS_VELK_CHECK_CORE_H
