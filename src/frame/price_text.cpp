// The price text of the lists: markers, the six-position layout with its comma, and the
// plain digits (or the overflow mark) for a million or more.
#include "frame/price_text.h"

#include <cstring>
#include <string_view>

#include "velk600.h"

namespace velk::frame {

namespace {

constexpr std::string_view kOverflow = kPriceTextOverflow;
static_assert(kOverflow.size() <= kPriceTextMax);

// Writes TEXT, one of the price texts of a few characters, and its terminator: within the
// kPriceTextMax + 1 bytes hosts are promised. Gives its length.
std::size_t write_constant(char* output, std::string_view text) {
  std::memcpy(output, text.data(), text.size());
  output[text.size()] = '\0';
  return text.size();
}

// The price text of a magnitude of 1,000,000 or more after the N characters already in
// OUTPUT (the minus sign or nothing): beyond the six digit positions of the layout, the plain
// digits, or the overflow mark when they do not fit. Gives the length of the text.
std::size_t write_large_price(char* output, std::size_t n, int64_t magnitude) {
  char digits[20];
  std::size_t count = 0;
  for (; magnitude > 0; magnitude /= 10) digits[count++] = static_cast<char>('0' + magnitude % 10);
  if (n + count > kPriceTextMax) return write_constant(output, kOverflow);
  while (count > 0) output[n++] = digits[--count];
  output[n] = '\0';
  return n;
}

// GROUP (0 to 999) as three characters at OUT: its digits, leading zeros as blanks when
// BLANK_LEADING_ZEROS (GROUP is then at least 1, so its last digit always shows).
void write_group(char* out, uint32_t group, bool blank_leading_zeros) {
  out[0] = blank_leading_zeros && group < 100 ? ' ' : static_cast<char>('0' + group / 100);
  out[1] = blank_leading_zeros && group < 10 ? ' ' : static_cast<char>('0' + group / 10 % 10);
  out[2] = static_cast<char>('0' + group % 10);
}

}  // namespace

std::size_t write_comma_string(int32_t amount, char* output) {
  if (amount == -1) return write_constant(output, "   n/c");
  if (amount == 0) return write_constant(output, "   n/a");
  if (amount == -2) return write_constant(output, "  inc.");

  // Written straight into the output: the text and its terminator, never more than the
  // kPriceTextMax + 1 bytes hosts are promised.
  const bool negative = amount < 0;
  const int64_t magnitude = negative ? -static_cast<int64_t>(amount) : amount;
  std::size_t n = 0;
  if (negative) output[n++] = '-';
  if (magnitude >= 1000000) return write_large_price(output, n, magnitude);
  // Six digit positions, blank where a leading zero stands, a comma after the third position
  // once a significant digit has appeared: the thousands and the units as two groups of three.
  const auto thousands = static_cast<uint32_t>(magnitude / 1000);
  const auto units = static_cast<uint32_t>(magnitude % 1000);
  if (thousands == 0) {
    std::memcpy(output + n, "   ", 3);
    write_group(output + n + 3, units, true);
    n += 6;
  } else {
    write_group(output + n, thousands, true);
    output[n + 3] = ',';
    write_group(output + n + 4, units, false);
    n += 7;
  }
  output[n] = '\0';
  return n;
}

}  // namespace velk::frame

void MAKE_COMMA_STRING(int32_t amount, char* output) {
  if (output == nullptr) return;
  velk::frame::write_comma_string(amount, output);
}
