// The payments' power function: whole exponents give the correctly rounded power, the same
// bits on every platform; the expected values are the exact powers rounded once.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "payments/payments.h"

namespace velk::payments {
namespace {

struct PowerCase {
  double base;
  double exponent;
  double expected;
};

TEST(Power, WholeExponentsGiveTheCorrectlyRoundedPower) {
  const PowerCase cases[] = {
      // Monthly growth factors where a C library's pow is one unit in the last place off.
      {0x1.00a2bf6b73a4dp+0, 36, 0x1.17e8da3e536b7p+0},
      {0x1.01b2b8ddbaea0p+0, 48, 0x1.5f9c78a3e562dp+0},
      {0x1.0207eb3f3705ep+0, 60, 0x1.9b4a4fac4e0adp+0},
      // 7.9 % a year over 60 and 61 months, as the finance figures use them.
      {0x1.01af72015d868p+0, 60, 1.4824638544499023},
      {0x1.01af72015d868p+0, 61, 1.492223408158364},
      {0x1.feb851eb851ecp-1, 360, 0.4061117631684372},
      // Exact powers, a zero exponent and a negative one (the reciprocal of the rounded power).
      {1.5, 20, 3486784401.0 / 1048576.0},
      {-2.0, 11, -2048.0},
      {0.0, 0, 1.0},
      {0x1.0cccccccccccdp+0, -12, 0.5568374181775593},
  };
  for (const PowerCase& c : cases) {
    EXPECT_EQ(power(c.base, c.exponent), c.expected) << c.base << " ^ " << c.exponent;
  }
}

TEST(Power, OtherExponentsAndResultsOutOfRangeAreThePlatformsPow) {
  // Read through a volatile, so that the compiler does not work std::pow out itself.
  const PowerCase cases[] = {{2.0, 0.5, 0}, {1.01, 70000, 0}, {10.0, 400, 0}, {0.5, -2.25, 0}};
  for (const PowerCase& c : cases) {
    volatile double exponent = c.exponent;
    EXPECT_EQ(power(c.base, c.exponent), std::pow(c.base, exponent))
        << c.base << " ^ " << c.exponent;
  }
  EXPECT_EQ(power(10.0, 400), std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isnan(power(std::nan(""), 12)));
}

}  // namespace
}  // namespace velk::payments
