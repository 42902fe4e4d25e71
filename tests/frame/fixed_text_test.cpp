// Trailing blanks of field texts: a short text in a wide blank-padded field loses its whole run
// of blanks and nothing else, wherever the run starts and however long it is.
#include "frame/fixed_text.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace velk::frame {
namespace {

// Every text of up to 13 characters made of blanks, letters and tabs at each position: the
// blank runs cover every length and alignment the long runs are passed over in.
TEST(TrailingBlanks, OnlyTheTrailingRunGoesWhateverItsLength) {
  constexpr std::array<char, 3> kCharacters = {' ', 'x', '\t'};
  for (std::size_t length = 0; length <= 13; ++length) {
    for (std::size_t pattern = 0; pattern < (std::size_t{1} << length); ++pattern) {
      std::string text(length, ' ');
      for (std::size_t i = 0; i < length; ++i) {
        if ((pattern >> i & 1U) != 0) text[i] = kCharacters[1 + (i % 3 == 0 ? 1 : 0)];
      }
      const std::size_t last = text.find_last_not_of(' ');
      const std::string expected = last == std::string::npos ? "" : text.substr(0, last + 1);
      ASSERT_EQ(without_trailing_blanks(text), expected) << '"' << text << '"';
    }
  }
}

// Long runs, as wide fields hold them: the last character that is not a blank at every
// position of texts up to 80 characters, so that the runs of 32 and of eight blanks end at
// every alignment.
TEST(TrailingBlanks, LongRunsEndAtTheLastCharacterWherever) {
  for (std::size_t length = 0; length <= 80; ++length) {
    for (std::size_t last = 0; last <= length; ++last) {  // LAST == LENGTH: all blanks
      std::string text(length, ' ');
      if (last < length) text[last] = 'x';
      if (last > 0 && last < length) text[0] = '\t';
      const std::size_t kept = last < length ? last + 1 : 0;
      ASSERT_EQ(without_trailing_blanks(text).size(), kept) << length << " / " << last;
    }
  }
}

TEST(TrailingBlanks, CopiedTextIsCutThenTrimmedAndAlwaysTerminated) {
  std::array<char, 5> code{'#', '#', '#', '#', '#'};
  frame::copy_trimmed(code.data(), code.size(), "AB            ");
  EXPECT_EQ(std::string(code.data()), "AB");
  frame::copy_trimmed(code.data(), code.size(),
                      "ABC DEFGH");  // cut to four characters, then the cut blank goes
  EXPECT_EQ(std::string(code.data()), "ABC");
  frame::copy_trimmed(code.data(), code.size(), "  A");  // leading blanks stay
  EXPECT_EQ(std::string(code.data()), "  A");
  EXPECT_EQ(fixed_text(code), "  A");
  const std::array<char, 3> unterminated = {'A', 'B', 'C'};
  EXPECT_EQ(fixed_text(unterminated), "ABC");  // nothing past the field is read
}

// Type codes compare by their folded keys: equal exactly when the texts are equal ignoring the
// case of a to z, however long either is within its field.
TEST(TrailingBlanks, FoldedKeysAreEqualExactlyForTextsEqualIgnoringCase) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  for (const Case& c : {Case{"EXT", "ext", true}, Case{"EXT", "EX", false}, Case{"", "", true},
                        Case{"A", "", false}, Case{"eXt1", "ExT1", true}, Case{"[", "{", false},
                        Case{"AB", "A", false}, Case{"ab", "AC", false}}) {
    std::array<char, 5> a{};
    std::array<char, 5> b{};
    frame::copy_trimmed(a.data(), a.size(), c.a);
    frame::copy_trimmed(b.data(), b.size(), c.b);
    EXPECT_EQ(folded_key(std::span<const char, 5>(a)) == folded_key(std::span<const char, 5>(b)),
              c.equal)
        << c.a << " / " << c.b;
  }
  const char unterminated[4] = {'A', 'b', 'C', 'd'};  // the end of the field ends the text
  const char terminated[5] = {'a', 'B', 'c', 'D', '\0'};
  EXPECT_EQ(folded_key(unterminated), folded_key(terminated));
}

}  // namespace
}  // namespace velk::frame
