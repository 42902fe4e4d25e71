#include "engine/text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

namespace velk::engine {

namespace {
char fold(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Digits below 2^53 whatever they are, and powers of ten that doubles hold exactly.
constexpr size_t kExactDigits = 15;
constexpr double kPowersOfTen[kExactDigits + 1] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                   1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// The value of NUMBER: digits with at most one '.', at most kExactDigits digits in all.
double exact_decimal(std::string_view number) {
  uint64_t whole = 0;
  size_t fraction = 0;  // digits after the '.'
  bool after_point = false;
  for (char c : number) {
    if (c == '.') {
      after_point = true;
      continue;
    }
    whole = whole * 10 + static_cast<uint64_t>(c - '0');
    if (after_point) ++fraction;
  }
  return static_cast<double>(whole) / kPowersOfTen[fraction];
}
}  // namespace

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

bool equal_ignoring_case_and_blanks(std::string_view a, std::string_view b) {
  size_t i = 0;
  size_t j = 0;
  for (;;) {
    while (i < a.size() && a[i] == ' ') ++i;
    while (j < b.size() && b[j] == ' ') ++j;
    if (i == a.size() || j == b.size()) return i == a.size() && j == b.size();
    if (fold(a[i]) != fold(b[j])) return false;
    ++i;
    ++j;
  }
}

std::string_view trim_right(std::string_view text) {
  size_t end = text.size();
  while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\0')) --end;
  return text.substr(0, end);
}

double parse_decimal(std::string_view text) {
  double value = 0.0;
  find_decimal(text, &value);
  return value;
}

bool find_decimal(std::string_view text, double* out) {
  *out = 0.0;
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  size_t start = i;
  size_t digits = 0;
  while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  size_t end = i;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    size_t j = i + 1;
    if (j < text.size() && (text[j] == '-' || text[j] == '+')) ++j;
    if (j < text.size() && is_digit(text[j])) {
      while (j < text.size() && is_digit(text[j])) ++j;
      end = j;
    }
  }
  if (end == i && digits <= kExactDigits) {
    // No exponent and few digits: the digits as a whole number and a power of ten are both
    // exact doubles, and one division rounds correctly, so this is the value from_chars gives.
    const double value = exact_decimal(text.substr(start, end - start));
    *out = negative ? -value : value;
    return true;
  }
  double value = 0.0;
  auto [ptr, error] = std::from_chars(text.data() + start, text.data() + end, value);
  if (error != std::errc() || ptr != text.data() + end || !std::isfinite(value)) return true;
  *out = negative ? -value : value;
  return true;
}

}  // namespace velk::engine
