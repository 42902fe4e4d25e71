// The key comparison of the table walks: whole texts, the letters a to z without regard to
// case, every other byte as it is.
#include <gtest/gtest.h>

#include <string_view>

#include "frame/table_access.h"

namespace {

struct Comparison {
  std::string_view a;
  std::string_view b;
  bool same;
};

TEST(KeyComparison, OnlyTheLettersAToZIgnoreCase) {
  const Comparison cases[] = {
      {"velk    ", "VELK    ", true},
      {"aBcXyZ", "AbCxYz", true},
      {"", "", true},
      {"AB1", "AB1 ", false},  // whole texts: a trailing blank counts
      {"ABC", "ABD", false},
      // Bytes that differ from a letter's other case by the same bit are not letters.
      {"@", "`", false},
      {"[", "{", false},
      {"^", "~", false},
      {"1", "\x11", false},
      // Letters beyond a to z keep their case (Latin-1 E acute, upper and lower).
      {"\xC9", "\xE9", false},
      {"\xE9", "\xE9", true},
  };
  for (const Comparison& c : cases) {
    EXPECT_EQ(velk::frame::same_ignoring_case(c.a, c.b), c.same)
        << '"' << c.a << "\" \"" << c.b << '"';
    EXPECT_EQ(velk::frame::same_ignoring_case(c.b, c.a), c.same)
        << '"' << c.b << "\" \"" << c.a << '"';
  }
}

}  // namespace
