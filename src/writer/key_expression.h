// A tag's key expression, parsed against a record layout and evaluated on record bytes.
//
// The writer understands the expressions FoxPro catalogues index on, joined with `+`:
//   FIELD                   a character field's bytes; a lone numeric or date field gives the
//                           8-byte sortable form of its value
//   UPPER(c), LOWER(c)      a-z to A-Z and back; bytes 0x80 and above are kept as stored
//   DTOS(d)                 a date as YYYYMMDD (blanks when empty)
//   STR(n[,len[,dec]])      a number right-aligned in len (10) characters with dec (0)
//                           decimals; fewer decimals when it does not fit, asterisks when its
//                           whole part does not
//   LEFT(c,n), RIGHT(c,n), SUBSTR(c,start[,n])
//   PADL(c,n[,"x"]), PADR(c,n[,"x"])      c cut or padded with x (a blank) to n characters
//   ALLTRIM(c), LTRIM(c), RTRIM(c), TRIM(c)
// and parentheses. A key has the same length for every record, so a trimmed value must be
// given its length again by PADL() or PADR(). Anything else is refused.
#ifndef VELK_WRITER_KEY_EXPRESSION_H
#define VELK_WRITER_KEY_EXPRESSION_H

#include <cstddef>
#include <memory>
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

  // One step of a character key's evaluation (defined in the .cpp).
  struct Node;

 private:
  KeyType type_ = KeyType::kCharacter;
  std::shared_ptr<const Node> root_;  // character keys
  std::size_t field_offset_ = 0;      // numeric and date keys: their field
  std::size_t field_width_ = 0;
  std::size_t key_length_ = 0;
};

// Whether TEXT is a FOR condition the writer applies: ".NOT.DELETED()", "!DELETED()" or
// "NOT DELETED()" (any case, blanks ignored), which leaves deleted records out of the tag.
bool is_not_deleted_condition(std::string_view text);

// The 8 bytes of a numeric or date key for VALUE: the IEEE double big-endian with its sign bit
// set when positive, every bit inverted when negative, so that byte order is number order.
void encode_double_key(double value, char* key);

// The Julian day number of a stored YYYYMMDD date; 0 for a blank or unreadable one.
double julian_day(std::string_view yyyymmdd);

}  // namespace velk::writer

#endif  // VELK_WRITER_KEY_EXPRESSION_H
