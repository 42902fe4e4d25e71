// Parser and evaluator of tag key expressions.
//
//   expression := term { '+' term }
//   term       := FIELD | FUNCTION '(' expression ')' | '(' expression ')'
//
// Names are compared without regard to case and blanks between tokens are ignored.
#include "writer/key_expression.h"

#include <bit>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace velk::writer {

namespace {

// The value of a sub-expression while parsing.
struct Value {
  // Selects which members below hold the value: segments for a character value, the field offset
  // and width for a numeric or date one.
  KeyType type = KeyType::kCharacter;
  std::vector<KeyExpression::Segment> segments;  // character values
  std::size_t field_offset = 0;                  // numeric and date values: their field
  std::size_t field_width = 0;
  char field_type = 'C';
};

// Recursive descent over one shared position, pos_, which only moves forward. ParseSum reads
// terms, ParseTerm hands names to ParseFunction or ParseField, and ParseFunction calls ParseSum
// again for its argument. The first failure is passed straight up. The text and layout are
// referred to, not copied, so both must outlive the parser.
class Parser {
 public:
  Parser(std::string_view text, const RecordLayout& layout) : text_(text), layout_(layout) {}

  Status ParseAll(Value* value) {
    Status status = ParseSum(value);
    if (!status.ok()) return status;
    SkipBlanks();
    // ParseSum stops quietly at the first token that is not '+', so leftovers such as the second
    // name in "CODE TYPE" are caught here.
    if (pos_ != text_.size()) return Fail("unexpected \"" + std::string(text_.substr(pos_)) + "\"");
    return {};
  }

 private:
  Status Fail(const std::string& what) const {
    return Status::Error("key expression \"" + std::string(text_) + "\": " + what);
  }

  void SkipBlanks() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_])) != 0)
      ++pos_;
  }

  // Blanks are consumed even when C is not found, which changes nothing because each token reader
  // skips them anyway.
  bool Take(char c) {
    SkipBlanks();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  // Returns the name in upper case, or an empty string without consuming anything but blanks when
  // the next character cannot belong to a name.
  std::string Name() {
    SkipBlanks();
    std::string name;
    while (pos_ < text_.size() &&
           (std::isalnum(static_cast<unsigned char>(text_[pos_])) != 0 || text_[pos_] == '_')) {
      name += static_cast<char>(std::toupper(static_cast<unsigned char>(text_[pos_++])));
    }
    return name;
  }

  Status ParseSum(Value* value) {
    Status status = ParseTerm(value);
    if (!status.ok()) return status;
    while (Take('+')) {
      Value right;
      status = ParseTerm(&right);
      if (!status.ok()) return status;
      // Checked only once a '+' is seen, so a lone numeric or date field passes. A date can be
      // joined after DTOS() has turned it into a character value.
      if (value->type != KeyType::kCharacter || right.type != KeyType::kCharacter) {
        return Fail("'+' joins character values only");
      }
      // Segments are appended in reading order, which is the order of their bytes in the key.
      value->segments.insert(value->segments.end(), right.segments.begin(), right.segments.end());
    }
    return {};
  }

  Status ParseTerm(Value* value) {
    if (Take('(')) {
      Status status = ParseSum(value);
      if (!status.ok()) return status;
      return Take(')') ? Status() : Fail("missing ')'");
    }
    const std::string name = Name();
    if (name.empty()) {
      SkipBlanks();
      return Fail(pos_ < text_.size() ? "unexpected \"" + std::string(text_.substr(pos_)) + "\""
                                      : "a field name is missing at the end");
    }
    // The parenthesis decides, so a field named like a function can still be used when none
    // follows.
    if (Take('(')) return ParseFunction(name, value);
    return ParseField(name, value);
  }

  Status ParseFunction(const std::string& name, Value* value) {
    if (name != "UPPER" && name != "DTOS") return Fail("unknown function " + name + "()");
    Status status = ParseSum(value);
    if (!status.ok()) return status;
    if (!Take(')')) return Fail("missing ')' after " + name + "(");
    if (name == "UPPER") {
      if (value->type != KeyType::kCharacter) return Fail("UPPER() takes a character value");
      // Marks just the segments of this argument: in UPPER(MAKE)+CODE the bytes of CODE keep their
      // case.
      for (auto& segment : value->segments) segment.upper = true;
      return {};
    }
    if (value->type != KeyType::kDate) return Fail("DTOS() takes a date field");
    // The stored form of a date is already YYYYMMDD (blanks when empty), as DTOS() gives it.
    value->type = KeyType::kCharacter;
    value->segments = {{value->field_offset, value->field_width, false}};
    return {};
  }

  Status ParseField(const std::string& name, Value* value) {
    const auto index = layout_.find(name);
    if (!index) return Fail("no field " + name + " in the table");
    const LaidOutField& field = layout_.fields()[*index];
    const auto width = static_cast<std::size_t>(field.def.width);
    // Types not listed, such as logical and memo, are refused.
    switch (field.def.type) {
      case 'C':
        value->type = KeyType::kCharacter;
        value->segments = {{field.offset, width, false}};
        return {};
      case 'N':
      case 'F':
      case 'D':
        value->type = field.def.type == 'D' ? KeyType::kDate : KeyType::kNumeric;
        value->field_offset = field.offset;
        value->field_width = width;
        value->field_type = field.def.type;
        return {};
      default:
        return Fail("field " + name + " of type " + std::string(1, field.def.type) +
                    " cannot be part of a key");
    }
  }

  std::string_view text_;
  const RecordLayout& layout_;
  std::size_t pos_ = 0;
};

}  // namespace

Status KeyExpression::Parse(std::string_view text, const RecordLayout& layout,
                            KeyExpression* result) {
  // Everything is built in locals, so a failed parse leaves RESULT as it was.
  Value value;
  Status status = Parser(text, layout).ParseAll(&value);
  if (!status.ok()) return status;
  KeyExpression expression;
  expression.type_ = value.type;
  if (value.type == KeyType::kCharacter) {
    expression.segments_ = std::move(value.segments);
    for (const auto& segment : expression.segments_) expression.key_length_ += segment.width;
  } else {
    // The segment spans the stored text while the key is always 8 bytes: a field of width 10 is
    // read as 10 characters and encoded into 8.
    expression.segments_ = {{value.field_offset, value.field_width, false}};
    expression.key_length_ = 8;
  }
  *result = std::move(expression);
  return {};
}

void KeyExpression::Evaluate(const char* record, char* key) const {
  if (type_ == KeyType::kCharacter) {
    char* out = key;
    for (const auto& segment : segments_) {
      // The full width is copied, trailing blanks included, so the next segment starts at the same
      // key position for every record.
      std::memcpy(out, record + segment.offset, segment.width);
      if (segment.upper) {
        for (std::size_t i = 0; i < segment.width; ++i) {
          // Only ASCII letters change, whatever the locale; other bytes are kept as stored.
          if (out[i] >= 'a' && out[i] <= 'z') out[i] = static_cast<char>(out[i] - 'a' + 'A');
        }
      }
      out += segment.width;
    }
    return;
  }
  const Segment& field = segments_.front();
  // The copy ends the text with a NUL. Without it strtod could read on into the digits of the next
  // field.
  const std::string text(record + field.offset, field.width);
  if (type_ == KeyType::kDate) {
    encode_double_key(julian_day(text), key);
    return;
  }
  double number = std::strtod(text.c_str(), nullptr);
  // Negative zero equals 0.0 and is replaced by positive zero; otherwise its key would start with
  // 7F instead of 80 and equal numbers would sort apart. Infinities and NaN become zero too.
  if (!std::isfinite(number) || number == 0.0) number = 0.0;  // no negative zero in a key
  encode_double_key(number, key);
}

void encode_double_key(double value, char* key) {
  auto bits = std::bit_cast<std::uint64_t>(value);
  // 1.0 is 3FF0... and becomes BFF0...; -1.0 is BFF0... and becomes 400F...; -2.0 is C000... and
  // becomes 3FFF... . Compared as bytes, these give -2, -1, 1.
  bits = (bits >> 63) != 0 ? ~bits : bits | (std::uint64_t{1} << 63);
  // The most significant byte goes first, whatever the machine's byte order, so a plain byte
  // comparison works.
  for (int i = 0; i < 8; ++i) key[i] = static_cast<char>(bits >> (56 - 8 * i));
}

double julian_day(std::string_view yyyymmdd) {
  if (yyyymmdd.size() != 8) return 0;
  int digits[8];
  for (int i = 0; i < 8; ++i) {
    // A blank date ends here at its first character and gets day 0.
    if (std::isdigit(static_cast<unsigned char>(yyyymmdd[i])) == 0) return 0;
    digits[i] = yyyymmdd[i] - '0';
  }
  const long year = digits[0] * 1000 + digits[1] * 100 + digits[2] * 10 + digits[3];
  const long month = digits[4] * 10 + digits[5];
  const long day = digits[6] * 10 + digits[7];
  // Gregorian calendar to Julian day number (Fliegel and Van Flandern).
  const long a = (14 - month) / 12;
  // Counts years from March, so January and February belong to the year before and a leap day
  // comes last. For 20000101, a is 1, y is 6799 and m is 10.
  const long y = year + 4800 - a;
  const long m = month + 12 * a - 3;
  // (153 * m + 2) / 5 is the number of days before month m counted from March: 0, 31, 61 and so
  // on. For 20000101 it gives 306, and the whole sum is 2451545.
  const long day_number = day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
  return static_cast<double>(day_number);
}

}  // namespace velk::writer
