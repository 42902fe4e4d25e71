// The catalogue folder as the desk sees it before the library runs in it: the tables the
// library reads, checked for before loading.
#ifndef VELK_TOOLS_VELK_CATALOGUE_H
#define VELK_TOOLS_VELK_CATALOGUE_H

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text_encoding.h"

namespace velk::desk {

// The tables every catalogue has, by name without extension, in the order they are checked.
const std::vector<std::string>& catalogue_table_names();

// The tables of the catalogue layout that have a production index.
bool table_has_index(std::string_view table);

// The file NAME in FOLDER: the exact name first, then a case-insensitive match.
std::optional<std::filesystem::path> find_file(const std::filesystem::path& folder,
                                               std::string_view name);

// The first missing table (or missing index of a table that has tags), or the first table the
// engine cannot open as the library opens it (for exclusive use: a table another program holds
// open, even under a shared lock, is one), as a plain message; nothing when every table is
// there and can be opened.
std::optional<std::string> missing_table(const std::filesystem::path& folder);

// The code page of the catalogue's texts: that of the first table whose header names one the
// tools know, else FALLBACK, else CP1252.
const text::CodePage& catalogue_code_page(const std::filesystem::path& folder,
                                          const text::CodePage* fallback);

}  // namespace velk::desk

#endif  // VELK_TOOLS_VELK_CATALOGUE_H
