// velk check, what every table is checked for: its fields, its tags and their keys, the values
// the library keeps and the bytes of its texts.
#include <algorithm>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include <fmt/core.h>

#include "check_core.h"
#include "engine/compound_index.h"
#include "engine/text.h"
#include "writer/key_expression.h"
#include "writer/record_layout.h"

namespace velk::check {

namespace {

using engine::Bytes;

// Gives the names in the form of a key expression: MOD_CODE and PKG_CODE become
// "MOD_CODE+PKG_CODE".
std::string join_names(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : "+") + name;
  return out;
}

// FIELD must be an index that find_field has found; a negative one is not caught here, so callers
// test for it first.
const engine::FieldInfo& field_info(const Loaded& table, int field) {
  return table.table().fields()[static_cast<std::size_t>(field)];
}

// The key a tag should hold for record N, LENGTH bytes long.
using KeyOf = std::function<std::string(uint32_t n, std::size_t length)>;

// The fields of a key expression made of field names, "+" and UPPER(), and whether it is
// upper-cased; nothing when it is another kind of expression.
using KeyFields = std::pair<std::vector<int>, bool>;

std::optional<KeyFields> key_fields(const Loaded& table, std::string expression) {
  // Blanks go and letters are raised first, so that "upper( mod_code + pkg_code )" is read like
  // "UPPER(MOD_CODE+PKG_CODE)".
  expression.erase(std::remove(expression.begin(), expression.end(), ' '), expression.end());
  expression = upper(expression);
  bool upper_case = false;
  if (expression.starts_with("UPPER(") && expression.ends_with(")")) {
    upper_case = true;
    // Takes off the 6 characters of "UPPER(" and the closing bracket: of the 24 characters of
    // "UPPER(MOD_CODE+PKG_CODE)" the middle 17 remain. "UPPER(A)+UPPER(B)" also gets here, but
    // leaves "A)" as its first name, which is no field, and so counts as another kind of
    // expression.
    expression = expression.substr(6, expression.size() - 7);
  }
  std::vector<int> fields;
  std::size_t at = 0;
  // The bound includes the end of the text, so an empty name after a trailing "+" is looked up too
  // instead of being passed over. After the last name, at is one past the size and the loop ends.
  while (at <= expression.size()) {
    std::size_t end = expression.find('+', at);
    if (end == std::string::npos) end = expression.size();
    const int field = table.field(expression.substr(at, end - at));
    // One part that is not a field rejects the whole expression; check_tags then tries writer_key.
    if (field < 0) return std::nullopt;
    fields.push_back(field);
    at = end + 1;
  }
  return std::make_pair(fields, upper_case);
}

// The key the tag should hold for record N.
std::string expected_key(const Loaded& table, uint32_t n, const KeyFields& fields,
                         std::size_t length) {
  std::string key;
  const Bytes record = table.table().record(n);
  for (int f : fields.first) {
    const Bytes bytes = engine::Table::field_bytes(record, field_info(table, f));
    // The fields are joined at full width with their blanks, as the positions of the later fields
    // in the key depend on it.
    key.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  if (fields.second) key = upper(key);
  // Pads with blanks or cuts to the length of the key that it is compared with.
  key.resize(length, ' ');
  return key;
}

// The character key of a tag expression that the writer can evaluate over the table's
// fields; nothing for another expression or fields laid out otherwise (Visual FoxPro types).
std::optional<writer::KeyExpression> writer_key(const Loaded& table,
                                                const std::string& expression) {
  // The definition is built from the fields of the opened table, not from the schema, so that the
  // expression is evaluated over the record as it is stored.
  writer::TableDef def{"T", {}, {}};
  for (const engine::FieldInfo& field : table.table().fields())
    def.fields.push_back({field.name, field.type, static_cast<int>(field.width), field.decimals});
  writer::RecordLayout layout;
  if (!writer::RecordLayout::Make(def, &layout).ok()) return std::nullopt;
  for (std::size_t f = 0; f < def.fields.size(); ++f) {
    // The writer reads a field at the offset of its own layout. If one offset differed, it would
    // take the key from the wrong bytes of the record, so the tag's keys are then not compared at
    // all.
    if (layout.fields()[f].offset != table.table().fields()[f].offset) return std::nullopt;
  }
  writer::KeyExpression key;
  // Parsing can succeed for keys that are not characters; those are turned down too, because
  // walk_tag compares character keys only.
  if (!writer::KeyExpression::Parse(expression, layout, &key).ok() ||
      key.type() != writer::KeyType::kCharacter)
    return std::nullopt;
  return key;
}

void check_fields(Catalogue& catalogue, const writer::SchemaTable& schema, const Loaded& table) {
  for (const writer::SchemaField& field : schema.fields) {
    // Only fields that are known by name can be missing by name; the others are left out here.
    if (field.role != writer::FieldRole::kNamed) continue;
    if (table.field(field.def.name) < 0) {
      catalogue.add(schema.name, 0, field.def.name, "the field is missing");
    }
  }
  if (schema.name == "MODELLIN") {
    const int make = table.field("MAKE");
    // The schema of MODELLIN must have MAKE, since the result of the lookup is used without a
    // test. The width in the file matters because check_model_lines also compares the make with
    // its blanks.
    const int width = schema.field("MAKE")->def.width;
    if (make >= 0 && static_cast<int>(field_info(table, make).width) != width) {
      catalogue.add(schema.name, 0, "MAKE",
                    fmt::format("the field must be {0} wide: the library compares it whole with "
                                "{0}-character make keys",
                                width));
    }
  }
  if (schema.name == "CONFIG" && table.records() == 0) {
    catalogue.add(schema.name, 0, "", "the table has no record 1: every make is disabled");
  }
  // The field has to exist before its type is asked for; a missing one was already reported by the
  // loop above.
  if (schema.name == "OPTION" && table.field("TEXT") >= 0 &&
      !field_info(table, table.field("TEXT")).is_memo()) {
    catalogue.add(schema.name, 0, "TEXT", "the field must be a memo");
  }
}

// Goes through the tag once from its first key and checks three things: that each key belongs to
// an existing record and holds its values, that the keys are in order, and that their number fits
// the table. EXPECTED may be empty, in which case the values are not compared.
void walk_tag(Catalogue& catalogue, const std::string& name, const Loaded& table,
              const engine::Tag& tag, const KeyOf& expected) {
  engine::Cursor cursor(tag);
  engine::Status status = cursor.top();
  std::string previous;
  uint32_t previous_record = 0;
  uint32_t keys = 0;
  bool order_reported = false;
  bool key_reported = false;
  // A tag with a condition other than "not deleted" is not compared, nor is one whose keys are not
  // characters, where the stored bytes are not the text of the fields.
  const bool compare =
      expected && tag.key_kind() == engine::KeyKind::kCharacter &&
      (tag.for_expression().empty() || writer::is_not_deleted_condition(tag.for_expression()));
  // One key more than the records is let through so that a surplus shows; the bound also ends the
  // walk if the links of a damaged tag lead round in a circle.
  const uint32_t limit = table.records() + 1;
  while (status.ok() && !cursor.at_end()) {
    const Bytes bytes = cursor.key();
    std::string key(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const uint32_t record = cursor.record();
    if (++keys > limit) break;
    // This has to come before the comparison, because expected() reads the record by its number.
    if (record < 1 || record > table.records()) {
      catalogue.add(
          name, 0, tag.name(),
          fmt::format("the tag has a key for record {}, which the table does not have", record));
    } else if (compare && !key_reported && key != expected(record, key.size())) {
      catalogue.add(name, record, tag.name(),
                    fmt::format("the tag's key \"{}\" is not the record's \"{}\"", trim_right(key),
                                trim_right(expected(record, key.size()))));
      // Only the first wrong key of a tag is reported, as one stale index could otherwise give a
      // finding for every record.
      key_reported = true;
    }
    if (keys > 1 && !order_reported) {
      // Equal keys are ordered by record number, in the direction of the tag. For the same key,
      // record 3 after record 7 is wrong in an ascending tag, and record 7 after record 3 in a
      // descending one.
      const int order = key.compare(previous);
      const bool wrong = tag.descending() ? (order > 0 || (order == 0 && record > previous_record))
                                          : (order < 0 || (order == 0 && record < previous_record));
      if (wrong) {
        catalogue.add(name, record, tag.name(),
                      fmt::format("the tag's keys are out of order: \"{}\" comes after \"{}\"",
                                  trim_right(key), trim_right(previous)));
        order_reported = true;
      }
    }
    // The key is moved away only now, after both checks have used it.
    previous = std::move(key);
    previous_record = record;
    status = cursor.next();
  }
  if (!status.ok()) {
    catalogue.add(name, 0, tag.name(), "the tag cannot be read: " + status.message());
  } else if (tag.for_expression().empty() && keys != table.records()) {
    // A tag without a condition must have one key for each record. For 10 records the limit is 11:
    // a tag with 9 keys is reported as 9, and one where the walk was cut off at the twelfth as
    // "more than 11".
    catalogue.add(
        name, 0, tag.name(),
        fmt::format("the tag has {}{} keys; the table has {} records",
                    keys > limit ? "more than " : "", std::min(keys, limit), table.records()));
  }
}

void check_tags(Catalogue& catalogue, const writer::SchemaTable& schema, const Loaded& table) {
  // A schema without tags needs no index, so its absence is not reported for such a table.
  if (schema.tags.empty()) return;
  const std::optional<engine::CompoundIndex>& index = table.files->index;
  if (!index.has_value()) {
    catalogue.add(schema.name, 0, "",
                  "the table has no production index (" + schema.name + ".CDX)");
    return;
  }
  for (const writer::SchemaTag& want : schema.tags) {
    // Tags are taken from the schema; further tags in the index are not looked at.
    const engine::Tag* tag = index->find_tag(want.def.name);
    if (tag == nullptr) {
      catalogue.add(schema.name, 0, want.def.name, "the tag is missing");
      continue;
    }
    const std::vector<std::string>& seek = want.seek_fields;
    const auto fields = key_fields(table, tag->expression());
    if (fields) {
      std::vector<std::string> names;
      // The names come from the table's own field list, since the expression may be written in
      // another case or with blanks.
      for (int f : fields->first) names.push_back(field_info(table, f).name);
      // The fields the library seeks by must be the first ones of the key. Sought by MOD_CODE and
      // PKG_CODE, a tag on MOD_CODE+PKG_CODE+OPT_CODE passes, while one on MOD_CODE alone or on
      // PKG_CODE+MOD_CODE is reported.
      if (!std::equal(
              seek.begin(), seek.end(), names.begin(),
              names.begin() + static_cast<std::ptrdiff_t>(std::min(names.size(), seek.size()))) ||
          names.size() < seek.size()) {
        catalogue.add(schema.name, 0, want.def.name,
                      fmt::format("the tag is keyed on {}; the library seeks it by {} first",
                                  tag->expression(), join_names(seek)));
      }
    }
    // Stays empty when neither way of reading the expression works; the tag is then still walked
    // for its order and its number of keys.
    KeyOf expected;
    if (fields) {
      // The table is captured by reference and the fields by copy; the function is used only
      // during walk_tag below, while the table is alive.
      expected = [&table, key_fields = *fields](uint32_t n, std::size_t length) {
        return expected_key(table, n, key_fields, length);
      };
    } else if (auto key = writer_key(table, tag->expression())) {
      // Another expression the writer evaluates (STR(), LEFT(), ...): its key as FoxPro
      // stores it.
      expected = [&table, key = std::move(*key)](uint32_t n, std::size_t length) {
        // Evaluate() writes into this buffer, so it must have the key's full length beforehand;
        // only then is it fitted to the length of the stored key.
        std::string bytes(key.key_length(), ' ');
        key.Evaluate(reinterpret_cast<const char*>(table.table().record(n).data()), bytes.data());
        bytes.resize(length, key.filler());
        return bytes;
      };
    }
    walk_tag(catalogue, schema.name, table, *tag, expected);
  }
}

void check_values(Catalogue& catalogue, const writer::SchemaTable& schema, const Loaded& table) {
  for (const writer::SchemaField& field : schema.fields) {
    if (field.role != writer::FieldRole::kNamed) continue;
    const std::string& name = field.def.name;
    const int f = table.field(name);
    // A missing field was already reported by check_fields.
    if (f < 0) continue;
    const engine::FieldInfo& info = field_info(table, f);
    if (info.type != 'C') continue;
    for (uint32_t n = 1; n <= table.records(); ++n) {
      const std::string value = table.value(n, f);
      // A keep of 0 sets no limit on the length.
      if (field.keep > 0 && value.size() > static_cast<std::size_t>(field.keep)) {
        catalogue.add(schema.name, n, name,
                      fmt::format("\"{}\" is {} characters; the library keeps {}", value,
                                  value.size(), field.keep));
      }
      if (!field.code) continue;
      // A code must fill what the library keeps of it, or the whole field if that is narrower. In
      // a field of 8 characters of which 6 are kept, a code of 5 is too short and one of 6 is
      // enough.
      const std::size_t fill =
          std::min<std::size_t>(info.width, static_cast<std::size_t>(field.keep));
      // Trailing blanks are already cut, so a blank code counts as too short as well. The case is
      // checked only for codes that are long enough.
      if (value.size() < fill) {
        catalogue.add(schema.name, n, name,
                      fmt::format("code \"{}\" is shorter than its field ({} characters): the "
                                  "library matches it against nothing",
                                  value, fill));
      } else if (upper(value) != value) {
        catalogue.add(schema.name, n, name, fmt::format("code \"{}\" is not in upper case", value));
      }
    }
  }
}

// Character and memo texts holding bytes that the table's code page does not define.
void check_code_page(Catalogue& catalogue, const writer::SchemaTable& schema, const Loaded& table) {
  // Without a codec there is no code page to test the bytes against.
  if (!table.codec.has_value()) return;
  const text::TextCodec& codec = table.codec.value();
  for (uint32_t n = 1; n <= table.records(); ++n) {
    const Bytes record = table.table().record(n);
    for (const engine::FieldInfo& field : table.table().fields()) {
      if (field.type != 'C' && field.type != 'M') continue;
      std::string_view text;
      if (field.type == 'C') {
        text = engine::as_text(engine::Table::field_bytes(record, field));
      } else {
        // A table opened without its memo file has no memo text to look at.
        if (!table.files->memo) continue;
        const engine::Result<Bytes> memo = table.files->memo_bytes(record, field);
        if (!memo.ok()) continue;  // an unreadable memo is reported on its own
        text = engine::as_text(*memo);
      }
      // Only the first undefined byte of a text is reported, so a field gives one finding per
      // record at most; the message counts its position from 1.
      const std::optional<std::size_t> at = codec.first_undefined(text);
      if (!at) continue;
      catalogue.add(
          schema.name, n, field.name,
          fmt::format("byte 0x{:02X} (at {}) is not a character of {}, the table's code page: "
                      "velk shows it as U+FFFD",
                      static_cast<unsigned char>(text[*at]), *at + 1, codec.page().name));
    }
  }
}

}  // namespace

// Needs the table's entry from Catalogue::open(), because at() throws without it. A table that
// failed to open was reported there and is passed over here.
void check_table(Catalogue& catalogue, const writer::SchemaTable& schema) {
  const Loaded& table = catalogue.at(schema.name);
  if (table.files == nullptr) return;
  check_fields(catalogue, schema, table);
  check_tags(catalogue, schema, table);
  check_values(catalogue, schema, table);
  check_code_page(catalogue, schema, table);
}

}  // namespace velk::check
