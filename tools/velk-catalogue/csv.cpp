// CSV reading with positions, and writing.
#include "csv.h"

namespace velk::catalogue_tool {

namespace {

// Reads one row from TEXT at *pos; *line and *column follow the position.
class CsvScanner {
 public:
  explicit CsvScanner(std::string_view text) : text_(text) {
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;  // a spreadsheet's byte-order mark
  }

  bool done() const { return pos_ >= text_.size(); }

  bool Row(CsvRow* row, std::string* error, std::size_t* line, std::size_t* column) {
    row->line = line_;
    for (;;) {
      CsvCell cell{std::string(), line_, here()};
      if (pos_ < text_.size() && text_[pos_] == '"') {
        cell.quoted = true;
        if (!Quoted(&cell.text, error, line, column)) return false;
      } else {
        while (pos_ < text_.size() && text_[pos_] != ',' && text_[pos_] != '\n' &&
               text_[pos_] != '\r') {
          if (text_[pos_] == '"') {
            *error = "a quote inside an unquoted cell (quote the whole cell and double the quote)";
            *line = line_;
            *column = here();
            return false;
          }
          cell.text += text_[pos_++];
        }
      }
      row->cells.push_back(std::move(cell));
      if (pos_ < text_.size() && text_[pos_] == ',') {
        // A comma promises another cell, even at the end of a line or of the text: "a,b," gives
        // three cells, the last one empty.
        ++pos_;
        continue;
      }
      // This must be taken before EndLine moves line_start_ to the next line, or the column would
      // come out as 1.
      row->end_column = here();
      EndLine();
      return true;
    }
  }

 private:
  std::size_t here() const { return pos_ - line_start_ + 1; }

  // Takes "\r\n", "\n" or a lone "\r" as one line end. At the end of the text it consumes nothing
  // and only moves the line count on.
  void EndLine() {
    if (pos_ < text_.size() && text_[pos_] == '\r') ++pos_;
    if (pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
    ++line_;
    line_start_ = pos_;
  }

  bool Quoted(std::string* out, std::string* error, std::size_t* line, std::size_t* column) {
    // An unclosed quote swallows the rest of the text, so the error points at where the cell was
    // opened, not at the last line.
    const std::size_t open_line = line_;
    const std::size_t open_column = here();
    ++pos_;
    for (;;) {
      if (pos_ >= text_.size()) {
        *error = "a quoted cell is not closed";
        *line = open_line;
        *column = open_column;
        return false;
      }
      const char c = text_[pos_++];
      if (c == '"') {
        // A doubled quote stands for one quote in the value: "a""b" in the file reads as a"b. A
        // single one closes the cell.
        if (pos_ < text_.size() && text_[pos_] == '"') {
          *out += '"';
          ++pos_;
          continue;
        }
        if (pos_ < text_.size() && text_[pos_] != ',' && text_[pos_] != '\n' &&
            text_[pos_] != '\r') {
          *error = "text after the closing quote of a cell";
          *line = line_;
          *column = here();
          return false;
        }
        return true;
      }
      *out += c;
      // A line end inside quotes belongs to the value, but positions must still follow it.
      // Counting on '\n' alone makes "\r\n" one line.
      if (c == '\n') {
        ++line_;
        line_start_ = pos_;
      }
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t line_ = 1;
  std::size_t line_start_ = 0;
};

bool needs_quotes(const std::string& cell) {
  if (cell.empty()) return false;
  // The parser keeps blanks in bare cells too; the quotes make them visible in the file.
  if (cell.front() == ' ' || cell.back() == ' ') return true;
  return cell.find_first_of(",\"\r\n") != std::string::npos;
}

}  // namespace

bool parse_csv(std::string_view text, std::vector<CsvRow>* rows, std::string* error,
               std::size_t* line, std::size_t* column) {
  CsvScanner scanner(text);
  // Each successful Row call consumes at least one byte, so the loop ends. A line end at the very
  // end of the text adds no further row.
  while (!scanner.done()) {
    CsvRow row;
    if (!scanner.Row(&row, error, line, column)) return false;
    const bool empty_line =
        row.cells.size() == 1 && row.cells[0].text.empty() && !row.cells[0].quoted;
    if (!empty_line) rows->push_back(std::move(row));
  }
  return true;
}

void append_csv_row(const std::vector<std::string>& cells, std::string* out) {
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) *out += ',';
    const std::string& cell = cells[i];
    if (!needs_quotes(cell)) {
      *out += cell;
      continue;
    }
    *out += '"';
    for (char c : cell) {
      if (c == '"') *out += '"';
      *out += c;
    }
    *out += '"';
  }
  // A row of one empty cell would read back as an empty line; quote it so it stays a record.
  if (cells.size() == 1 && cells[0].empty()) *out += "\"\"";
  *out += '\n';
}

}  // namespace velk::catalogue_tool
