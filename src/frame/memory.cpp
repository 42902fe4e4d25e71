// Zero-filled blocks with the allocation-failure test hook.
#include "frame/memory.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "velk600.h"

namespace velk::frame {

namespace {

// Test hook state: the countdown to the failing allocation (0: none fails) and the number
// of allocations made since the hook was last set.
long fail_countdown = 0;
long allocations_counted = 0;

// True when this allocation is the one the hook makes fail.
bool hook_says_fail() {
  ++allocations_counted;
  if (fail_countdown == 0) return false;
  return --fail_countdown == 0;
}

// The blocks given back, kept for the next call's lists. Every list entry point obtains its
// string arrays and frees them again before it returns: dozens of blocks of one size on each
// call, more than the C allocator's per-thread cache keeps, so that most of them went through
// its slower paths. Blocks of up to kLargest bytes are kept here by size class (a multiple of
// kGranule), each behind a header that names its class; larger ones go to the C allocator.
// The library's calls run one at a time (nothing is locked). Under a sanitizer every block is
// the C allocator's, so that each is checked on its own.
class BlockPool {
 public:
  static constexpr std::size_t kGranule = 16;
  static constexpr std::size_t kLargest = 1024;
  static constexpr std::size_t kKeptBytes = std::size_t{1} << 20;  // at most, over all classes

  void* take(std::size_t bytes) {
    if (bytes > SIZE_MAX - kGranule) return nullptr;
    const std::size_t size_class =
        pooled && bytes <= kLargest ? (bytes + kGranule - 1) / kGranule : 0;
    if (size_class != 0 && free_[size_class] != nullptr) {
      Header* header = free_[size_class];
      free_[size_class] = header->next;
      kept_bytes_ -= size_class * kGranule + sizeof(Header);
      header->size_class = size_class;
      return header + 1;
    }
    const std::size_t payload = size_class != 0 ? size_class * kGranule : bytes;
    auto* header = static_cast<Header*>(std::malloc(sizeof(Header) + payload));
    if (header == nullptr) return nullptr;
    header->size_class = size_class;
    return header + 1;
  }

  void give_back(void* block) {
    if (block == nullptr) return;
    Header* header = static_cast<Header*>(block) - 1;
    const std::size_t size_class = header->size_class;
    const std::size_t bytes = size_class * kGranule + sizeof(Header);
    if (size_class == 0 || kept_bytes_ + bytes > kKeptBytes) {
      std::free(header);
      return;
    }
    header->next = free_[size_class];
    free_[size_class] = header;
    kept_bytes_ += bytes;
  }

  // Gives every kept block back to the C allocator.
  void release_kept() {
    for (Header*& kept : free_) {
      while (kept != nullptr) {
        Header* next = kept->next;
        std::free(kept);
        kept = next;
      }
    }
    kept_bytes_ = 0;
  }

  std::size_t kept_bytes() const { return kept_bytes_; }

 private:
  // In front of every block: its size class (0: not kept), or the next kept block of its
  // class while it is kept. 16 bytes, so that the block keeps malloc's alignment.
  union alignas(kGranule) Header {
    std::size_t size_class;
    Header* next;
  };
  static_assert(sizeof(Header) == kGranule);

#if defined(__SANITIZE_ADDRESS__)
  static constexpr bool pooled = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
  static constexpr bool pooled = false;
#else
  static constexpr bool pooled = true;
#endif
#else
  static constexpr bool pooled = true;
#endif

  std::array<Header*, kLargest / kGranule + 1> free_{};  // kept blocks by size class
  std::size_t kept_bytes_ = 0;                           // bytes of the kept blocks
};

// Constant-initialized and never destroyed: a release from another object's destructor at exit
// still finds it, and the kept blocks stay reachable from it until the unload hook gives them
// back (release_kept_blocks), before the library's storage goes.
constinit BlockPool blocks;
static_assert(std::is_trivially_destructible_v<BlockPool>);

}  // namespace

void* zero_block(std::size_t count, std::size_t size) {
  if (hook_says_fail()) return nullptr;
  // A block of no elements is still a block (an empty model line table is a valid table),
  // so null always means that memory ran out.
  if (count == 0 || size == 0) {
    count = 1;
    size = 1;
  }
  if (count > SIZE_MAX / size) return nullptr;  // the overflow calloc would refuse
  // No object is larger than PTRDIFF_MAX bytes; asking for one is a failure, not a request
  // the allocator need see (a sanitizer's allocator would end the process).
  if (count * size > PTRDIFF_MAX) return nullptr;
  void* block = blocks.take(count * size);
  if (block != nullptr) std::memset(block, 0, count * size);
  return block;
}

void release_block(void* block) {
  blocks.give_back(block);
}

void release_kept_blocks() {
  blocks.release_kept();
}

std::size_t kept_block_bytes() {
  return blocks.kept_bytes();
}

char** new_string_array(int16_t count, std::size_t text_size) {
  if (count < 0) return nullptr;
  auto* array = static_cast<char**>(zero_block(static_cast<std::size_t>(count) + 1, sizeof(char*)));
  if (array == nullptr) return nullptr;
  for (int16_t i = 0; i < count; ++i) {
    array[i] = static_cast<char*>(zero_block(text_size, 1));
    if (array[i] == nullptr) return free_string_array(&array, i);
  }
  return array;
}

char** free_string_array(char*** array, int16_t count) {
  if (array == nullptr) return nullptr;
  if (*array != nullptr) {
    for (int16_t i = 0; i < count; ++i) release_block((*array)[i]);
    release_block(*array);
  }
  *array = nullptr;
  return nullptr;
}

void fail_nth_allocation(long n) {
  fail_countdown = n < 0 ? 0 : n;
  allocations_counted = 0;
}

long allocations_since_hook() {
  return allocations_counted;
}

}  // namespace velk::frame

char** KILL_CHAR_ARRAY(char*** array, int16_t count) {
  return velk::frame::free_string_array(array, count);
}
