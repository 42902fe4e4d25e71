// The inline copies and clears of short ranges against memcpy and memset.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstring>

#include "engine/short_copy.h"

namespace velk::engine {
namespace {

// Every length up to past the inline limit, at every offset of a word: the range written is
// exactly the range asked for, with the bytes of the source, and nothing around it moves.
TEST(ShortCopy, CopiesAndClearsExactlyTheRange) {
  std::array<unsigned char, 96> source{};
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<unsigned char>(i + 1);
  for (std::size_t n = 0; n <= 72; ++n) {
    for (std::size_t at = 0; at < 8; ++at) {
      std::array<unsigned char, 96> expected{};
      std::array<unsigned char, 96> copied{};
      expected.fill(0xAA);
      copied.fill(0xAA);
      std::memcpy(expected.data() + at, source.data() + at, n);
      copy_short(copied.data() + at, source.data() + at, n);
      ASSERT_EQ(copied, expected) << "copy of " << n << " at " << at;

      expected.fill(0xAA);
      std::array<unsigned char, 96> cleared{};
      cleared.fill(0xAA);
      std::memset(expected.data() + at, 0, n);
      zero_short(cleared.data() + at, n);
      ASSERT_EQ(cleared, expected) << "clear of " << n << " at " << at;
    }
  }
}

}  // namespace
}  // namespace velk::engine
