// Small text and byte helpers of the engine: ASCII case folding, the number parsing of the field
// readers, and little/big-endian loads from bytes the caller has bounds-checked.
#ifndef VELK_ENGINE_TEXT_H
#define VELK_ENGINE_TEXT_H

#include <cstdint>
#include <span>
#include <string_view>

namespace velk::engine {

// True when A and B are equal, letters a to z compared without regard to case.
bool equal_ignoring_case(std::string_view a, std::string_view b);
// TEXT without its trailing blanks and NUL bytes.
std::string_view trim_right(std::string_view text);
// TEXT without blanks anywhere (expressions are compared this way).
bool equal_ignoring_case_and_blanks(std::string_view a, std::string_view b);

// Leading blanks, an optional sign, then decimal digits up to the first other byte; the value
// wraps modulo 2^32 (the caller narrows it further when it wants 16 bits).
inline uint32_t parse_wrapping_integer(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  uint32_t value = 0;  // unsigned, so that overflow wraps instead of being undefined
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10U + static_cast<uint32_t>(text[i] - '0');
  }
  return negative ? 0U - value : value;
}
// A decimal number after leading blanks: optional sign, digits, optional fraction, optional
// exponent. 0.0 when there is none, or when it does not fit a double.
double parse_decimal(std::string_view text);
// The same, false when TEXT holds no number at all (VALUE is then 0.0).
bool find_decimal(std::string_view text, double* value);

inline uint16_t load_le16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t load_le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint16_t load_be16(const uint8_t* p) {
  return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
inline uint32_t load_be32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

inline std::string_view as_text(std::span<const uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace velk::engine

#endif  // VELK_ENGINE_TEXT_H
