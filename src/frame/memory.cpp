// Zero-filled blocks with the allocation-failure test hook.
#include "frame/memory.h"

#include <cstdint>
#include <cstdlib>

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
  return std::calloc(count, size);
}

void release_block(void* block) {
  std::free(block);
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
