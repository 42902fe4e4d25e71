// The catalogue folder as the desk sees it before and after the library runs in it: the
// tables the library reads (checked for before loading) and the error log it appends to.
#ifndef VELK_TOOLS_VELK_CATALOGUE_H
#define VELK_TOOLS_VELK_CATALOGUE_H

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velk::desk {

// The tables every catalogue has, by name without extension, in the order they are checked.
const std::vector<std::string>& catalogue_table_names();

// The tables of the catalogue layout that have a production index.
bool table_has_index(std::string_view table);

// The file NAME in FOLDER: the exact name first, then a case-insensitive match.
std::optional<std::filesystem::path> find_file(const std::filesystem::path& folder,
                                               std::string_view name);

// The first missing table (or missing index of a table that has tags), as a plain message;
// nothing when every table is there.
std::optional<std::string> missing_table(const std::filesystem::path& folder);

// What the library appends to ERRORS.LOG while the desk runs: remembers the log's size at
// construction and returns the messages of the entries added since.
class ErrorLogWatch {
 public:
  explicit ErrorLogWatch(const std::filesystem::path& folder);
  // The message lines ("***", tab, message) of the entries appended since construction.
  std::vector<std::string> new_messages() const;

 private:
  std::filesystem::path log_;  // FOLDER/ERRORS.LOG, absolute
  std::uintmax_t start_ = 0;   // its size when the watch began
};

}  // namespace velk::desk

#endif  // VELK_TOOLS_VELK_CATALOGUE_H
