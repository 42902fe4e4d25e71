// CSV as the text sources use it: comma-separated cells, a cell quoted with '"' when it holds
// a comma, a quote, a line end or leading or trailing blanks, "" for a quote inside quotes.
// Bytes are carried as they are (no code page is assumed).
#ifndef VELK_TOOLS_CATALOGUE_CSV_H
#define VELK_TOOLS_CATALOGUE_CSV_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velk::catalogue_tool {

// One cell and where it starts in the file (line and column from 1, column in bytes).
struct CsvCell {
  std::string text;
  std::size_t line = 0;
  std::size_t column = 0;
  bool quoted = false;  // written in quotes (so "" is an empty value, not an empty line)
};

// One row: its cells and the position just past its last cell (for "too few cells").
struct CsvRow {
  std::vector<CsvCell> cells;
  std::size_t line = 0;
  std::size_t end_column = 0;
};

// Reads TEXT into rows; an empty line is no row. On malformed quoting returns false with *error, *line and *column set.
bool parse_csv(std::string_view text, std::vector<CsvRow>* rows, std::string* error,
               std::size_t* line, std::size_t* column);

// Appends CELLS as one CSV line (ended by "\n") to OUT, quoting the cells that need it.
void append_csv_row(const std::vector<std::string>& cells, std::string* out);

}  // namespace velk::catalogue_tool

#endif  // VELK_TOOLS_CATALOGUE_CSV_H
