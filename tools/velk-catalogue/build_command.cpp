// The build command.
#include "build_command.h"

#include <cctype>
#include <map>
#include <optional>

#include "staging.h"
#include "text_source.h"

namespace velk::catalogue_tool {

namespace {

// Builds tables from a folder of text sources, in a staging folder that becomes the destination at
// the end. The sources are paired by upper-case file stem and checked before anything is written;
// then a table writer takes in each pair and writes its files. An error returns 1 before Commit
// succeeds, and the Staging destructor then removes the partial folder.
std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// One table's source files.
struct SourceFiles {
  std::optional<std::filesystem::path> csv;
  std::optional<std::filesystem::path> tags;
};

}  // namespace

int run_build(const std::filesystem::path& src, const std::filesystem::path& dest,
              const SourceOptions& options, std::ostream& out, std::ostream& err) {
  std::error_code code;
  if (!std::filesystem::is_directory(src, code)) {
    err << src.string() << ": not a folder\n";
    return 1;
  }
  // Upper-case keys let items.csv and ITEMS.tags meet in one entry; the map's order makes builds
  // run by name.
  std::map<std::string, SourceFiles> sources;
  for (const auto& entry : std::filesystem::directory_iterator(src, code)) {
    if (!entry.is_regular_file()) continue;
    const std::string extension = upper(entry.path().extension().string());
    if (extension != ".CSV" && extension != ".TAGS") continue;
    SourceFiles& files = sources[upper(entry.path().stem().string())];
    auto& slot = extension == ".CSV" ? files.csv : files.tags;
    if (slot) {
      err << entry.path().string() << ": the same table as " << slot->string()
          << " (names differ only in case)\n";
      return 1;
    }
    slot = entry.path();
  }
  if (sources.empty()) {
    err << src.string() << ": no table sources (TABLE.csv) in the folder\n";
    return 1;
  }
  // Must come before the build loop, which dereferences files.csv unchecked. Missing tags are
  // allowed and reach the reader as an empty optional.
  for (const auto& [name, files] : sources) {
    if (!files.csv) {
      err << files.tags->string() << ": tags without a table (no " << name << ".csv)\n";
      return 1;
    }
  }
  // Created after the source checks, so a bad source folder leaves nothing beside the destination.
  Staging staging(dest);
  if (!staging.ok()) {
    err << staging.error() << "\n";
    return 1;
  }
  for (const auto& [name, files] : sources) {
    writer::TableWriter table;
    SourceError error;
    if (!read_table_source(*files.csv, files.tags, options, &table, &error)) {
      err << error.text() << "\n";
      return 1;
    }
    const writer::Status status = table.Write(staging.path());
    if (!status.ok()) {
      err << status.message() << "\n";
      return 1;
    }
  }
  if (!staging.Commit()) {
    err << staging.error() << "\n";
    return 1;
  }
  out << sources.size() << " tables written to " << dest.string() << "\n";
  return 0;
}

}  // namespace velk::catalogue_tool
