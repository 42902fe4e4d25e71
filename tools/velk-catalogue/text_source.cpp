// Reading the text source of a table.
#include "text_source.h"

#include <cctype>
#include <fstream>
#include <iterator>
#include <sstream>

#include <fmt/format.h>

#include "csv.h"
#include "writer/key_expression.h"
#include "writer/record_layout.h"

namespace velk::catalogue_tool {

namespace {

// The cast to unsigned char is needed because toupper is undefined for a negative char, which a
// byte above 127 can be.
std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())) != 0) {
    text.remove_prefix(1);
  }
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())) != 0) {
    text.remove_suffix(1);
  }
  return text;
}

// Binary mode keeps every byte, '\r' included, so the columns reported in errors count the bytes
// really in the file. An empty file reads as empty text and succeeds.
bool read_file(const std::filesystem::path& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Parses a whole number of at most four digits at the front of TEXT.
bool take_number(std::string_view* text, int* value) {
  // The digit limit keeps *value at 9999 or less, so it cannot overflow. A longer number is not
  // refused here: "12345" gives 1234 and leaves "5" in TEXT, which parse_header then rejects as
  // left-over text. *value is 0 when there is no digit.
  std::size_t n = 0;
  *value = 0;
  while (n < text->size() && n < 4 && std::isdigit(static_cast<unsigned char>((*text)[n])) != 0) {
    *value = *value * 10 + ((*text)[n] - '0');
    ++n;
  }
  if (n == 0) return false;
  text->remove_prefix(n);
  return true;
}

// "NAME TYPE" of a header cell; the type is C(n), N(w), N(w,d), L, D or M.
bool parse_header(std::string_view cell, writer::FieldDef* field, std::string* why) {
  // Fills FIELD step by step, so after a false return it may hold a name or width already and must
  // not be used; WHY is set on each failure.
  cell = trim(cell);
  const std::size_t blank = cell.find_first_of(" \t");
  if (blank == std::string_view::npos) {
    *why = "header cell \"" + std::string(cell) +
           "\" gives no type (write the field name, a blank and a type such as C(3) or N(8,2))";
    return false;
  }
  field->name = upper(cell.substr(0, blank));
  std::string spec;
  // Blanks inside the type are dropped and letters raised, so "n( 8, 2 )" is read as "N(8,2)".
  for (char c : cell.substr(blank)) {
    if (std::isspace(static_cast<unsigned char>(c)) == 0)
      spec += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  const std::string bad =
      "field " + field->name + ": bad type \"" + spec +
      "\" (one of C(width), N(width), N(width,decimals), F(width,decimals), L, D, M)";
  // An unquoted N(8,2) is split by the CSV comma into "N(8" and "2)". The first half has an
  // opening bracket and no closing one, which is how the mistake is recognised and answered with a
  // hint about quoting.
  if (spec.find('(') != std::string::npos && spec.back() != ')') {
    *why = bad + "; a type with decimals holds a comma, so quote the cell: \"" + field->name +
           " N(8,2)\"";
    return false;
  }
  if (spec.empty()) {
    *why = bad;
    return false;
  }
  field->type = spec[0];
  field->width = 0;
  field->decimals = 0;
  std::string_view rest = std::string_view(spec).substr(1);
  // These types have a fixed width and take no brackets, so anything after the letter is an error.
  if (field->type == 'L' || field->type == 'D' || field->type == 'M') {
    field->width = field->type == 'L' ? 1 : field->type == 'D' ? 8 : 10;
    if (!rest.empty()) *why = bad;
    return rest.empty();
  }
  if ((field->type != 'C' && field->type != 'N' && field->type != 'F') || rest.empty() ||
      rest.front() != '(' || rest.back() != ')') {
    *why = bad;
    return false;
  }
  // Strips the brackets: "N(8,2)" leaves "8,2", then width 8 with ",2" remaining, then decimals 2.
  // "C()" leaves nothing, and take_number refuses it.
  rest = rest.substr(1, rest.size() - 2);
  if (!take_number(&rest, &field->width)) {
    *why = bad;
    return false;
  }
  // A character field has no decimals, so the ",2" of "C(3,2)" stays in rest and fails the test
  // for left-over text below.
  if (field->type != 'C' && !rest.empty() && rest.front() == ',') {
    rest.remove_prefix(1);
    if (!take_number(&rest, &field->decimals)) {
      *why = bad;
      return false;
    }
  }
  if (!rest.empty()) {
    *why = bad;
    return false;
  }
  return true;
}

// One tag line: "NAME: EXPRESSION" or "NAME DESCENDING: EXPRESSION".
struct TagLine {
  writer::TagDef tag;
  std::size_t line;
  std::size_t expression_column;
};

// Appends the tags in file order and stops at the first bad line; tags parsed before it stay in
// TAGS. Only the shape of a line is checked here, while the key expression itself is judged later
// by TableWriter::Make in read_table_source.
bool parse_tags(const std::filesystem::path& path, std::vector<TagLine>* tags, SourceError* error) {
  std::string text;
  if (!read_file(path, &text)) {
    *error = {path, 0, 0, "cannot read the file"};
    return false;
  }
  std::istringstream in(text);
  std::string line;
  for (std::size_t number = 1; std::getline(in, line); ++number) {
    // The file was read in binary mode, so a line ending in "\r\n" still carries its '\r' here.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string_view content = trim(line);
    if (content.empty() || content.front() == '#') continue;
    // The first colon ends the name, so any later colon belongs to the expression.
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) {
      *error = {path, number, line.find_first_not_of(" \t") + 1,
                "a tag line is \"NAME: EXPRESSION\" or \"NAME DESCENDING: EXPRESSION\""};
      return false;
    }
    std::istringstream words{std::string(line.substr(0, colon))};
    std::string name;
    std::string order;
    std::string extra;
    // A word that is not there leaves its string empty. A filled extra therefore means more than
    // two words before the colon, which no valid tag line has.
    words >> name >> order >> extra;
    const std::string_view expression_text = std::string_view(line).substr(colon + 1);
    const std::size_t lead = expression_text.find_first_not_of(" \t");
    // colon counts from 0 and columns count from 1, so colon + 2 is the column just after the
    // colon. For "CODE: UPPER(CODE)" colon is 4 and lead is 1, giving column 7, where the
    // expression starts.
    TagLine entry{{upper(name), std::string(trim(expression_text)), false},
                  number,
                  colon + 2 + (lead == std::string_view::npos ? 0 : lead)};
    if (name.empty() || !extra.empty() || (!order.empty() && upper(order) != "DESCENDING")) {
      *error = {path, number, line.find_first_not_of(" \t") + 1,
                "a tag line is \"NAME: EXPRESSION\" or \"NAME DESCENDING: EXPRESSION\""};
      return false;
    }
    // The test above let through no second word but DESCENDING, in upper or lower case, so its
    // presence is enough.
    entry.tag.descending = !order.empty();
    if (entry.tag.expression.empty()) {
      *error = {path, number, colon + 1, "tag " + entry.tag.name + " has no key expression"};
      return false;
    }
    tags->push_back(std::move(entry));
  }
  return true;
}

}  // namespace

std::string SourceError::text() const {
  if (line == 0) return fmt::format("{}: {}", file.string(), message);
  return fmt::format("{}:{}:{}: {}", file.string(), line, column, message);
}

std::string header_cell(const writer::FieldDef& field) {
  return field.name + " " + writer::type_text(field);
}

// Writes the form that parse_tags reads back; the blank after the colon is trimmed there. The name
// must hold no blank or colon for that to work.
std::string tag_line(const writer::TagDef& tag) {
  return tag.name + (tag.descending ? " DESCENDING: " : ": ") + tag.expression;
}

// Works in a fixed order: header, record layout, tags, then records, because each step relies on
// the field list the header gave. Records go into WRITER as they are read, so after a false return
// it may hold part of the table and should be dropped.
bool read_table_source(const std::filesystem::path& csv,
                       const std::optional<std::filesystem::path>& tags,
                       writer::TableWriter* writer, SourceError* error) {
  std::string text;
  if (!read_file(csv, &text)) {
    *error = {csv, 0, 0, "cannot read the file"};
    return false;
  }
  std::vector<CsvRow> rows;
  std::string why;
  std::size_t line = 0;
  std::size_t column = 0;
  if (!parse_csv(text, &rows, &why, &line, &column)) {
    *error = {csv, line, column, why};
    return false;
  }
  if (rows.empty()) {
    *error = {csv, 1, 1, "the first row must name the fields with their types"};
    return false;
  }
  // The header: an optional deletion column "*", then the fields.
  const CsvRow& header = rows.front();
  const bool deletion_column = trim(header.cells.front().text) == "*";
  const std::size_t first = deletion_column ? 1 : 0;
  writer::TableDef def;
  def.name = upper(csv.stem().string());
  for (std::size_t i = first; i < header.cells.size(); ++i) {
    writer::FieldDef field;
    if (!parse_header(header.cells[i].text, &field, &why)) {
      *error = {csv, header.cells[i].line, header.cells[i].column, why};
      return false;
    }
    def.fields.push_back(field);
  }
  writer::RecordLayout layout;
  writer::Status status = writer::RecordLayout::Make(def, &layout);
  if (!status.ok()) {
    const CsvCell& at = header.cells[first + static_cast<std::size_t>(std::max(0, status.field()))];
    *error = {csv, at.line, at.column, status.message()};
    return false;
  }
  std::vector<TagLine> tag_lines;
  const std::filesystem::path tags_path = tags.value_or(csv);
  if (tags && !parse_tags(*tags, &tag_lines, error)) return false;
  // Each tag is first tried alone, with the same fields, in a writer that is thrown away. This
  // ties a bad key expression to its own line and column, which a failure of the full set could
  // not do.
  for (const TagLine& entry : tag_lines) {
    writer::TableDef one{def.name, def.fields, {entry.tag}};
    writer::TableWriter probe;
    status = writer::TableWriter::Make(one, &probe);
    if (!status.ok()) {
      *error = {tags_path, entry.line, entry.expression_column, status.message()};
      return false;
    }
    def.tags.push_back(entry.tag);
  }
  status = writer::TableWriter::Make(def, writer);
  if (!status.ok()) {
    *error = {tags_path, 0, 0, status.message()};
    return false;
  }
  const std::size_t cells = header.cells.size();
  std::vector<std::string> values;
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const CsvRow& row = rows[r];
    if (row.cells.size() != cells) {
      // With too many cells the error points at the first surplus one; with too few it points at
      // the end of the row, where the next cell was expected.
      const std::size_t col = row.cells.size() > cells ? row.cells[cells].column : row.end_column;
      *error = {csv, row.line, col,
                std::to_string(row.cells.size()) + " cells where the header has " +
                    std::to_string(cells)};
      return false;
    }
    bool deleted = false;
    if (deletion_column) {
      const std::string_view mark = trim(row.cells[0].text);
      if (!mark.empty() && mark != "*") {
        *error = {csv, row.cells[0].line, row.cells[0].column,
                  "the deletion column holds \"*\" or nothing, not \"" + std::string(mark) + "\""};
        return false;
      }
      deleted = mark == "*";
    }
    values.clear();
    for (std::size_t i = first; i < cells; ++i) {
      std::string value = row.cells[i].text;
      // Trailing blanks of a character field are its padding.
      if (def.fields[i - first].type == 'C') {
        // For an empty or all-blank value find_last_not_of returns npos, and npos + 1 wraps to 0,
        // so the whole value is erased.
        value.erase(value.find_last_not_of(' ') + 1);
      }
      values.push_back(std::move(value));
    }
    status = writer->Add(std::span<const std::string>(values), deleted);
    if (!status.ok()) {
      // status.field() counts table fields, not cells, so the deletion column must be added back:
      // field 2 is cell 3 when that column is present. A negative field, meaning none in
      // particular, falls back to the first field's cell.
      const CsvCell& at = row.cells[first + static_cast<std::size_t>(std::max(0, status.field()))];
      *error = {csv, at.line, at.column, status.message()};
      return false;
    }
  }
  return true;
}

}  // namespace velk::catalogue_tool
