// Reading the text source of a table.
#include "text_source.h"

#include <cctype>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

#include <fmt/format.h>

#include "csv.h"
#include "writer/key_expression.h"
#include "writer/record_layout.h"

namespace velk::catalogue_tool {

namespace {

// Works byte by byte. The cast to unsigned char is needed because toupper is undefined for a
// negative char, which bytes from 0x80 up can be.
std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Returns a view into the caller's text, not a copy, so that text must outlive the result. Text of
// blanks alone gives an empty view.
std::string_view trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())) != 0) {
    text.remove_prefix(1);
  }
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())) != 0) {
    text.remove_suffix(1);
  }
  return text;
}

// Binary mode keeps the bytes as they are in the file, line ends included, so error columns count
// real bytes and parse_tags has to drop the CR of a CR LF itself.
bool read_file(const std::filesystem::path& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Parses a whole number of at most four digits at the front of TEXT.
bool take_number(std::string_view* text, int* value) {
  // The limit of four digits keeps *VALUE at 9999 or less. A fifth digit stays in TEXT and makes
  // the caller fail: for "C(12345)" the width becomes 1234 and the "5" left over is refused as a
  // bad type.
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
  // "DESTCHRG N(8,2)" splits at the first blank into the name DESTCHRG and the spec "N(8,2)". The
  // brackets are taken off, take_number reads 8, the comma is skipped, take_number reads 2, and
  // nothing may be left. *FIELD may be partly filled when the result is false.
  cell = trim(cell);
  const std::size_t blank = cell.find_first_of(" \t");
  if (blank == std::string_view::npos) {
    *why = "header cell \"" + std::string(cell) +
           "\" gives no type (write the field name, a blank and a type such as C(3) or N(8,2))";
    return false;
  }
  field->name = upper(cell.substr(0, blank));
  std::string spec;
  // Blanks inside the type are dropped, so "n( 8, 2 )" is read as "N(8,2)".
  for (char c : cell.substr(blank)) {
    if (std::isspace(static_cast<unsigned char>(c)) == 0)
      spec += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  const std::string bad =
      "field " + field->name + ": bad type \"" + spec +
      "\" (one of C(width), N(width), N(width,decimals), F(width,decimals), L, D, M)";
  // An unquoted N(8,2) is cut at its comma by the CSV parser, so the cell arrives here as
  // "DESTCHRG N(8". An opening bracket without a closing one at the end is therefore answered with
  // the advice to quote.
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
  if (field->type == 'L' || field->type == 'D' || field->type == 'M') {
    // These types have a fixed width (1 for L, 8 for D, 10 for M), so a width written after the
    // letter is an error.
    field->width = field->type == 'L' ? 1 : field->type == 'D' ? 8 : 10;
    if (!rest.empty()) *why = bad;
    return rest.empty();
  }
  if ((field->type != 'C' && field->type != 'N' && field->type != 'F') || rest.empty() ||
      rest.front() != '(' || rest.back() != ')') {
    *why = bad;
    return false;
  }
  // The front is "(" and the back is ")", so REST has at least two characters and the subtraction
  // cannot wrap. "()" leaves nothing, which take_number refuses.
  rest = rest.substr(1, rest.size() - 2);
  if (!take_number(&rest, &field->width)) {
    *why = bad;
    return false;
  }
  // Only N and F take decimals. For "C(3,1)" the ",1" stays in REST and fails the check for
  // leftovers below.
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
  // The position is kept beside the tag because its expression is checked only later, in
  // read_table_source, which reports a fault at this line and column.
  writer::TagDef tag;
  std::size_t line;
  std::size_t expression_column;
};

// What a tags file gives: the tags and the code page.
struct TagsFile {
  std::vector<TagLine> tags;
  // Stays null until a codepage line is read, which is also how parse_tags notices a second one.
  const text::CodePage* code_page = nullptr;
};

// Where " FOR " starts in the text after a tag's colon, outside parentheses and quotes.
std::size_t for_clause(std::string_view text) {
  // For " UPPER(NAME) FOR .NOT.DELETED()" the result is 13, the offset of the F itself. A FOR
  // inside brackets or a quoted text is passed over, and a quoted text ends only at the same kind
  // of quote that opened it. A character must follow the blank after FOR, so a line ending in "
  // FOR" keeps the word in its expression.
  int depth = 0;
  char quote = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      --depth;
    } else if (depth == 0 && i > 0 && i + 4 < text.size() &&
               std::isspace(static_cast<unsigned char>(text[i - 1])) != 0 &&
               upper(text.substr(i, 3)) == "FOR" &&
               std::isspace(static_cast<unsigned char>(text[i + 3])) != 0) {
      return i;
    }
  }
  return std::string_view::npos;
}

// "codepage NAME": true when LINE is one, with *PAGE set (null for a name the tools do not
// know).
bool code_page_directive(std::string_view line, const text::CodePage** page) {
  line = trim(line);
  // The size check keeps line[8] in range. As trailing blanks are already gone, a blank there
  // means that a name follows; "CODEPAGES" is not a directive.
  if (line.size() < 9 || upper(line.substr(0, 8)) != "CODEPAGE" ||
      std::isspace(static_cast<unsigned char>(line[8])) == 0) {
    return false;
  }
  *page = text::code_page_named(trim(line.substr(8)));
  return true;
}

// Stops at the first fault, when *TAGS may already hold the tags of earlier lines. The expressions
// are only cut out here, not checked.
bool parse_tags(const std::filesystem::path& path, TagsFile* tags, SourceError* error) {
  std::string text;
  if (!read_file(path, &text)) {
    *error = {path, 0, 0, "cannot read the file"};
    return false;
  }
  std::istringstream in(text);
  std::string line;
  for (std::size_t number = 1; std::getline(in, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string_view content = trim(line);
    if (content.empty() || content.front() == '#') continue;
    const std::size_t colon = line.find(':');
    const text::CodePage* page = nullptr;
    // Only a line without a colon can be a codepage line; anything with a colon is read as a tag.
    if (colon == std::string::npos && code_page_directive(line, &page)) {
      // A second codepage line is refused even when it names the same page.
      if (page == nullptr || tags->code_page != nullptr) {
        *error = {path, number, line.find_first_not_of(" \t") + 1,
                  page == nullptr ? "unknown code page (one of " + text::code_page_names() + ")"
                                  : "a second codepage line"};
        return false;
      }
      tags->code_page = page;
      continue;
    }
    if (colon == std::string::npos) {
      *error = {path, number, line.find_first_not_of(" \t") + 1,
                "a tag line is \"NAME: EXPRESSION\" or \"NAME DESCENDING: EXPRESSION\""};
      return false;
    }
    // The words before the colon are the name, an optional DESCENDING, and EXTRA, which is there
    // only to catch a third word.
    std::istringstream words{std::string(line.substr(0, colon))};
    std::string name;
    std::string order;
    std::string extra;
    words >> name >> order >> extra;
    // A view into LINE, valid until the next getline; the parts that are kept are copied into
    // strings.
    std::string_view expression_text = std::string_view(line).substr(colon + 1);
    std::string condition;
    const std::size_t clause = for_clause(expression_text);
    if (clause != std::string_view::npos) {
      condition = std::string(trim(expression_text.substr(clause + 3)));
      expression_text = expression_text.substr(0, clause);
    }
    const std::size_t lead = expression_text.find_first_not_of(" \t");
    // COLON counts from 0 and columns from 1, so the character after the colon is at COLON + 2. In
    // "CODE: UPPER(CODE)" the colon is at 4 and one blank leads, which gives column 7.
    TagLine entry{{upper(name), std::string(trim(expression_text)), false, condition},
                  number,
                  colon + 2 + (lead == std::string_view::npos ? 0 : lead)};
    if (name.empty() || !extra.empty() || (!order.empty() && upper(order) != "DESCENDING")) {
      *error = {path, number, line.find_first_not_of(" \t") + 1,
                "a tag line is \"NAME: EXPRESSION\" or \"NAME DESCENDING: EXPRESSION\""};
      return false;
    }
    // The check above let through only an empty ORDER or DESCENDING, so any word here means
    // descending.
    entry.tag.descending = !order.empty();
    if (entry.tag.expression.empty()) {
      *error = {path, number, colon + 1, "tag " + entry.tag.name + " has no key expression"};
      return false;
    }
    tags->tags.push_back(std::move(entry));
  }
  return true;
}

// The line and column of byte AT of CELL's text (a quoted cell's "" and line ends counted).
std::pair<std::size_t, std::size_t> position_in_cell(const CsvCell& cell, std::size_t at) {
  std::size_t line = cell.line;
  // The cell's column is that of its opening quote, so quoted text starts one later, and each
  // quote within it takes two bytes in the file. For a quoted cell at column 5 with the text a"b,
  // the b (offset 2) is at column 6 + 1 + 2 = 9.
  std::size_t column = cell.column + (cell.quoted ? 1 : 0);
  for (std::size_t i = 0; i < at && i < cell.text.size(); ++i) {
    if (cell.text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      column += cell.quoted && cell.text[i] == '"' ? 2 : 1;
    }
  }
  return {line, column};
}

// The UTF-8 character at AT of TEXT, for a message: the character and its code point; nothing
// when the bytes there are not UTF-8.
std::optional<std::string> character_at(std::string_view text, std::size_t at) {
  // AT must be inside TEXT. The lead byte alone gives the length of the character.
  const auto lead = static_cast<unsigned char>(text[at]);
  const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  const std::string_view piece = text.substr(at, length);
  // Refuses continuation bytes and the leads 0xC0 and 0xC1 (0x80 to 0xC1), leads past the last
  // code point (above 0xF4), and a character cut off by the end of the text.
  if ((lead >= 0x80 && lead < 0xC2) || lead > 0xF4 || piece.size() != length ||
      text::valid_utf8(piece) != piece) {
    return std::nullopt;
  }
  // The mask keeps the payload bits of the lead byte, and each further byte adds six. For the
  // bytes C3 A9, 0x03 shifted by six plus 0x29 gives U+00E9.
  std::uint32_t code = lead & (length == 1 ? 0x7F : length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
  for (std::size_t i = 1; i < length; ++i)
    code = (code << 6) | (static_cast<unsigned char>(piece[i]) & 0x3F);
  return fmt::format("\"{}\" (U+{:04X})", piece, code);
}

}  // namespace

std::string SourceError::text() const {
  if (line == 0) return fmt::format("{}: {}", file.string(), message);
  return fmt::format("{}:{}:{}: {}", file.string(), line, column, message);
}

// Adds no CSV quotes. A type with decimals holds a comma, so the cell has to be quoted when
// written or parse_header will refuse it.
std::string header_cell(const writer::FieldDef& field) {
  return field.name + " " + writer::type_text(field);
}

// Must stay in the form parse_tags reads back, with the condition last and a blank on both sides
// of FOR.
std::string tag_line(const writer::TagDef& tag) {
  return tag.name + (tag.descending ? " DESCENDING: " : ": ") + tag.expression +
         (tag.for_expression.empty() ? "" : " FOR " + tag.for_expression);
}

std::string code_page_line(const text::CodePage& page) {
  return std::string("codepage ") + page.name;
}

// The header, the tags and the code page are settled before the first record is added, since the
// writer is made from the complete definition. On a fault in a later row *WRITER already holds the
// rows before it, so it is of use only when the result is true.
bool read_table_source(const std::filesystem::path& csv,
                       const std::optional<std::filesystem::path>& tags,
                       const SourceOptions& options, writer::TableWriter* writer,
                       SourceError* error) {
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
  // Made only to check the fields before the tags are read, so that a bad field is reported at its
  // header cell.
  writer::RecordLayout layout;
  writer::Status status = writer::RecordLayout::Make(def, &layout);
  if (!status.ok()) {
    const CsvCell& at = header.cells[first + static_cast<std::size_t>(std::max(0, status.field()))];
    *error = {csv, at.line, at.column, status.message()};
    return false;
  }
  TagsFile tags_file;
  const std::filesystem::path tags_path = tags.value_or(csv);
  if (tags && !parse_tags(*tags, &tags_file, error)) return false;
  const text::CodePage* page =
      tags_file.code_page != nullptr ? tags_file.code_page : options.code_page;
  // The mark goes into the header in the raw form too; RAW only switches off the conversion of the
  // texts.
  def.code_page = page != nullptr ? page->mark : 0;
  // UTF-8 texts to store in the code page; none in the raw form or without a code page.
  std::optional<text::TextCodec> codec;
  if (page != nullptr && !options.raw) codec.emplace(*page);
  for (const TagLine& entry : tags_file.tags) {
    // Each tag is first tried alone with the table's fields, so that a bad expression is reported
    // at its own line and column. What fails only with all the tags together is reported below for
    // the file as a whole.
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
      // Points at the first cell too many, or at the end of a row that is too short.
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
      const char type = def.fields[i - first].type;
      if (type == 'C') {
        // For a text of blanks alone find_last_not_of gives npos, and npos + 1 is 0, so the whole
        // text goes. Only the end is cut, so offsets into VALUE still fit the cell's text in
        // position_in_cell.
        value.erase(value.find_last_not_of(' ') + 1);
      }
      std::size_t bad = 0;
      std::string stored;
      if (codec && (type == 'C' || type == 'M') && !codec->from_utf8(value, &stored, &bad)) {
        const auto [at_line, at_column] = position_in_cell(row.cells[i], bad);
        // A character means valid UTF-8 that the code page has no place for; none means that the
        // byte itself is not UTF-8.
        const std::optional<std::string> character = character_at(value, bad);
        *error = {csv, at_line, at_column,
                  character ? fmt::format("field {}: {} cannot be stored in {}",
                                          def.fields[i - first].name, *character, page->name)
                            : fmt::format("field {}: byte 0x{:02X} is not UTF-8 (the texts of "
                                          "a table with a code page are; the sources of dump "
                                          "--raw are built with build --raw)",
                                          def.fields[i - first].name,
                                          static_cast<unsigned char>(value[bad]))};
        return false;
      }
      values.push_back(codec && (type == 'C' || type == 'M') ? std::move(stored)
                                                             : std::move(value));
    }
    status = writer->Add(std::span<const std::string>(values), deleted);
    if (!status.ok()) {
      // The status counts fields without the deletion column, so FIRST is added. A negative field
      // number falls back to the first field.
      const CsvCell& at = row.cells[first + static_cast<std::size_t>(std::max(0, status.field()))];
      *error = {csv, at.line, at.column, status.message()};
      return false;
    }
  }
  return true;
}

}  // namespace velk::catalogue_tool
