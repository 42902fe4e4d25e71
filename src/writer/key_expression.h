// A tag's key expression, parsed against a record layout and evaluated on record bytes.
//
// The writer understands what the catalogue's tags use: field names, `+` joining character
// values, UPPER() of a character value, DTOS() of a date, and parentheses. A tag on a lone
// numeric or date field gets the 8-byte sortable form of its value. Anything else is refused.
#ifndef VELK_WRITER_KEY_EXPRESSION_H
#define VELK_WRITER_KEY_EXPRESSION_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "writer/record_layout.h"
#include "writer/status.h"

namespace velk::writer {

enum class KeyType { kCharacter, kNumeric, kDate };

class KeyExpression {
 public:
  // Parses TEXT over the fields of LAYOUT. The message names no table or tag.
  static Status Parse(std::string_view text, const RecordLayout& layout, KeyExpression* result);

  KeyType type() const { return type_; }
  std::size_t key_length() const { return key_length_; }
  // The byte a key is padded with and whose trailing run the index compresses.
  char filler() const { return type_ == KeyType::kCharacter ? ' ' : '\0'; }
  // Writes the key of RECORD (the record's bytes, deletion flag first) into KEY, which holds
  // key_length() bytes.
  void Evaluate(const char* record, char* key) const;

  // One run of key bytes taken from a field.
  struct Segment {
    std::size_t offset;  // of the field in the record
    std::size_t width;   // the field's width
    bool upper;          // UPPER() applies: a-z become A-Z
  };

 private:
  KeyType type_ = KeyType::kCharacter;
  std::vector<Segment> segments_;  // character keys: the runs side by side
  std::size_t key_length_ = 0;
};

// The 8 bytes of a numeric or date key for VALUE: the IEEE double big-endian with its sign bit
// set when positive, every bit inverted when negative, so that byte order is number order.
void encode_double_key(double value, char* key);

// The Julian day number of a stored YYYYMMDD date; 0 for a blank or unreadable one.
double julian_day(std::string_view yyyymmdd);

}  // namespace velk::writer

#endif  // VELK_WRITER_KEY_EXPRESSION_H
