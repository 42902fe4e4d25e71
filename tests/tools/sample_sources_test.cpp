// The sample catalogue's text sources (data/sample) against the catalogue schema: every table
// of the schema has its CSV, headed by the schema's fields, and its tags file holds the
// schema's tags; nothing else is there.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "csv.h"
#include "text_source.h"
#include "writer/catalogue_layout.h"

namespace velk::testing {
namespace {

namespace fs = std::filesystem;

// Compares the CSV and tags files of the sample folder with the schema in both directions. The
// first two tests walk the schema and look for matching files; the last walks the folder and looks
// each file name up in the schema. All reading of CSV goes through csv_rows(), which reports a
// parse error with its position as a test failure.
const fs::path kSample = fs::path(VELK_SOURCE_DIR) / "data" / "sample";

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<catalogue_tool::CsvRow> csv_rows(const std::string& table) {
  std::vector<catalogue_tool::CsvRow> rows;
  std::string error;
  std::size_t line = 0;
  std::size_t column = 0;
  EXPECT_TRUE(catalogue_tool::parse_csv(read_file(kSample / (table + ".csv")), &rows, &error, &line,
                                        &column))
      << table << ".csv:" << line << ":" << column << ": " << error;
  return rows;
}

// The header cells of TABLE.csv, without the deleted-records column.
std::vector<std::string> header(const std::string& table) {
  const std::vector<catalogue_tool::CsvRow> rows = csv_rows(table);
  std::vector<std::string> cells;
  if (rows.empty()) return cells;
  for (const catalogue_tool::CsvCell& cell : rows.front().cells) cells.push_back(cell.text);
  // A leading * cell marks the optional deletion column, which is no field of the schema and would
  // shift the comparison by one.
  if (!cells.empty() && cells.front() == "*") cells.erase(cells.begin());
  return cells;
}

// The table as the sample lays it out: MODELLIN and MODEL with the positional fields of the
// sample's labels.
writer::TableDef sample_definition(const writer::SchemaTable& table) {
  // The first row is the header, so a label file of 13 rows passes 12 to the table's layout
  // function.
  const auto labels = [](const char* name) { return csv_rows(name).size() - 1; };
  if (table.name == "MODELLIN") return writer::model_line_table(labels("MODLILAB"));
  if (table.name == "MODEL") return writer::model_table(labels("MODELLAB"));
  return table.definition();
}

TEST(SampleSources, EachTableIsHeadedByTheSchemasFields) {
  for (const writer::SchemaTable& table : writer::catalogue_schema()) {
    SCOPED_TRACE(table.name);
    ASSERT_TRUE(fs::is_regular_file(kSample / (table.name + ".csv")));
    std::vector<std::string> expected;
    for (const writer::FieldDef& field : sample_definition(table).fields) {
      expected.push_back(catalogue_tool::header_cell(field));
    }
    // Comparing vectors checks the order of the fields as well as their names and types.
    EXPECT_EQ(header(table.name), expected);
  }
}

TEST(SampleSources, EachTagsFileHoldsTheSchemasTags) {
  for (const writer::SchemaTable& table : writer::catalogue_schema()) {
    SCOPED_TRACE(table.name);
    const fs::path tags = kSample / (table.name + ".tags");
    // A table without tags must have no tags file at all, not even an empty one.
    if (table.tags.empty()) {
      EXPECT_FALSE(fs::exists(tags));
      continue;
    }
    std::set<std::string> expected;
    for (const writer::SchemaTag& tag : table.tags) {
      expected.insert(catalogue_tool::tag_line(tag.def));
    }
    std::set<std::string> lines;
    std::ifstream in(tags);
    ASSERT_TRUE(in.good());
    for (std::string line; std::getline(in, line);) {
      if (line.empty() || line.starts_with('#') || line.starts_with("codepage ")) continue;
      // The set would hide a repeated line, so each insertion is checked; comparing sets leaves
      // the order of the tags free.
      EXPECT_TRUE(lines.insert(line).second) << "twice: " << line;
    }
    EXPECT_EQ(lines, expected);
  }
}

TEST(SampleSources, EverySourceIsATableOfTheSchema) {
  std::size_t sources = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(kSample)) {
    const fs::path& path = entry.path();
    if (path.extension() != ".csv" && path.extension() != ".tags") continue;
    ++sources;
    EXPECT_NE(writer::schema_table(path.stem().string()), nullptr) << path.filename();
  }
  // Each table needs at least its CSV, so fewer sources than tables means the loop above saw too
  // little.
  EXPECT_GE(sources, writer::catalogue_schema().size());
}

}  // namespace
}  // namespace velk::testing
