// velk-catalogue tags TABLE and keys TABLE TAG: a look into a table's index through the engine.
#ifndef VELK_TOOLS_CATALOGUE_INSPECT_COMMAND_H
#define VELK_TOOLS_CATALOGUE_INSPECT_COMMAND_H

#include <cstddef>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

namespace velk::catalogue_tool {

// Lists the tags of TABLE's production index: name, order, key count, key and FOR expressions.
int run_tags(const std::filesystem::path& table, bool json, std::ostream& out, std::ostream& err);

// What `keys` lists.
struct KeysRequest {
  std::filesystem::path table;
  std::string tag;
  std::optional<std::string> seek;  // the text to seek; from the top when absent
  std::size_t limit = 20;           // keys to list; 0 lists them all
  bool json = false;
};

// Lists record number and key in tag order from where the seek (or the top) lands, after a
// first line that says whether the seek found its text.
int run_keys(const KeysRequest& request, std::ostream& out, std::ostream& err);

}  // namespace velk::catalogue_tool

#endif  // VELK_TOOLS_CATALOGUE_INSPECT_COMMAND_H
