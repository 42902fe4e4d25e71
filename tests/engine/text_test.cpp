// The number parsing behind F4INT, F4LONG and F4DOUBLE2, and the key encodings.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <string>

#include "engine/compound_index.h"
#include "engine/text.h"

namespace velk::engine {
namespace {

// The parser's result stays unsigned so that overflow wraps instead of being undefined, and the
// test then narrows it to the two signed widths. Blank, empty, sign-only and non-numeric texts all
// give 0, and parsing stops at the first character that is not a digit.
TEST(NumberText, IntegersSkipBlanksTakeASignAndWrap) {
  struct Case {
    const char* text;
    int32_t as_long;
    int16_t as_int;
  };
  // 4294967297 is 2^32 + 1, so 32 bits keep 1. 99999999999 less 23 times 2^32 leaves 1215752191,
  // whose low 16 bits are 59391, read as a signed value 59391 - 65536 = -6145.
  for (const Case& c : {Case{"        12", 12, 12}, Case{"  -12.50", -12, -12}, Case{"+7", 7, 7},
                        Case{"", 0, 0}, Case{"     ", 0, 0}, Case{"-", 0, 0}, Case{"abc", 0, 0},
                        Case{" 1 2", 1, 1}, Case{"65537", 65537, 1}, Case{"-32769", -32769, 32767},
                        Case{"4294967297", 1, 1}, Case{"99999999999", 1215752191, -6145}}) {
    uint32_t v = parse_wrapping_integer(c.text);
    EXPECT_EQ(static_cast<int32_t>(v), c.as_long) << c.text;
    EXPECT_EQ(static_cast<int16_t>(static_cast<uint16_t>(v)), c.as_int) << c.text;
  }
}

TEST(NumberText, DecimalsTakeAFractionAndAnExponent) {
  struct Case {
    const char* text;
    double value;
  };
  // An exponent letter without digits is ignored, so "2.5e" gives 2.5, and a number too large for
  // a double, such as "1e400", gives 0 and not infinity.
  for (const Case& c : {Case{"   -4.50", -4.5}, Case{"0.00", 0.0}, Case{"1e3", 1000.0},
                        Case{"1.5E-1", 0.15}, Case{"2.5e", 2.5}, Case{".5", 0.5}, Case{"5.", 5.0},
                        Case{"+3", 3.0}, Case{"", 0.0}, Case{" .", 0.0}, Case{"x1", 0.0},
                        Case{"1e400", 0.0}, Case{"12abc", 12.0}, Case{"9999999.99", 9999999.99}}) {
    EXPECT_EQ(parse_decimal(c.text), c.value) << c.text;
  }
  // Starting from 1 shows that find_decimal writes 0 even when it reports no number. Its result is
  // what tells a blank text from a real "0".
  double value = 1;
  EXPECT_FALSE(find_decimal("   ", &value));
  EXPECT_EQ(value, 0.0);
  EXPECT_TRUE(find_decimal("0", &value));
}

// Short decimals are worked out without from_chars: the same double to the last bit, the sign
// of zero included, for every length up to where from_chars takes over again.
TEST(NumberText, ShortDecimalsGiveTheDoubleFromCharsGives) {
  // A default seed is not used, but a fixed one: each run tries the same texts, so a failure can
  // be repeated.
  std::mt19937 random(5);
  auto reference = [](const std::string& number, bool negative) {
    double value = 0.0;
    std::from_chars(number.data(), number.data() + number.size(), value);
    return negative ? -value : value;
  };
  for (int i = 0; i < 200000; ++i) {
    const size_t digits = 1 + random() % 18;
    // A '.' before digit POINT (none when POINT is past the last), in three numbers of four.
    const size_t point = random() % 4 != 0 ? random() % (digits + 1) : digits + 1;
    std::string number;
    // The loop runs one step past the last digit so that a point can also close the number: three
    // digits with POINT at 3 give a text like "123.".
    for (size_t d = 0; d <= digits; ++d) {
      if (d == point) number += '.';
      if (d < digits) number += static_cast<char>('0' + random() % 10);
    }
    const bool negative = random() % 3 == 0;
    std::string text(random() % 3, ' ');
    if (negative) text += '-';
    text += number;
    const double expected = reference(number, negative);
    const double got = parse_decimal(text);
    // The bits are compared because == holds 0.0 and -0.0 equal and would miss a lost sign.
    ASSERT_EQ(std::bit_cast<uint64_t>(got), std::bit_cast<uint64_t>(expected)) << text;
  }
}

TEST(NumberKeys, EncodeInUnsignedByteOrderAndDecodeBack) {
  // The values must stay in ascending order, as each key is compared with the one before it.
  const double values[] = {
      -std::numeric_limits<double>::max(), -1e9, -4.5, -0.1, 0.0, 0.1, 1.5, 2458850.0, 1e9};
  uint8_t previous[8] = {};
  for (size_t i = 0; i < std::size(values); ++i) {
    uint8_t key[8];
    encode_number_key(values[i], key);
    EXPECT_EQ(decode_number_key(Bytes{key, 8}), values[i]);
    if (i > 0) {
      EXPECT_LT(std::memcmp(previous, key, 8), 0) << values[i];
    }
    std::memcpy(previous, key, 8);
  }
  uint8_t minus_zero[8];
  uint8_t zero[8];
  // The two zeros are equal as numbers, so they must share one key, or a search for one would miss
  // the other.
  encode_number_key(-0.0, minus_zero);
  encode_number_key(0.0, zero);
  EXPECT_EQ(std::memcmp(minus_zero, zero, 8), 0);
}

TEST(NumberKeys, JulianDays) {
  // The dates check each other: 2000 to 2020 is 20 * 365 + 5 leap days = 7305, and 2451545 + 7305
  // = 2458850. Blank, short and impossible dates (month 13) give 0.
  EXPECT_EQ(julian_day("19700101"), 2440588.0);
  EXPECT_EQ(julian_day("20000101"), 2451545.0);
  EXPECT_EQ(julian_day("20200101"), 2458850.0);
  EXPECT_EQ(julian_day("        "), 0.0);
  EXPECT_EQ(julian_day("20201301"), 0.0);
  EXPECT_EQ(julian_day("2020"), 0.0);
}

}  // namespace
}  // namespace velk::engine
