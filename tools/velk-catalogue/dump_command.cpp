// The dump command.
#include "dump_command.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>

#include <fmt/format.h>

#include "csv.h"
#include "engine/table_files.h"
#include "engine/text.h"
#include "staging.h"
#include "text_source.h"
#include "writer/key_expression.h"
#include "writer/record_layout.h"

namespace velk::catalogue_tool {

namespace {

using engine::Bytes;
using engine::FieldInfo;

// Reads tables through the engine and writes each one as CSV text and, when needed, a tags text,
// into a staging folder that is committed at the end. run_dump gathers the tables by upper-case
// stem and hands each to its own TableDump, whose Run fills both texts in memory. Order matters
// inside Run: the header loop collects the fields that Tags lays out again, and the record loop
// must finish before CodePageLine, which asks whether a text held a byte beyond ASCII. Content
// that cannot be carried gives a warning and does not stop the dump.
std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Strips spaces only, not tabs or NUL bytes. A text of blanks alone becomes empty, so a blank date
// gives an empty cell.
std::string trim_blanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return std::string(text);
}

std::string hex(Bytes bytes) {
  std::string out;
  for (std::uint8_t b : bytes) out += fmt::format("{:02X}", b);
  return out;
}

// Decides by type and width whether a field gets a normal header cell and a place in carried_. A
// date that is not 8 wide, for instance, counts as foreign, yet its values are still written.
bool is_carried_type(const FieldInfo& field) {
  switch (field.type) {
    case 'C':
      return field.width <= static_cast<std::uint32_t>(writer::kMaxCharWidth);
    case 'N':
    case 'F':
      return field.width <= static_cast<std::uint32_t>(writer::kMaxNumericWidth);
    case 'L':
      return field.width == 1;
    case 'D':
      return field.width == 8;
    case 'M':
      return true;  // a Visual FoxPro memo (4 wide) becomes a FoxPro 2 one (10 wide)
    case 'I':
      return field.width == 4;  // a Visual FoxPro integer becomes N(11)
    default:
      return false;
  }
}

writer::FieldDef field_def(const FieldInfo& field) {
  // The writer stores names in upper case; so does the dump, so that it reads back the same.
  if (field.type == 'I') return {upper(field.name), 'N', 11, 0};  // -2147483648 fits
  return {upper(field.name), field.type, static_cast<int>(field.width), field.decimals};
}

// The header cell of a field the writer does not carry: its type letter and width.
std::string foreign_header(const FieldInfo& field) {
  // An 8-byte Y field named price gives "PRICE Y(8)".
  return fmt::format("{} {}({})", upper(field.name), field.type, field.width);
}

// A Visual FoxPro date-time (Julian day, milliseconds) as YYYYMMDDhhmmss.
std::string date_time(Bytes bytes) {
  if (bytes.size() != 8) return hex(bytes);
  const long jd = static_cast<long>(engine::load_le32(bytes.data()));
  const std::uint32_t ms = engine::load_le32(bytes.data() + 4);
  // Day 0 stands for an empty date-time and gives an empty cell, whatever the milliseconds say.
  if (jd == 0) return "";
  // Julian day number to the Gregorian calendar (Richards' algorithm).
  const long f = jd + 1401 + (((4 * jd + 274277) / 146097) * 3) / 4 - 38;
  // Example: for day 2451545, f is 2452959 and e is 9811839; e % 1461 is 1224, so h is 1532. That
  // gives day 1, month 1 and year 6715 - 4716 + 1 = 2000.
  const long e = 4 * f + 3;
  const long h = 5 * ((e % 1461) / 4) + 2;
  const long day = (h % 153) / 5 + 1;
  const long month = (h / 153 + 2) % 12 + 1;
  // The calculation counts years from March, so the last term adds 1 for January and February (13
  // / 12 and 12 / 12) and 0 from March on (11 / 12).
  const long year = e / 1461 - 4716 + (14 - month) / 12;
  // Fractions of a second are dropped: 45296789 ms is 45296 s, written as 123456.
  const std::uint32_t seconds = ms / 1000;
  return fmt::format("{:04}{:02}{:02}{:02}{:02}{:02}", year, month, day, seconds / 3600,
                     (seconds / 60) % 60, seconds % 60);
}

// One table's dump: the CSV text, the tags text and what could not be carried.
class TableDump {
 public:
  TableDump(const engine::TableFiles& files, std::string name, const SourceOptions& options,
            std::ostream& err)
      : files_(files),
        name_(std::move(name)),
        err_(err),
        mark_(files.table.header().code_page),
        own_page_(text::code_page_of_mark(mark_)) {
    // An empty codec_ is what marks the raw form from here on: Text then returns the stored bytes,
    // and CodePageLine assumes no page.
    if (!options.raw) codec_.emplace(text::shown_code_page(mark_, options.code_page));
  }

  // The sources of the table; TAGS is empty when the table needs no tags file.
  void Run(std::string* csv, std::string* tags) {
    const auto& fields = files_.table.fields();
    // Needs its own pass over the records, because the "*" column stands in the header and in
    // every row or in none, and the header is written first.
    bool any_deleted = false;
    for (std::uint32_t r = 1; r <= files_.table.record_count(); ++r) {
      any_deleted = any_deleted || engine::Table::is_deleted(files_.table.record(r));
    }
    std::vector<std::string> cells;
    if (any_deleted) cells.emplace_back("*");
    for (const FieldInfo& field : fields) {
      const bool carried = is_carried_type(field);
      if (!carried) {
        Warn(fmt::format("field {} of type {}({}) is not carried; its values are written as text",
                         field.name, field.type, field.width));
      }
      // A foreign field keeps its column too, so that the cells of each row line up with the
      // header.
      cells.push_back(carried ? header_cell(field_def(field)) : foreign_header(field));
      if (carried) carried_.push_back(field_def(field));
      if (field.type == 'I' && carried) {
        Warn(fmt::format("field {} of type I(4) is written as N(11)", field.name));
      }
    }
    // Names are compared in upper case, as they are written, so "Code" and "CODE" count as the
    // same. The dump goes on after the warning.
    std::set<std::string> names;
    for (const FieldInfo& field : fields) {
      if (!names.insert(upper(field.name)).second) {
        Warn(fmt::format("field {} appears twice; build refuses such a table", field.name));
      }
    }
    append_csv_row(cells, csv);
    for (std::uint32_t r = 1; r <= files_.table.record_count(); ++r) {
      const Bytes record = files_.table.record(r);
      cells.clear();
      // A live record gets an empty cell here; leaving it out would shift its values one column to
      // the left.
      if (any_deleted) cells.emplace_back(engine::Table::is_deleted(record) ? "*" : "");
      for (const FieldInfo& field : fields) cells.push_back(Value(record, field, r));
      append_csv_row(cells, csv);
    }
    // Must follow the record loop: converted_ is set by Text while the values are written.
    CodePageLine(tags);
    if (files_.index) Tags(*files_.index, tags);
  }

 private:
  void Warn(const std::string& what) { err_ << name_ << ": " << what << "\n"; }

  // The code page line of the tags file: the header's code page, so that a rebuild keeps it.
  // A table whose header names none but whose texts were converted from an assumed code
  // page gets that one, or its rebuild would store the UTF-8 bytes.
  void CodePageLine(std::string* tags) {
    const text::CodePage* page = own_page_;
    if (page == nullptr && mark_ != 0) {
      Warn(fmt::format("code page mark 0x{:02X} is not one of {}; it is not carried", mark_,
                       text::code_page_names()));
    }
    // Texts of plain ASCII leave converted_ false, so such a table gets no assumed page. The raw
    // form gets none either, as it has no codec.
    if (page == nullptr && codec_ && converted_) {
      page = &codec_->page();
      Warn(
          fmt::format("the header names no code page; the texts were read as {}, and a rebuild "
                      "marks the table so",
                      page->name));
    }
    if (page != nullptr) *tags += code_page_line(*page) + "\n";
  }

  // TEXT of FIELD in record R as the sources hold it: UTF-8, or the bytes in the raw form.
  std::string Text(std::string_view text, const FieldInfo& field, std::uint32_t r) {
    if (!codec_) return std::string(text);
    // Looks at the stored bytes, before conversion, and stays true once a byte of 0x80 or above
    // has been met.
    converted_ = converted_ || std::any_of(text.begin(), text.end(), [](char c) {
                   return static_cast<unsigned char>(c) >= 0x80;
                 });
    std::size_t undefined = 0;
    std::string utf8 = codec_->to_utf8(text, &undefined, text::TextCodec::Undefined::kControl);
    // The counter is reached only by a text with undefined bytes, so the first of them warns and
    // later ones in the same table stay silent.
    if (undefined > 0 && undefined_texts_++ == 0) {
      Warn(
          fmt::format("record {}: field {}: a byte that {} does not define is written as the "
                      "control character of its number (U+0080 to U+009F), which build turns "
                      "back into the byte",
                      r, field.name, codec_->page().name));
    }
    return utf8;
  }

  // Turns one field into the text of its cell. A value that cannot be read gives a fallback, not a
  // failure: hex for an unexpected width or type, the trimmed stored text for a bad number, an
  // empty cell for an unreadable memo.
  std::string Value(Bytes record, const FieldInfo& field, std::uint32_t r) {
    const Bytes bytes = engine::Table::field_bytes(record, field);
    const std::string_view text = engine::as_text(bytes);
    switch (field.type) {
      case 'C': {
        std::string value(text);
        // Trailing blanks are padding, while leading ones belong to the value. With blanks alone
        // the search gives npos, and npos + 1 wraps to 0, so the whole text is erased.
        value.erase(value.find_last_not_of(' ') + 1);
        return Text(value, field, r);
      }
      case 'N':
      case 'F': {
        std::string why;
        const auto number =
            writer::format_number(text, static_cast<int>(field.width), field.decimals, &why);
        if (number) return trim_blanks(*number);
        Warn(fmt::format("record {}: field {}: {}", r, field.name, why));
        return trim_blanks(text);
      }
      case 'L':
      case 'D':
        return trim_blanks(text);
      case 'M':
      case 'G':
      case 'P': {
        auto memo = files_.memo_bytes(record, field);
        if (!memo.ok()) {
          Warn(fmt::format("record {}: field {}: {}", r, field.name, memo.status().message()));
          return "";
        }
        if (field.type == 'M') return Text(engine::as_text(*memo), field, r);
        return std::string(engine::as_text(*memo));  // pictures and OLE objects: bytes
      }
      case 'I':
        if (bytes.size() == 4)
          return std::to_string(static_cast<std::int32_t>(engine::load_le32(bytes.data())));
        return hex(bytes);
      case 'B':
        if (bytes.size() == 8) {
          double value = 0;
          std::memcpy(&value, bytes.data(), 8);
          // Without a precision fmt writes the shortest decimal text that reads back as the same
          // double.
          return fmt::format("{}", value);
        }
        return hex(bytes);
      case 'Y':
        if (bytes.size() == 8) {
          std::int64_t value = 0;
          std::memcpy(&value, bytes.data(), 8);
          const char* sign = value < 0 ? "-" : "";
          // Negating in unsigned arithmetic keeps the lowest 64-bit value from overflowing. The
          // sign is written apart because the whole part may be 0: -5 gives "-0.0005", and -12345
          // gives "-1.2345".
          const std::uint64_t magnitude =
              value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
          return fmt::format("{}{}.{:04}", sign, magnitude / 10000, magnitude % 10000);
        }
        return hex(bytes);
      case 'T':
        return date_time(bytes);
      default:
        return hex(bytes);
    }
  }

  void Tags(const engine::CompoundIndex& index, std::string* text) {
    writer::TableDef def{name_, carried_, {}};
    writer::RecordLayout layout;
    // One layout of the carried fields serves all the tags. If it cannot be made, none of them is
    // carried, but their lines are still written with the reason.
    const bool laid_out = writer::RecordLayout::Make(def, &layout).ok();
    for (const engine::Tag& tag : index.tags()) {
      writer::TagDef out{tag.name(), tag.expression(), tag.descending(), tag.for_expression()};
      // Holds the first reason found against the tag; each later test runs only while it is empty.
      // The key is therefore parsed only when the layout is valid.
      std::string why;
      if (!tag.for_expression().empty() && !writer::is_not_deleted_condition(tag.for_expression()))
        why = "its FOR clause \"" + tag.for_expression() + "\"";
      if (why.empty() && tag.unique()) why = "its unique option";
      if (why.empty() && !tag.collation().empty()) why = "its collation " + tag.collation();
      if (why.empty() && !laid_out) why = "the table's fields cannot be laid out again";
      writer::KeyExpression key;
      if (why.empty()) {
        const writer::Status status = writer::KeyExpression::Parse(tag.expression(), layout, &key);
        if (!status.ok()) why = status.message();
      }
      if (why.empty()) {
        *text += tag_line(out) + "\n";
        continue;
      }
      Warn(fmt::format("tag {} is not carried: {}", tag.name(), why));
      *text += "# not carried (" + why + "): " + tag_line(out) + "\n";
    }
  }

  // Held by reference, so the opened table must outlive this object.
  const engine::TableFiles& files_;
  std::string name_;
  std::ostream& err_;
  // Must stay declared before own_page_, whose initialiser reads it: members are initialised in
  // order of declaration.
  std::uint8_t mark_;                      // byte 29 of the header
  const text::CodePage* own_page_;         // the code page it names, if the tools know it
  std::optional<text::TextCodec> codec_;   // texts to UTF-8; none in the raw form
  bool converted_ = false;                 // a text held a byte beyond ASCII
  std::size_t undefined_texts_ = 0;        // texts with bytes the code page does not define
  // Filled by the header loop of Run, in field order, and read by Tags.
  std::vector<writer::FieldDef> carried_;  // the fields the writer can write again
};

// Binary mode keeps line ends and stored bytes as they are. Closing before the test lets a failed
// flush show in the result; a file that could not be opened gives false as well.
bool write_text(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  return static_cast<bool>(out);
}

}  // namespace

int run_dump(const std::filesystem::path& src, const std::filesystem::path& dest,
             const SourceOptions& options, std::ostream& out, std::ostream& err) {
  std::error_code code;
  if (!std::filesystem::is_directory(src, code)) {
    err << src.string() << ": not a folder\n";
    return 1;
  }
  std::map<std::string, std::filesystem::path> tables;
  for (const auto& entry : std::filesystem::directory_iterator(src, code)) {
    if (!entry.is_regular_file() || upper(entry.path().extension().string()) != ".DBF") continue;
    const std::string name = upper(entry.path().stem().string());
    if (tables.count(name) != 0) {
      err << entry.path().string() << ": the same table as " << tables[name].string()
          << " (names differ only in case)\n";
      return 1;
    }
    tables[name] = entry.path();
  }
  if (tables.empty()) {
    err << src.string() << ": no tables (.DBF) in the folder\n";
    return 1;
  }
  Staging staging(dest);
  if (!staging.ok()) {
    err << staging.error() << "\n";
    return 1;
  }
  for (const auto& [name, path] : tables) {
    auto files = engine::open_table_files(path, {});
    if (!files.ok()) {
      // A table whose index cannot be read still has its records to give.
      engine::OpenOptions without_index;
      // If this second attempt fails too, files still holds the first error, and that is the one
      // reported below.
      without_index.open_index = false;
      auto records_only = engine::open_table_files(path, without_index);
      if (records_only.ok()) {
        err << name
            << ": its index is not read and its tags are not carried: " << files.status().message()
            << "\n";
        files = std::move(records_only);
      }
    }
    if (!files.ok()) {
      err << path.string() << ": " << files.status().message() << "\n";
      return 1;
    }
    std::string csv;
    std::string tags;
    TableDump(*files, name, options, err).Run(&csv, &tags);
    // With an index the tags file is written even when its text is empty; without one it is
    // written only to hold a code page line.
    if (!write_text(staging.path() / (name + ".csv"), csv) ||
        ((files->index || !tags.empty()) && !write_text(staging.path() / (name + ".tags"), tags))) {
      err << staging.path().string() << ": cannot write the sources of " << name << "\n";
      return 1;
    }
  }
  if (!staging.Commit()) {
    err << staging.error() << "\n";
    return 1;
  }
  out << tables.size() << " tables dumped to " << dest.string() << "\n";
  return 0;
}

}  // namespace velk::catalogue_tool
