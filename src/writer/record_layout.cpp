// Field checks and value encoding for the records of a FoxPro 2 table.
//
// A record is the deletion flag (blank live, '*' deleted) followed by the fields back to back:
//   C  text, blank-padded on the right
//   N, F  ASCII number right-aligned with leading blanks, all blanks when empty
//   L  'T', 'F', 'Y', 'N' (either case), '?' or blank
//   D  YYYYMMDD, 8 blanks when empty
//   M  memo block number as 10 right-aligned digits, 10 blanks when there is no memo
#include "writer/record_layout.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>

namespace velk::writer {

namespace {

// Expects text already passed through upper(), so a lower-case letter is refused here. The cast
// keeps bytes above 0x7F from reaching the ctype functions as negative values, which would be
// undefined behaviour.
bool is_name_char(char c) {
  return std::isupper(static_cast<unsigned char>(c)) != 0 ||
         std::isdigit(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// Folds names both when a field is checked and when find() looks one up, so the two sides of that
// comparison are treated alike.
std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// "TEXT" with its quotes, for messages.
std::string quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  out.append(text);
  out += '"';
  return out;
}

// Strips blanks only, not tabs. The result is a view into the caller's text and lives no longer
// than it; a text of nothing but blanks becomes an empty view.
std::string_view trim(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// Checks one field's name, type and width; fixes the widths of L, D and M.
Status check_field(FieldDef& field) {
  // Folding comes first because is_name_char knows capitals only. The folded name is written back,
  // so the duplicate check in Make and the table header see it too.
  field.name = upper(field.name);
  // MOD_CODE passes; 2ND and _ID fail on their first character, although digits and underscores
  // are accepted further on.
  if (field.name.empty() || field.name.size() > static_cast<std::size_t>(kMaxNameLength) ||
      std::isdigit(static_cast<unsigned char>(field.name[0])) != 0 || field.name[0] == '_' ||
      !std::all_of(field.name.begin(), field.name.end(), is_name_char)) {
    return Status::Error(
        "field name \"" + field.name +
        "\" is not 1 to 10 letters, digits and underscores starting with a letter");
  }
  // A type given as 'c' is accepted, and the later switches on the type need only handle capitals.
  field.type = static_cast<char>(std::toupper(static_cast<unsigned char>(field.type)));
  const std::string where = "field " + field.name + ": ";
  switch (field.type) {
    case 'C':
      if (field.width < 1 || field.width > kMaxCharWidth) {
        return Status::Error(where + "a character field is 1 to 254 wide, not " +
                             std::to_string(field.width));
      }
      field.decimals = 0;
      return {};
    case 'N':
    case 'F':
      if (field.width < 1 || field.width > kMaxNumericWidth) {
        return Status::Error(where + "a numeric field is 1 to 20 wide, not " +
                             std::to_string(field.width));
      }
      // The point and one digit before it need two places: N(5,3) passes since 3 is not above 5 -
      // 2, N(4,3) is refused. The separate test for decimals above 0 lets N(1,0) through, where
      // width - 2 is negative.
      if (field.decimals < 0 || (field.decimals > 0 && field.decimals > field.width - 2)) {
        return Status::Error(where + "N(" + std::to_string(field.width) + "," +
                             std::to_string(field.decimals) +
                             ") leaves no room for the point and a digit");
      }
      return {};
    case 'L':
      field.width = 1;
      field.decimals = 0;
      return {};
    case 'D':
      field.width = 8;
      field.decimals = 0;
      return {};
    case 'M':
      field.width = 10;
      field.decimals = 0;
      return {};
    default:
      return Status::Error(where + "type '" + std::string(1, field.type) +
                           "' is not one of C, N, F, L, D, M");
  }
}

// The digit test has to precede the arithmetic, which reads fixed positions: "20240315" gives
// month 3 and day 15.
bool valid_date(std::string_view text) {
  if (text.size() != 8 || !std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
      })) {
    return false;
  }
  const int month = (text[4] - '0') * 10 + (text[5] - '0');
  const int day = (text[6] - '0') * 10 + (text[7] - '0');
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

}  // namespace

// Builds the layout in a local and hands it over at the end, so a refusal leaves *layout as it
// was. The corrections made by check_field go into copies; TABLE itself is not changed.
Status RecordLayout::Make(const TableDef& table, RecordLayout* layout) {
  if (table.fields.empty()) return Status::Error(table.name + ": a table needs a field");
  if (table.fields.size() > static_cast<std::size_t>(kMaxFields)) {
    return Status::Error(table.name + ": " + std::to_string(table.fields.size()) +
                         " fields, more than 255");
  }
  RecordLayout result;
  std::set<std::string, std::less<>> names;
  for (std::size_t i = 0; i < table.fields.size(); ++i) {
    FieldDef field = table.fields[i];
    Status status = check_field(field);
    // check_field knows neither the table nor the position of the field, so both are added here.
    if (!status.ok())
      return Status::Error(table.name + ": " + status.message(), static_cast<int>(i));
    // Names are upper-cased by now, so "Code" and "CODE" count as the same field.
    if (!names.insert(field.name).second) {
      return Status::Error(table.name + ": field " + field.name + " appears twice",
                           static_cast<int>(i));
    }
    result.has_memo_ = result.has_memo_ || field.type == 'M';
    const std::size_t width = static_cast<std::size_t>(field.width);
    // The running record length is the offset of the next field. It starts at 1 for the deletion
    // flag, so C(3) followed by N(10,2) lie at 1 and 4 and make a record of 14 bytes.
    result.fields_.push_back({std::move(field), result.record_length_});
    result.record_length_ += width;
  }
  if (result.record_length_ > 65535) {
    return Status::Error(table.name + ": records of " + std::to_string(result.record_length_) +
                         " bytes, more than 65535");
  }
  *layout = std::move(result);
  return {};
}

// NAME is trimmed and folded to match the stored names, which hold capitals and no blanks.
std::optional<std::size_t> RecordLayout::find(std::string_view name) const {
  const std::string wanted = upper(trim(name));
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (fields_[i].def.name == wanted) return i;
  }
  return std::nullopt;
}

// Decimals of 0 are left out, so N(10,0) reads "N(10)". Types with a fixed width show just their
// letter.
std::string type_text(const FieldDef& field) {
  switch (field.type) {
    case 'C':
      return "C(" + std::to_string(field.width) + ")";
    case 'N':
    case 'F': {
      std::string text(1, field.type);
      text += '(';
      text += std::to_string(field.width);
      if (field.decimals != 0) {
        text += ',';
        text += std::to_string(field.decimals);
      }
      text += ')';
      return text;
    }
    default:
      return std::string(1, field.type);
  }
}

// Works on the digits as text and not through a double, so a value is stored exactly or refused,
// never rounded. With width 8 and 2 decimals, "-4.5" becomes three blanks and "-4.50". WIDTH and
// DECIMALS must not be negative; check_field ensures that for laid-out fields.
std::optional<std::string> format_number(std::string_view value, int width, int decimals,
                                         std::string* why) {
  const std::string_view text = trim(value);
  if (text.empty()) return std::string(static_cast<std::size_t>(width), ' ');
  std::size_t pos = 0;
  bool negative = false;
  // Either sign is stepped over, but only '-' is remembered. Reading text[0] needs the blank case
  // to have returned already.
  if (text[pos] == '-' || text[pos] == '+') negative = text[pos++] == '-';
  std::string whole;
  std::string fraction;
  while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])) != 0) {
    whole += text[pos++];
  }
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])) != 0) {
      fraction += text[pos++];
    }
  }
  // Leftover characters refuse "1e5" and "1,000"; the digit test refuses "-" and ".". "5." and
  // ".5" pass, since one side of the point has digits.
  if (pos != text.size() || (whole.empty() && fraction.empty())) {
    *why = quoted(value) + " is not a number";
    return std::nullopt;
  }
  // Trailing zeros beyond the field's decimals carry nothing; other digits would be lost.
  while (fraction.size() > static_cast<std::size_t>(decimals) && fraction.back() == '0') {
    fraction.pop_back();
  }
  // With 2 decimals "1.2300" has been shortened to 1.23 by now and fits, while "1.234" is refused.
  if (fraction.size() > static_cast<std::size_t>(decimals)) {
    *why = quoted(value) + " has more than " + std::to_string(decimals) + " decimals";
    return std::nullopt;
  }
  // When there is no nonzero digit the search gives npos, which min() turns into the whole length.
  // So "007" becomes "7", while "000" and the empty whole part of ".25" both end as "0".
  whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
  if (whole.empty()) whole.assign(1, '0');
  fraction.resize(static_cast<std::size_t>(decimals), '0');
  // A negative zero such as "-0.00" loses its sign, which would otherwise be stored and take up a
  // place.
  const bool zero = whole == "0" && fraction.find_first_not_of('0') == std::string::npos;
  std::string digits(negative && !zero ? 1 : 0, '-');
  digits += whole;
  if (decimals > 0) {
    digits += '.';
    digits += fraction;
  }
  // Sign and point count towards the width: 1234.5 with 2 decimals is "1234.50", 7 characters, and
  // does not fit a width of 6.
  if (digits.size() > static_cast<std::size_t>(width)) {
    *why = quoted(value) + " is wider than " + type_text({"", 'N', width, decimals});
    return std::nullopt;
  }
  return std::string(static_cast<std::size_t>(width) - digits.size(), ' ') + digits;
}

// RECORD is the start of the whole record, not of the field, and must reach at least to the
// field's end. Each case checks the value before it writes, so a refusal leaves the field's bytes
// unchanged.
Status encode_value(const LaidOutField& field, std::string_view value, char* record) {
  char* slot = record + field.offset;
  const auto width = static_cast<std::size_t>(field.def.width);
  const std::string where = "field " + field.def.name + ": ";
  switch (field.def.type) {
    case 'C': {
      if (value.size() > width) {
        return Status::Error(where + "value \"" + std::string(value) + "\" is wider than " +
                             type_text(field.def));
      }
      // Blanking the whole slot first provides the padding on the right. The text is not trimmed,
      // so its own blanks count towards the width.
      std::memset(slot, ' ', width);
      std::memcpy(slot, value.data(), value.size());
      return {};
    }
    case 'N':
    case 'F': {
      std::string why;
      const auto text = format_number(value, field.def.width, field.def.decimals, &why);
      if (!text) return Status::Error(where + why);
      // format_number returns exactly WIDTH characters, for a blank value too, so the copy fills
      // the slot and stays within the text.
      std::memcpy(slot, text->data(), width);
      return {};
    }
    case 'L': {
      const std::string_view text = trim(value);
      if (text.empty()) {
        *slot = ' ';
        return {};
      }
      // A longer word such as "true" is refused. The letter is stored in the case it was given.
      if (text.size() == 1 && std::strchr("TtFfYyNn?", text[0]) != nullptr) {
        *slot = text[0];
        return {};
      }
      return Status::Error(where + "\"" + std::string(value) +
                           "\" is not a logical value (T, F, Y, N, ? or blank)");
    }
    case 'D': {
      const std::string_view text = trim(value);
      if (text.empty()) {
        std::memset(slot, ' ', width);
        return {};
      }
      if (!valid_date(text)) {
        return Status::Error(where + quoted(value) + " is not a date YYYYMMDD");
      }
      // valid_date has established 8 characters, and check_field fixed the width of a date field
      // at 8.
      std::memcpy(slot, text.data(), width);
      return {};
    }
    // TableWriter::Store handles M fields itself and does not come here with them.
    default:
      return Status::Error(where + "memo values are stored through the memo file");
  }
}

}  // namespace velk::writer
