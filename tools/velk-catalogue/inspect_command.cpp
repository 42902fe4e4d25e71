// The tags and keys commands.
#include "inspect_command.h"

#include <cmath>
#include <cstdio>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/table_files.h"
#include "engine/text.h"

namespace velk::catalogue_tool {

namespace {

using engine::Bytes;

// TABLE as given, with ".DBF" added when it has no extension.
std::filesystem::path table_path(std::filesystem::path table) {
  // MODELS becomes MODELS.DBF, while a name with any extension, such as models.dbf, is used as it
  // stands.
  if (!table.has_extension()) table += ".DBF";
  return table;
}

// TABLE's files when it opens with a production index; else nothing, with the reason on ERR.
std::optional<engine::TableFiles> open_indexed(const std::filesystem::path& table,
                                               std::ostream& err) {
  auto opened = engine::open_table_files(table_path(table), {});
  if (!opened.ok()) {
    err << table_path(table).string() << ": " << opened.status().message() << "\n";
    return std::nullopt;
  }
  // Opening can succeed for a table without an index, so this is a separate check. The callers
  // rely on it: they go on to read tags from files->index.
  if (!opened->index) {
    err << table_path(table).string() << ": the table has no production index\n";
    return std::nullopt;
  }
  return std::move(opened.value());
}

// Character keys as text (bytes outside printable ASCII as \xNN, in quotes so that trailing
// blanks show); numeric keys as the number, date keys as YYYYMMDD, other keys in hex.
std::string key_text(const engine::Tag& tag, Bytes key) {
  switch (tag.key_kind()) {
    case engine::KeyKind::kCharacter: {
      std::string out = "\"";
      for (std::uint8_t b : key) {
        // Escaping the backslash as well keeps the output unambiguous: a key holding the four
        // characters \x41 prints as \\x41 and cannot be mistaken for an escaped byte.
        if (b == '"' || b == '\\') {
          out += '\\';
          out += static_cast<char>(b);
        } else if (b < 0x20 || b >= 0x7F) {
          out += fmt::format("\\x{:02X}", b);
        } else {
          out += static_cast<char>(b);
        }
      }
      return out + "\"";
    }
    case engine::KeyKind::kNumeric:
      return fmt::format("{}", engine::decode_number_key(key));
    case engine::KeyKind::kDate: {
      const double day = engine::decode_number_key(key);
      // Day 0 marks an empty date and has to be caught before the conversion, which would make a
      // false calendar date of it.
      if (day == 0) return "(empty date)";
      // Julian day number to the Gregorian calendar (Richards' algorithm).
      const long jd = std::lround(day);
      const long f = jd + 1401 + (((4 * jd + 274277) / 146097) * 3) / 4 - 38;
      const long e = 4 * f + 3;
      const long h = 5 * ((e % 1461) / 4) + 2;
      const long month = (h / 153 + 2) % 12 + 1;
      return fmt::format("{:04}{:02}{:02}", e / 1461 - 4716 + (14 - month) / 12, month,
                         (h % 153) / 5 + 1);
    }
    default: {
      std::string out;
      for (std::uint8_t b : key) out += fmt::format("{:02X}", b);
      return out;
    }
  }
}

// The search bytes for TEXT in TAG: the text itself for character keys (cut to the key
// length), the 8-byte key of the number (or of the date YYYYMMDD) for numeric and date keys.
std::string search_bytes(const engine::Tag& tag, const std::string& text) {
  // Both kinds are stored as numbers, so the typed text has to be converted to the same 8-byte
  // form before its bytes can be compared with keys.
  if (tag.key_kind() == engine::KeyKind::kNumeric || tag.key_kind() == engine::KeyKind::kDate) {
    const double value = tag.key_kind() == engine::KeyKind::kDate ? engine::julian_day(text)
                                                                  : engine::parse_decimal(text);
    std::uint8_t key[8];
    engine::encode_number_key(value, key);
    return std::string(reinterpret_cast<const char*>(key), 8);
  }
  // Text shorter than the key is not padded, so the seek gets just the bytes typed. With a key
  // length of 5, "ABCDEFG" is cut to "ABCDE" and "AB" stays two bytes.
  return text.substr(0, tag.key_length());
}

}  // namespace

int run_tags(const std::filesystem::path& table, bool json, std::ostream& out, std::ostream& err) {
  const std::optional<engine::TableFiles> files = open_indexed(table, err);
  if (!files || !files->index) return 1;
  // The JSON list and the text table are both built in full, and one is printed at the end. If a
  // later tag fails, nothing has gone to OUT yet.
  nlohmann::json list = nlohmann::json::array();
  std::string text = fmt::format("{:<10}  {:<10}  {:>9}  {:<40}  {}\n", "TAG", "ORDER", "KEYS",
                                 "KEY EXPRESSION", "FOR EXPRESSION");
  for (const engine::Tag& tag : files->index->tags()) {
    // Keys are counted by walking the whole tag, so the time grows with its size, and a read error
    // anywhere in it fails the command. The count is of index entries and may differ from the
    // table's record count.
    engine::Cursor cursor(tag);
    std::size_t keys = 0;
    engine::Status status = cursor.top();
    // The status is tested first, so the cursor is not asked for its position after a failed move.
    while (status.ok() && !cursor.at_end()) {
      ++keys;
      status = cursor.next();
    }
    if (!status.ok()) {
      err << table_path(table).string() << ": tag " << tag.name() << ": " << status.message()
          << "\n";
      return 1;
    }
    const char* order = tag.descending() ? "descending" : "ascending";
    text += fmt::format("{:<10}  {:<10}  {:>9}  {:<40}  {}\n", tag.name(), order, keys,
                        tag.expression(), tag.for_expression());
    list.push_back({{"tag", tag.name()},
                    {"order", order},
                    {"keys", keys},
                    {"key_expression", tag.expression()},
                    {"for_expression", tag.for_expression()},
                    {"unique", tag.unique()},
                    {"key_length", tag.key_length()}});
  }
  if (json) {
    // Names and expressions may hold bytes that are not valid UTF-8. By default the library throws
    // on those; this handler writes a replacement character instead.
    out << list.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
  } else {
    out << text;
  }
  return 0;
}

int run_keys(const KeysRequest& request, std::ostream& out, std::ostream& err) {
  const std::optional<engine::TableFiles> files = open_indexed(request.table, err);
  if (!files || !files->index) return 1;
  const engine::Table& table = files->table;
  const engine::Tag* tag = files->index->find_tag(request.tag);
  if (tag == nullptr) {
    err << table_path(request.table).string() << ": no tag " << request.tag << "\n";
    return 1;
  }
  engine::Cursor cursor(*tag);
  std::string position = "top";
  // Tests whether a seek was asked for, not whether its text is empty: an empty text still takes
  // this branch.
  if (request.seek) {
    const std::string bytes = search_bytes(*tag, *request.seek);
    auto outcome = cursor.seek({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    if (!outcome.ok()) {
      err << table_path(request.table).string() << ": tag " << tag->name() << ": "
          << outcome.status().message() << "\n";
      return 1;
    }
    // The position word decides the first line of the text answer and goes into the JSON as it is.
    // With "after" the cursor stands on the next key, so the listing starts there; with "end" the
    // loop below lists nothing.
    position = *outcome == engine::SeekOutcome::kFound   ? "found"
               : *outcome == engine::SeekOutcome::kAfter ? "after"
                                                         : "end";
  } else {
    const engine::Status status = cursor.top();
    if (!status.ok()) {
      err << table_path(request.table).string() << ": tag " << tag->name() << ": "
          << status.message() << "\n";
      return 1;
    }
  }
  nlohmann::json keys = nlohmann::json::array();
  std::string lines;
  engine::Status status;
  for (std::size_t n = 0;
       status.ok() && !cursor.at_end() && (request.limit == 0 || n < request.limit); ++n) {
    // An index entry can name a record beyond the end of the table. The range check comes first so
    // that such a record is not fetched; the entry is still listed, without the deleted mark.
    const bool deleted = cursor.record() <= table.record_count() &&
                         engine::Table::is_deleted(table.record(cursor.record()));
    const std::string key = key_text(*tag, cursor.key());
    lines += fmt::format("{:>9}  {}{}\n", cursor.record(), key, deleted ? "  (deleted)" : "");
    keys.push_back({{"record", cursor.record()}, {"key", key}, {"deleted", deleted}});
    // The cursor also moves past the last key listed, so a read error just after the limit still
    // fails the command. Because output waits until after the loop, the keys gathered so far are
    // then not printed.
    status = cursor.next();
  }
  if (!status.ok()) {
    err << table_path(request.table).string() << ": tag " << tag->name() << ": " << status.message()
        << "\n";
    return 1;
  }
  if (request.json) {
    nlohmann::json answer = {{"table", table_path(request.table).string()},
                             {"tag", tag->name()},
                             {"position", position},
                             {"keys", keys}};
    // Null tells "no seek" apart from a seek of an empty text. In the first case position is
    // "top", so "found" is false.
    answer["seek"] = request.seek ? nlohmann::json(*request.seek) : nlohmann::json(nullptr);
    answer["found"] = position == "found";
    out << answer.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    return 0;
  }
  if (!request.seek) {
    // at_end() alone does not mean an empty tag: listing 3 keys with a limit of 20 also leaves the
    // cursor at the end. Only with no keys listed was there nothing to begin with.
    out << (cursor.at_end() && keys.empty() ? "top: the tag is empty\n" : "top of the tag\n");
  } else if (position == "found") {
    out << "seek \"" << *request.seek << "\": found\n";
  } else if (position == "after") {
    out << "seek \"" << *request.seek << "\": not found; listing from the next key\n";
  } else {
    out << "seek \"" << *request.seek << "\": not found; no key follows (end of file)\n";
  }
  out << lines;
  return 0;
}

}  // namespace velk::catalogue_tool
