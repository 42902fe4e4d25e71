// Zero-filled blocks for the lists the library hands around, with a test hook that makes the
// Nth allocation fail, so that every "no memory" path can be exercised.
#ifndef VELK_FRAME_MEMORY_H
#define VELK_FRAME_MEMORY_H

#include <cstddef>
#include <cstdint>

namespace velk::frame {

// COUNT × SIZE zero-filled bytes, or null when memory runs out (or the test hook says so).
// Released with release_block(). Every block the exported records point at comes from here.
void* zero_block(std::size_t count, std::size_t size);
void release_block(void* block);

// Blocks given back are kept for the next call's lists (not in a sanitizer build, where every
// block is the C allocator's). release_kept_blocks() hands them all back to the C allocator:
// the unload hook's last step, so that an unloaded library leaves no heap behind.
void release_kept_blocks();
// The bytes of the kept blocks, headers included (0 in a sanitizer build).
std::size_t kept_block_bytes();

// A string array: COUNT + 1 zero-filled slots, the first COUNT pointing at zero-filled text
// buffers of TEXT_SIZE bytes, the last null. Null when any allocation fails (nothing leaks).
// Freed with free_string_array and COUNT.
char** new_string_array(int16_t count, std::size_t text_size);
// Frees the string array *ARRAY of COUNT texts (null: nothing) and sets *ARRAY to null; gives
// null, so that a failed build can return it. KILL_CHAR_ARRAY hands it to the host.
char** free_string_array(char*** array, int16_t count);

// Test hook: the Nth allocation from now fails (1 = the next one); 0 turns failures off.
void fail_nth_allocation(long n);
// Allocations made since the hook was last set (to find how many a call makes).
long allocations_since_hook();

}  // namespace velk::frame

#endif  // VELK_FRAME_MEMORY_H
