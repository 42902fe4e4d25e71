// Price text, blank trimming, string arrays and the host text buffer.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frame/host_text.h"
#include "frame/memory.h"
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

TEST(Trimming, TrailingBlanks) {
  char blanks[] = "xx   ";
  REMOVE_TRAILING_SPACES(blanks + 2);  // a text of blanks only, inside a larger buffer
  EXPECT_STREQ(blanks + 2, "");
  EXPECT_EQ(std::string(blanks, 2), "xx");  // nothing before the text is touched

  char letters[] = "ab c";
  REMOVE_TRAILING_SPACES(letters);
  EXPECT_STREQ(letters, "ab c");

  char tab[] = "ab\t  ";
  REMOVE_TRAILING_SPACES(tab);
  EXPECT_STREQ(tab, "ab\t");  // only blanks go
  EXPECT_EQ(REMOVE_TRAILING_SPACES(nullptr), nullptr);
}

TEST(Trimming, LeadingBlanks) {
  char text[] = "   n/a";
  REMOVE_LEADING_SPACES(text);
  EXPECT_STREQ(text, "n/a");
  char none[] = "abc ";
  REMOVE_LEADING_SPACES(none);
  EXPECT_STREQ(none, "abc ");
  char blanks[] = "    ";
  REMOVE_LEADING_SPACES(blanks);
  EXPECT_STREQ(blanks, "");
}

TEST(StringArray, KillFreesTheFirstCountSlotsAndNullsThePointer) {
  char** array = velk::frame::new_string_array(3, 8);
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(array[3], nullptr);  // the closing null slot
  for (int i = 0; i < 3; ++i) EXPECT_STREQ(array[i], "");
  // Slot 2 kept by the test: a count of 2 frees slots 0 and 1 and the array only.
  char* kept = array[2];
  EXPECT_EQ(KILL_CHAR_ARRAY(&array, 2), nullptr);
  EXPECT_EQ(array, nullptr);
  velk::frame::release_block(kept);
  // A null array pointer does nothing but return null; null slots are skipped.
  EXPECT_EQ(KILL_CHAR_ARRAY(&array, 5), nullptr);
  char** with_gap = velk::frame::new_string_array(2, 4);
  ASSERT_NE(with_gap, nullptr);
  velk::frame::release_block(with_gap[0]);
  with_gap[0] = nullptr;
  KILL_CHAR_ARRAY(&with_gap, 2);
  EXPECT_EQ(with_gap, nullptr);
  EXPECT_EQ(KILL_CHAR_ARRAY(nullptr, 1), nullptr);
}

TEST(StringArray, EveryAllocationFailureGivesNullAndLeaksNothing) {
  // A string array of 3 texts makes 4 allocations; each one failing gives null (the leak
  // checker of the sanitizer build sees anything left behind).
  velk::frame::fail_nth_allocation(0);
  char** array = velk::frame::new_string_array(3, 8);
  EXPECT_EQ(velk::frame::allocations_since_hook(), 4);
  KILL_CHAR_ARRAY(&array, 3);
  for (long n = 1; n <= 4; ++n) {
    velk::frame::fail_nth_allocation(n);
    EXPECT_EQ(velk::frame::new_string_array(3, 8), nullptr) << n;
  }
  velk::frame::fail_nth_allocation(5);
  array = velk::frame::new_string_array(3, 8);
  EXPECT_NE(array, nullptr);
  KILL_CHAR_ARRAY(&array, 3);
  velk::frame::fail_nth_allocation(0);
  EXPECT_EQ(velk::frame::new_string_array(-1, 8), nullptr);
}

TEST(CopyCut, CutsToTheBufferAndStopsAtNul) {
  char buffer[5];
  std::memset(buffer, 'X', sizeof buffer);
  velk::frame::copy_cut(buffer, 4, "abcdef");
  EXPECT_STREQ(buffer, "abc");
  EXPECT_EQ(buffer[4], 'X');
  velk::frame::copy_cut(buffer, std::string_view("a\0bc", 4));
  EXPECT_STREQ(buffer, "a");
  velk::frame::copy_cut(buffer, static_cast<const char*>(nullptr));
  EXPECT_STREQ(buffer, "");
  // A C string is read no further than what can be kept: a source without a terminator,
  // exactly as long as the room, is not overread (the sanitizer build would see it).
  const char unterminated[3] = {'x', 'y', 'z'};
  velk::frame::copy_cut(buffer, 4, unterminated);
  EXPECT_STREQ(buffer, "xyz");
}

// copy_trimmed leaves the buffer byte for byte as copy_cut and REMOVE_TRAILING_SPACES do.
TEST(CopyCut, TrimmedCopyEqualsCopyThenTrim) {
  struct Case {
    const char* text;
    std::size_t size;
  };
  const Case cases[] = {
      {"", 8},
      {"   ", 8},
      {"ab", 8},
      {"ab   ", 8},
      {"a b  ", 8},
      {"ab\t  ", 8},
      {"abcdef", 4},
      {"abc   ", 4},
      {"ab  cd", 5},
      {"ab    x", 5},
      {"  ", 1},
      {"abcdefg", 8},
      {"abcdefgh", 8},
      {"abcdefg ", 8},
      {nullptr, 4},
      // Runs of blanks longer than a word, ending inside one and across the cut.
      {"                        ", 32},
      {"a                       ", 32},
      {"abcdefgh        ", 32},
      {"abcdefg         ", 32},
      {"abcdefgh x      ", 32},
      {"a       b               ", 32},
      {"abcdefgh                        z", 24},
      {"\t                ", 32},
  };
  for (const Case& c : cases) {
    char expected[40];
    char actual[40];
    std::memset(expected, 'X', sizeof expected);
    std::memset(actual, 'X', sizeof actual);
    velk::frame::copy_cut(expected, c.size, velk::frame::c_text(c.text));
    REMOVE_TRAILING_SPACES(expected);
    const std::size_t length = velk::frame::copy_trimmed(actual, c.size, c.text);
    EXPECT_EQ(std::string(actual, sizeof actual), std::string(expected, sizeof expected))
        << '"' << (c.text == nullptr ? "(null)" : c.text) << "\" in " << c.size;
    EXPECT_EQ(length, std::strlen(expected)) << c.size;
    // Into a zero-filled text of a string array, as copy_cut and REMOVE_TRAILING_SPACES
    // leave it, writing no further.
    char zeroed[40];
    char expected_zeroed[40];
    for (char* buffer : {zeroed, expected_zeroed}) {
      std::memset(buffer, 'X', 40);
      std::memset(buffer, 0, c.size);
    }
    velk::frame::copy_cut(expected_zeroed, c.size, velk::frame::c_text(c.text));
    REMOVE_TRAILING_SPACES(expected_zeroed);
    EXPECT_EQ(velk::frame::copy_trimmed_to_zeroed(zeroed, c.size, c.text), length) << c.size;
    EXPECT_EQ(std::string(zeroed, sizeof zeroed),
              std::string(expected_zeroed, sizeof expected_zeroed))
        << c.size;
  }
}

// Wide blank-padded fields: the trimmed copy ends at the last character that is not a blank,
// wherever it stands in texts up to 80 characters (the long runs end at every alignment).
TEST(CopyCut, TrimmedCopyOfLongRunsEndsAtTheLastCharacter) {
  for (std::size_t length = 0; length <= 80; ++length) {
    for (std::size_t last = 0; last <= length; ++last) {  // LAST == LENGTH: all blanks
      std::string text(length, ' ');
      if (last < length) text[last] = 'x';
      char copy[96];
      std::memset(copy, 'X', sizeof copy);
      velk::frame::copy_trimmed(copy, sizeof copy, text.c_str());
      const std::size_t kept = last < length ? last + 1 : 0;
      ASSERT_EQ(std::strlen(copy), kept) << length << " / " << last;
      for (std::size_t i = kept; i <= length; ++i) ASSERT_EQ(copy[i], '\0') << i;
    }
  }
}

// JoinedText leaves the buffer byte for byte as copy_cut of the joined pieces does, and its
// trimming as REMOVE_TRAILING_SPACES does.
TEST(CopyCut, JoinedTextEqualsCopyOfTheJoinedText) {
  struct Case {
    std::vector<const char*> pieces;
    std::size_t size;
  };
  const std::vector<Case> cases = {
      {{"Velk", " ", "Arden GL   "}, 32},
      {{"Velk", " ", "          "}, 32},  // a blank name: the separating blank goes too
      {{"Baldivo", " ", "A name longer than the room it has"}, 16},
      {{"Sorante", " ", "x"}, 8},  // cut exactly after the separator
      {{"", "", ""}, 4},
      {{"ab", nullptr, "cd"}, 8},
      {{"abc", "def"}, 1},
      {{" 12,345", " -", " 15,990"}, 26},
      {{"a\t  ", "        ", "  "}, 32},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const char* piece : c.pieces) joined += velk::frame::c_text(piece);
    char expected[40];
    char actual[40];
    std::memset(expected, 'X', sizeof expected);
    std::memset(actual, 'X', sizeof actual);
    velk::frame::copy_cut(expected, c.size, joined);
    velk::frame::JoinedText text(actual, c.size);
    for (const char* piece : c.pieces) text.append(piece);
    EXPECT_EQ(std::string(actual, sizeof actual), std::string(expected, sizeof expected))
        << '"' << joined << "\" in " << c.size;
    REMOVE_TRAILING_SPACES(expected);
    text.remove_trailing_blanks();
    EXPECT_EQ(std::string(actual, sizeof actual), std::string(expected, sizeof expected))
        << '"' << joined << "\" in " << c.size << ", trimmed";
  }
}

TEST(WholeNumber, ParsesLikeTheFieldTexts) {
  using velk::frame::parse_whole_number;
  struct Case {
    const char* text;
    int32_t value;
  };
  const Case cases[] = {
      {"   900.50", 900}, {"-12", -12}, {"+7x", 7}, {"", 0},           {"  abc", 0},
      {"4294967297", 1},  {" - 5", 0},  {"--5", 0}, {"  -0012 ", -12}, {"12\t3", 12},
  };
  for (const Case& c : cases) {
    // The C-string parse and the text parse agree.
    EXPECT_EQ(parse_whole_number(c.text), c.value) << '"' << c.text << '"';
    EXPECT_EQ(parse_whole_number(std::string_view(c.text)), c.value) << '"' << c.text << '"';
  }
  EXPECT_EQ(parse_whole_number(static_cast<const char*>(nullptr)), 0);
  EXPECT_EQ(parse_whole_number(std::string_view("12\0"
                                                "34",
                                                5)),
            12);
}

TEST(HostText, EmptiedFirstThenAppended) {
  char buffer[32];
  std::strcpy(buffer, "old contents");
  velk::frame::HostText text(buffer);
  EXPECT_STREQ(buffer, "");
  EXPECT_FALSE(text.ends_with('|'));
  text.append("a\tb");
  text.append("|");
  text.append("c|");
  EXPECT_STREQ(buffer, "a\tb|c|");
  EXPECT_TRUE(text.ends_with('|'));
  // Single characters and C strings; a NUL character and a null text append nothing.
  text.append('d');
  text.append('\0');
  text.append(static_cast<const char*>(nullptr));
  text.append(std::string("ef").c_str());
  text.append(std::string_view("g\0h", 3));
  text.append(std::string_view());  // no data at all (UBSan checks the copy is not made)
  EXPECT_STREQ(buffer, "a\tb|c|defg");
  EXPECT_TRUE(text.ends_with('g'));
  velk::frame::HostText none(nullptr);  // writes nothing
  none.append("x");
  none.append('x');
  EXPECT_FALSE(none.ends_with('x'));
}

}  // namespace
