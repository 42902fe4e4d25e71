// Parser and evaluator of tag key expressions.
//
//   expression := term { '+' term }
//   term       := FIELD | FUNCTION '(' expression { ',' argument } ')' | '(' expression ')'
//   argument   := whole number | one character in quotes
//
// Names are compared without regard to case and blanks between tokens are ignored. A character
// expression becomes a tree of Nodes; every node knows the most bytes it can give and whether
// it always gives that many, which is how a key is kept the same length for every record.
#include "writer/key_expression.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "writer/table_def.h"

namespace velk::writer {

struct KeyExpression::Node {
  enum class Op {
    kField,    // the bytes of a character or date field
    kStr,      // a numeric field as text
    kJoin,     // the arguments side by side
    kUpper,    // a-z to A-Z
    kLower,    // A-Z to a-z
    kLeft,     // the first `count` bytes
    kRight,    // the last `count` bytes
    kSubstr,   // `count` bytes from `start` (from 0)
    kPadLeft,  // cut to `count` bytes, then `pad` in front up to `count`
    kPadRight,
    kTrimLeft,  // without leading blanks
    kTrimRight,
    kTrimBoth,
  };
  Op op = Op::kField;
  std::size_t offset = 0;  // kField, kStr: the field in the record
  std::size_t width = 0;   // kField, kStr: the field's width
  std::size_t count = 0;   // see Op; kStr: the length of the text
  std::size_t start = 0;   // kSubstr; kStr: the decimals
  char pad = ' ';          // kPadLeft, kPadRight
  std::vector<Node> args;  // the value(s) the function works on
  std::size_t most = 0;    // the most bytes the node gives
  bool fixed = true;       // it always gives `most` bytes

  void Append(const char* record, std::string* out) const;
};

namespace {

using Node = KeyExpression::Node;
using Op = Node::Op;

// FoxPro's STR(): VALUE rounded to DECIMALS and right-aligned in LENGTH characters; fewer
// decimals when that does not fit, asterisks when the whole part does not.
void append_str(double value, std::size_t length, std::size_t decimals, std::string* out) {
  for (std::size_t d = decimals + 1; d-- > 0;) {
    const double scale = std::pow(10.0, static_cast<double>(d));
    double rounded = std::round(value * scale) / scale;
    if (rounded == 0.0) rounded = 0.0;  // no "-0"
    char text[64];
    const int n = std::snprintf(text, sizeof text, "%.*f", static_cast<int>(d), rounded);
    if (n > 0 && static_cast<std::size_t>(n) <= length) {
      out->append(length - static_cast<std::size_t>(n), ' ');
      out->append(text, static_cast<std::size_t>(n));
      return;
    }
  }
  out->append(length, '*');
}

double field_number(const char* record, std::size_t offset, std::size_t width) {
  const std::string text(record + offset, width);
  const double number = std::strtod(text.c_str(), nullptr);
  return std::isfinite(number) ? number : 0.0;
}

}  // namespace

void Node::Append(const char* record, std::string* out) const {
  const std::size_t begin = out->size();
  switch (op) {
    case Op::kField:
      out->append(record + offset, width);
      return;
    case Op::kStr:
      append_str(field_number(record, offset, width), count, start, out);
      return;
    case Op::kJoin:
      for (const Node& arg : args) arg.Append(record, out);
      return;
    default:
      break;
  }
  args.front().Append(record, out);
  const std::size_t size = out->size() - begin;
  char* text = out->data() + begin;
  switch (op) {
    case Op::kUpper:
      std::transform(text, text + size, text,
                     [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
      break;
    case Op::kLower:
      std::transform(text, text + size, text,
                     [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
      break;
    case Op::kLeft:
      out->resize(begin + std::min(size, count));
      break;
    case Op::kRight:
      if (size > count) out->erase(begin, size - count);
      break;
    case Op::kSubstr:
      out->erase(begin, std::min(size, start));
      out->resize(std::min(out->size(), begin + count));
      break;
    case Op::kPadLeft:
      out->resize(begin + std::min(size, count));
      out->insert(begin, count - (out->size() - begin), pad);
      break;
    case Op::kPadRight:
      out->resize(begin + count, pad);
      break;
    case Op::kTrimLeft:
    case Op::kTrimBoth: {
      std::size_t blanks = 0;
      while (blanks < size && text[blanks] == ' ') ++blanks;
      out->erase(begin, blanks);
      if (op == Op::kTrimLeft) break;
      [[fallthrough]];
    }
    case Op::kTrimRight:
      while (out->size() > begin && out->back() == ' ') out->pop_back();
      break;
    default:
      break;
  }
}

namespace {

// The value of a sub-expression while parsing.
struct Value {
  KeyType type = KeyType::kCharacter;
  Node node;                     // character values
  std::size_t field_offset = 0;  // numeric and date values: their field
  std::size_t field_width = 0;
};

// A function of a character value and the whole-number arguments after it.
struct Function {
  const char* name;
  std::size_t numbers;   // required whole numbers after the value
  std::size_t optional;  // optional whole numbers after those
  Op op;
  bool pad = false;  // a pad character may follow
};

const Function* find_function(std::string_view name) {
  static const Function functions[] = {
      {"UPPER", 0, 0, Op::kUpper},         {"LOWER", 0, 0, Op::kLower},
      {"LEFT", 1, 0, Op::kLeft},           {"RIGHT", 1, 0, Op::kRight},
      {"SUBSTR", 1, 1, Op::kSubstr},       {"PADL", 1, 0, Op::kPadLeft, true},
      {"PADR", 1, 0, Op::kPadRight, true}, {"LTRIM", 0, 0, Op::kTrimLeft},
      {"RTRIM", 0, 0, Op::kTrimRight},     {"TRIM", 0, 0, Op::kTrimRight},
      {"ALLTRIM", 0, 0, Op::kTrimBoth},
  };
  for (const Function& function : functions) {
    if (name == function.name) return &function;
  }
  return nullptr;
}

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

  // A whole number of at most four digits.
  std::optional<std::size_t> Number() {
    SkipBlanks();
    std::size_t value = 0;
    std::size_t digits = 0;
    while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_])) != 0) {
      if (++digits > 4) return std::nullopt;
      value = value * 10 + static_cast<std::size_t>(text_[pos_++] - '0');
    }
    if (digits == 0) return std::nullopt;
    return value;
  }

  // One character in double or single quotes.
  std::optional<char> Character() {
    SkipBlanks();
    if (pos_ + 2 >= text_.size() || (text_[pos_] != '"' && text_[pos_] != '\'') ||
        text_[pos_ + 2] != text_[pos_]) {
      return std::nullopt;
    }
    const char c = text_[pos_ + 1];
    pos_ += 3;
    return c;
  }

  Status ParseSum(Value* value) {
    Status status = ParseTerm(value);
    if (!status.ok()) return status;
    if (pos_ < text_.size() && value->type == KeyType::kCharacter && Take('+')) {
      Node join;
      join.op = Op::kJoin;
      join.args.push_back(std::move(value->node));
      do {
        Value right;
        status = ParseTerm(&right);
        if (!status.ok()) return status;
        if (right.type != KeyType::kCharacter) return Fail("'+' joins character values only");
        join.args.push_back(std::move(right.node));
      } while (Take('+'));
      for (const Node& arg : join.args) {
        join.most += arg.most;
        join.fixed = join.fixed && arg.fixed;
      }
      value->node = std::move(join);
    } else if (Take('+')) {
      return Fail("'+' joins character values only");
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
    if (name == "DTOS" || name == "STR") return ParseConversion(name, value);
    const Function* function = find_function(name);
    if (function == nullptr) return Fail("unknown function " + name + "()");
    Status status = ParseSum(value);
    if (!status.ok()) return status;
    if (value->type != KeyType::kCharacter) return Fail(name + "() takes a character value");
    std::vector<std::size_t> numbers;
    std::optional<char> pad;
    for (std::size_t i = 0; i < function->numbers + function->optional; ++i) {
      if (i >= function->numbers && !Take(',')) break;
      if (i < function->numbers && !Take(',')) return Fail(name + "() needs a length");
      const auto number = Number();
      if (!number) return Fail(name + "() takes a whole number here");
      numbers.push_back(*number);
    }
    if (function->pad && Take(',')) {
      pad = Character();
      if (!pad) return Fail(name + "() pads with one character in quotes");
    }
    if (!Take(')')) return Fail("missing ')' after " + name + "(");
    Node node;
    node.op = function->op;
    node.most = value->node.most;
    node.fixed = value->node.fixed;
    switch (function->op) {
      case Op::kLeft:
      case Op::kRight:
        node.count = numbers[0];
        node.most = std::min(node.most, node.count);
        break;
      case Op::kSubstr:
        if (numbers[0] == 0) return Fail("SUBSTR() starts at 1");
        node.start = numbers[0] - 1;
        node.count = numbers.size() > 1 ? numbers[1] : node.most;
        node.most = std::min(node.count, node.most - std::min(node.most, node.start));
        break;
      case Op::kPadLeft:
      case Op::kPadRight:
        node.count = numbers[0];
        node.pad = pad.value_or(' ');
        node.most = node.count;
        node.fixed = true;
        break;
      case Op::kTrimLeft:
      case Op::kTrimRight:
      case Op::kTrimBoth:
        node.fixed = false;
        break;
      default:
        break;
    }
    node.args.push_back(std::move(value->node));
    value->node = std::move(node);
    return {};
  }

  // DTOS() of a date, STR() of a number: character values of fixed length.
  Status ParseConversion(const std::string& name, Value* value) {
    Status status = ParseSum(value);
    if (!status.ok()) return status;
    Node node;
    if (name == "DTOS") {
      if (value->type != KeyType::kDate) return Fail("DTOS() takes a date field");
      // The stored form of a date is already YYYYMMDD (blanks when empty), as DTOS() gives it.
      node.op = Op::kField;
      node.count = 8;
    } else {
      if (value->type != KeyType::kNumeric) return Fail("STR() takes a numeric field");
      node.op = Op::kStr;
      node.count = 10;
      for (std::size_t* slot : {&node.count, &node.start}) {
        if (!Take(',')) break;
        const auto number = Number();
        if (!number) return Fail("STR() takes a whole number here");
        *slot = *number;
      }
      if (node.count == 0 || node.count > static_cast<std::size_t>(kMaxKeyLength))
        return Fail("STR() gives 1 to 240 characters");
    }
    if (!Take(')')) return Fail("missing ')' after " + name + "(");
    node.offset = value->field_offset;
    node.width = value->field_width;
    node.most = node.count;
    *value = Value{};
    value->node = std::move(node);
    return {};
  }

  Status ParseField(const std::string& name, Value* value) {
    const auto index = layout_.find(name);
    if (!index) return Fail("no field " + name + " in the table");
    const LaidOutField& field = layout_.fields()[*index];
    const auto width = static_cast<std::size_t>(field.def.width);
    switch (field.def.type) {
      case 'C':
        value->type = KeyType::kCharacter;
        value->node = Node{};
        value->node.offset = field.offset;
        value->node.width = width;
        value->node.most = width;
        return {};
      case 'N':
      case 'F':
      case 'D':
        value->type = field.def.type == 'D' ? KeyType::kDate : KeyType::kNumeric;
        value->field_offset = field.offset;
        value->field_width = width;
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
  Value value;
  Status status = Parser(text, layout).ParseAll(&value);
  if (!status.ok()) return status;
  KeyExpression expression;
  expression.type_ = value.type;
  if (value.type == KeyType::kCharacter) {
    if (!value.node.fixed) {
      return Status::Error("key expression \"" + std::string(text) +
                           "\": its length would differ from record to record (give a trimmed "
                           "value its length with PADR() or PADL())");
    }
    if (value.node.most == 0)
      return Status::Error("key expression \"" + std::string(text) + "\": the key is empty");
    expression.key_length_ = value.node.most;
    expression.root_ = std::make_shared<const Node>(std::move(value.node));
  } else {
    expression.field_offset_ = value.field_offset;
    expression.field_width_ = value.field_width;
    expression.key_length_ = 8;
  }
  *result = std::move(expression);
  return {};
}

void KeyExpression::Evaluate(const char* record, char* key) const {
  if (type_ == KeyType::kCharacter) {
    thread_local std::string text;  // kept from key to key: no allocation per record
    text.clear();
    root_->Append(record, &text);
    text.resize(key_length_, ' ');
    std::memcpy(key, text.data(), key_length_);
    return;
  }
  if (type_ == KeyType::kDate) {
    encode_double_key(julian_day(std::string_view(record + field_offset_, field_width_)), key);
    return;
  }
  double number = field_number(record, field_offset_, field_width_);
  if (number == 0.0) number = 0.0;  // no negative zero in a key
  encode_double_key(number, key);
}

bool is_not_deleted_condition(std::string_view text) {
  std::string bare;
  for (char c : text) {
    if (std::isspace(static_cast<unsigned char>(c)) == 0)
      bare += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  // "NOT DELETED()" loses its blank above.
  return bare == ".NOT.DELETED()" || bare == "!DELETED()" || bare == "NOTDELETED()";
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
