// Zero-filled blocks: kept blocks come back zero-filled and whole at every size, and the
// failure hook counts every block.
#include "frame/memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "velk600.h"

namespace velk::frame {
namespace {

bool all_zero(const void* block, std::size_t bytes) {
  const auto* p = static_cast<const unsigned char*>(block);
  for (std::size_t i = 0; i < bytes; ++i) {
    if (p[i] != 0) return false;
  }
  return true;
}

// Sizes on each side of the size classes' bounds, and past the largest kept size.
TEST(ZeroBlocks, ComeBackZeroFilledAndWholeAfterUse) {
  for (std::size_t bytes : {1, 15, 16, 17, 255, 256, 1008, 1023, 1024, 1025, 4096, 100000}) {
    for (int round = 0; round < 3; ++round) {
      std::vector<void*> taken;
      for (int k = 0; k < 70; ++k) {  // more than a thread cache keeps of one size
        void* block = zero_block(bytes, 1);
        ASSERT_NE(block, nullptr);
        EXPECT_TRUE(all_zero(block, bytes)) << bytes << " bytes, round " << round;
        std::memset(block, 0xA5, bytes);  // the next user of the block must not see this
        taken.push_back(block);
      }
      for (void* block : taken) release_block(block);
    }
  }
}

TEST(ZeroBlocks, AnEmptyBlockIsABlockAndAnOverflowIsRefused) {
  void* empty = zero_block(0, 8);
  EXPECT_NE(empty, nullptr);
  release_block(empty);
  release_block(nullptr);
  EXPECT_EQ(zero_block(SIZE_MAX / 2, 4), nullptr);
  EXPECT_EQ(zero_block(1, SIZE_MAX), nullptr);
}

// The kept blocks go back to the C allocator at unload; the pool works on afterwards (a block
// taken after the release is whole and zero-filled, and is kept again when given back).
TEST(ZeroBlocks, KeptBlocksAreAllReleasedAndThePoolGoesOn) {
  std::vector<void*> taken;
  for (std::size_t bytes : {8, 100, 1000}) {
    for (int k = 0; k < 20; ++k) taken.push_back(zero_block(bytes, 1));
  }
  for (void* block : taken) release_block(block);
  if (kept_block_bytes() == 0) GTEST_SKIP() << "this build keeps no blocks (a sanitizer build)";
  release_kept_blocks();
  EXPECT_EQ(kept_block_bytes(), 0U);
  void* block = zero_block(100, 1);
  ASSERT_NE(block, nullptr);
  EXPECT_TRUE(all_zero(block, 100));
  std::memset(block, 0xA5, 100);
  release_block(block);
  EXPECT_GT(kept_block_bytes(), 0U);
  release_kept_blocks();
  EXPECT_EQ(kept_block_bytes(), 0U);
}

TEST(ZeroBlocks, TheHookFailsTheNthBlockOfAStringArray) {
  fail_nth_allocation(3);  // the array, its first text, then the second text fails
  char** array = new_string_array(4, 256);
  EXPECT_EQ(array, nullptr);
  EXPECT_EQ(allocations_since_hook(), 3);
  fail_nth_allocation(0);
  array = new_string_array(4, 256);
  ASSERT_NE(array, nullptr);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(all_zero(array[i], 256));
  EXPECT_EQ(array[4], nullptr);
  KILL_CHAR_ARRAY(&array, 4);
  EXPECT_EQ(array, nullptr);
}

}  // namespace
}  // namespace velk::frame
