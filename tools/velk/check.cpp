// velk check: every table of the catalogue is opened through the engine core and read whole;
// the findings say what the library would do wrong or log with the catalogue as it is. Each
// group of tables is checked in a file of its own (check_tables.cpp for what every table is
// checked for, check_models.cpp, check_colours.cpp, check_features.cpp, check_options.cpp).
#include "check.h"

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "check_core.h"

namespace velk::check {

std::vector<Finding> check_catalogue(const std::filesystem::path& dir,
                                     const text::CodePage* fallback) {
  Catalogue catalogue(dir, fallback);
  const std::vector<writer::SchemaTable>& schema = writer::catalogue_schema();
  for (const writer::SchemaTable& table : schema) catalogue.open(table);
  for (const writer::SchemaTable& table : schema) check_table(catalogue, table);
  check_positional(catalogue);
  const ModelCodes codes = check_models(catalogue);
  check_colours(catalogue, codes.lines);
  check_features(catalogue, codes.models);
  check_categories(catalogue, "SPEC", "SPEC_CAT", "specification");
  check_options(catalogue);
  check_descriptions(catalogue);
  return std::move(catalogue).findings();
}

nlohmann::ordered_json report(const std::filesystem::path& dir,
                              const std::vector<Finding>& findings) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const Finding& f : findings) {
    list.push_back(
        {{"table", f.table}, {"record", f.record}, {"field", f.field}, {"message", f.message}});
  }
  return {{"catalogue", text::valid_utf8(dir.string())},
          {"tables", writer::catalogue_schema().size()},
          {"problems", findings.size()},
          {"findings", list}};
}

int run(const std::filesystem::path& dir, bool json, const text::CodePage* fallback) {
  const std::vector<Finding> findings = check_catalogue(dir, fallback);
  const std::size_t tables = writer::catalogue_schema().size();
  if (json) {
    fmt::print("{}\n", report(dir, findings)
                           .dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
  } else {
    for (const Finding& f : findings) {
      std::string where = f.table;
      if (f.record > 0) where += fmt::format(" record {}", f.record);
      if (!f.field.empty()) where += " " + f.field;
      fmt::print("{}: {}\n", where, f.message);
    }
    if (findings.empty()) {
      fmt::print("velk check: {} tables of {}: no problems found\n", tables, dir.string());
    } else {
      fmt::print("velk check: {} tables of {}: {} problem{}\n", tables, dir.string(),
                 findings.size(), findings.size() == 1 ? "" : "s");
    }
  }
  return findings.empty() ? 0 : 1;
}

}  // namespace velk::check
