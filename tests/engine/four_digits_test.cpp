// The word-at-a-time reading of four-byte number fields against the general reading.
#include "engine/four_digits.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace velk::engine {
namespace {

// Blanks then digits, and nothing else: the shape the word reading must take.
bool blanks_then_digits(std::string_view text) {
  size_t i = text.find_first_not_of(' ');
  if (i == std::string_view::npos) return true;
  return text.find_first_not_of("0123456789", i) == std::string_view::npos;
}

uint32_t word_of(std::string_view text) {
  return load_le32(reinterpret_cast<const uint8_t*>(text.data()));
}

// Every four-character text over an alphabet of blanks, digits and the bytes next to them
// (and the same with the top bit set): each is read as the general reading reads it, or
// refused, and refused exactly when it is not blanks then digits; one word at a time, and
// four at a time in each lane.
TEST(FourDigits, ReadEveryTextOfItsAlphabetAsTheGeneralReadingDoes) {
  const std::string alphabet{" 0159-+/:\0A\x10\x7F\xA0\xB0\xFF", 16};
  std::string text(4, ' ');
  size_t accepted = 0;
  for (uint32_t n = 0; n < 16 * 16 * 16 * 16; ++n) {
    for (size_t k = 0, m = n; k < 4; ++k, m /= 16) text[k] = alphabet[m % 16];
    const bool expected = blanks_then_digits(text);
    const FourDigits<uint32_t> number = four_digits(word_of(text));
    ASSERT_EQ(number.refused == 0, expected) << '"' << text << '"';
    if (number.refused == 0) {
      ++accepted;
      ASSERT_EQ(number.value, parse_wrapping_integer(text)) << '"' << text << '"';
    }
    for (size_t lane = 0; lane < 4; ++lane) {
      const std::array<uint32_t, 4> others = {1, 22, 333, 4444};
      WordVector words = {word_of("   1"), word_of("  22"), word_of(" 333"), word_of("4444")};
      words[lane] = word_of(text);
      const FourDigits<WordVector> numbers = four_digits(words);
      for (size_t k = 0; k < 4; ++k) {
        ASSERT_EQ(numbers.refused[k] != 0, k == lane && !expected) << '"' << text << '"';
        if (k != lane) {
          ASSERT_EQ(numbers.value[k], others[k]);
        } else if (expected) {
          ASSERT_EQ(numbers.value[k], number.value) << '"' << text << '"';
        }
      }
    }
  }
  EXPECT_EQ(accepted, 1u + 4 + 16 + 64 + 256);  // 4 digits in the alphabet, 0 to 4 of them
}

TEST(FourDigits, ReadEveryNumberOfUpToFourDigitsRightAligned) {
  char text[8];
  for (int v = 0; v <= 9999; ++v) {
    std::snprintf(text, sizeof text, "%4d", v);
    const FourDigits<uint32_t> number = four_digits(word_of(text));
    ASSERT_EQ(number.refused, 0u) << v;
    ASSERT_EQ(number.value, static_cast<uint32_t>(v));
  }
}

// A run reads four words at a time and the rest one by one: each value as the word alone
// gives it, at every length (tails included) and spacing, and refused when any word is.
TEST(FourDigitRun, ReadsEachWordAsItsOwnReadingAndRefusesAnyOddOne) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> digit(0, 9999);
  for (size_t stride : {1, 3}) {
    for (size_t n = 0; n <= 13; ++n) {
      for (size_t odd = 0; odd <= n; ++odd) {  // odd == n: none refused
        std::string bytes;
        std::vector<int16_t> expected(n * stride + 1, -1);
        for (size_t i = 0; i < n; ++i) {
          char text[8];
          const int v = digit(random);
          std::snprintf(text, sizeof text, "%4d", v);
          if (i == odd) std::memcpy(text, " -12", 4);
          bytes.append(text, 4);
          expected[i * stride] = static_cast<int16_t>(v);
        }
        std::vector<int16_t> values(n * stride + 1, -1);
        const bool read =
            read_four_digit_run(reinterpret_cast<const uint8_t*>(bytes.data()), n, values, stride);
        EXPECT_EQ(read, odd == n) << n << ' ' << odd;
        if (read) {
          EXPECT_EQ(values, expected) << "stride " << stride;
        }
        for (size_t k = 0; k < values.size(); ++k) {
          if (k % stride != 0 || k == n * stride) {
            EXPECT_EQ(values[k], -1) << "written between";
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace velk::engine
