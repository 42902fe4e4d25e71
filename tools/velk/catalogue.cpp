/*
 * Checks that a catalogue folder holds the tables and indexes of the writer's schema and that the
 * engine can open them, and finds the code page of their texts. The schema's list of names drives
 * both walks, and each file is looked up with find_file, so the case of file names on disk does
 * not matter. missing_table stops at the first problem and returns it as text. catalogue_code_page
 * does not depend on that check: it passes over tables that are not there.
 */
#include "catalogue.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include <fmt/core.h>

#include "engine/table_files.h"
#include "writer/catalogue_layout.h"

namespace velk::desk {

namespace {

bool same_ignoring_case(std::string_view a, std::string_view b) {
  // The sizes must be compared first, because std::equal reads as many characters of B as A has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

}  // namespace

const std::vector<std::string>& catalogue_table_names() {
  // Built from the schema on the first call and kept for the whole run, so the returned reference
  // stays valid.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const writer::SchemaTable& table : writer::catalogue_schema()) out.push_back(table.name);
    return out;
  }();
  return names;
}

bool table_has_index(std::string_view table) {
  const writer::SchemaTable* schema = writer::schema_table(table);
  // A name the schema does not know gives false, like a table without tags.
  return schema != nullptr && !schema->tags.empty();
}

std::optional<std::filesystem::path> find_file(const std::filesystem::path& folder,
                                               std::string_view name) {
  std::error_code error;
  const std::filesystem::path exact = folder / name;
  if (std::filesystem::is_regular_file(exact, error)) return exact;
  // The error_code forms report a folder that cannot be read through ERROR instead of throwing;
  // the loop then ends and the result is nothing.
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    if (same_ignoring_case(it->path().filename().string(), name) && it->is_regular_file(error)) {
      return it->path();
    }
  }
  return std::nullopt;
}

std::optional<std::string> missing_table(const std::filesystem::path& folder) {
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) {
    return "the catalogue folder " + folder.string() + " does not exist";
  }
  for (const std::string& table : catalogue_table_names()) {
    const std::optional<std::filesystem::path> dbf = find_file(folder, table + ".DBF");
    if (!dbf.has_value()) {
      return fmt::format("the catalogue {} has no table {}.DBF", folder.string(), table);
    }
    if (table_has_index(table) && !find_file(folder, table + ".CDX")) {
      return fmt::format("the catalogue {} has no index {}.CDX for {}.DBF", folder.string(), table,
                         table);
    }
    // A table the engine cannot open (a corrupt header, a missing memo file, a file another
    // program holds) would put the library's engine in its error state and empty every later
    // answer. Opened as the library opens it: for exclusive use.
    engine::OpenOptions exclusive;
    exclusive.exclusive = true;
    const engine::Result<engine::TableFiles> files = engine::open_table_files(*dbf, exclusive);
    if (!files.ok()) {
      return fmt::format("the catalogue {} has a table the engine cannot open: {}", folder.string(),
                         files.status().message());
    }
    // A table with fewer records than its header claims can still open without an error, so it
    // needs a check of its own.
    if (files->table.truncated()) {
      return fmt::format(
          "the catalogue {} has a table the engine cannot open: {}.DBF holds {} of "
          "its {} records",
          folder.string(), table, files->table.record_count(), files->table.header().record_count);
    }
  }
  return std::nullopt;
}

const text::CodePage& catalogue_code_page(const std::filesystem::path& folder,
                                          const text::CodePage* fallback) {
  for (const std::string& table : catalogue_table_names()) {
    const auto dbf = find_file(folder, table + ".DBF");
    const auto mark = dbf ? text::table_code_page_mark(*dbf) : std::nullopt;
    // A mark of an unknown code page does not end the search; the next table in schema order is
    // tried.
    if (mark && text::code_page_of_mark(*mark) != nullptr) return *text::code_page_of_mark(*mark);
  }
  return text::code_page_or(fallback);
}

}  // namespace velk::desk
