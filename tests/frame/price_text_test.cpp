// The price text: the markers, the six-position layout and the amounts beyond it.
#include "frame/price_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "velk600.h"

namespace {

std::string price_text(int32_t amount) {
  char output[16];
  std::memset(output, 'X', sizeof output);
  MAKE_COMMA_STRING(amount, output);
  // The text never needs more than the 9 bytes hosts are promised.
  EXPECT_LE(std::strlen(output), std::size_t{VELK_PRICE_TEXT_MAX}) << amount;
  EXPECT_EQ(output[9], 'X') << "wrote past 9 bytes for " << amount;
  // The same text by the library's own route, which gives its length.
  char again[16];
  std::memset(again, 'X', sizeof again);
  EXPECT_EQ(velk::frame::write_comma_string(amount, again), std::strlen(output)) << amount;
  EXPECT_EQ(std::string(again, sizeof again), std::string(output, sizeof output)) << amount;
  return output;
}

struct PriceCase {
  int32_t amount;
  const char* text;
};

TEST(PriceText, MarkersLayoutAndLargeAmounts) {
  const PriceCase cases[] = {
      {-1, "   n/c"},
      {0, "   n/a"},
      {-2, "  inc."},
      {1, "     1"},
      {5, "     5"},
      {999, "   999"},
      {1000, "  1,000"},
      {12345, " 12,345"},
      {123456, "123,456"},
      {999999, "999,999"},
      {-999999, "-999,999"},
      {-1234, "-  1,234"},
      {-5, "-     5"},
      {-3, "-     3"},
      {100000, "100,000"},
      {1001, "  1,001"},
      // Beyond the layout: the digits alone while they fit in 8 characters, else asterisks.
      {1000000, "1000000"},
      {1234567, "1234567"},
      {-1234567, "-1234567"},
      {12345678, "12345678"},
      {-12345678, "********"},
      {123456789, "********"},
      {INT32_MAX, "********"},
      {INT32_MIN, "********"},
  };
  for (const auto& c : cases) EXPECT_EQ(price_text(c.amount), c.text) << c.amount;
}

// The layout by another route: the digits with a comma before the last three, right-aligned
// in 6 positions (7 with the comma), the minus sign first.
std::string expected_price_text(int32_t amount) {
  const int32_t magnitude = amount < 0 ? -amount : amount;
  char digits[16];
  if (magnitude >= 1000) {
    std::snprintf(
        digits, sizeof digits, "%7s",
        (std::to_string(magnitude / 1000) + ',' + std::to_string(1000 + magnitude % 1000).substr(1))
            .c_str());
  } else {
    std::snprintf(digits, sizeof digits, "%6d", magnitude);
  }
  std::string text(amount < 0 ? "-" : "");
  text.append(digits);
  return text;
}

TEST(PriceText, EveryAmountBelowAMillionFollowsTheLayout) {
  const bool full = std::getenv("VELK_FULL_PROPERTY") != nullptr &&
                    std::string(std::getenv("VELK_FULL_PROPERTY")) == "1";
  const int32_t step = full ? 1 : 997;
  for (int32_t amount = -999999; amount <= 999999; amount += step) {
    if (amount >= -2 && amount <= 0) continue;  // the markers
    char output[9];
    MAKE_COMMA_STRING(amount, output);
    ASSERT_EQ(std::string(output), expected_price_text(amount)) << amount;
  }
}

}  // namespace
