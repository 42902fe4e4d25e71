// Copies and clears of a few dozen bytes written out inline. Field texts, list entries and the
// blocks of string arrays are mostly shorter than 64 bytes, and the library moves several of
// them per record: a call to the C library's memcpy or memset for each costs more than the
// moves themselves. Up to 64 bytes, two moves of a fixed size (the largest that fits, the
// second ending where the range ends, overlapping the first) cover the range; longer ranges
// go to the C library.
#ifndef VELK_ENGINE_SHORT_COPY_H
#define VELK_ENGINE_SHORT_COPY_H

#include <cstddef>
#include <cstring>

namespace velk::engine {

namespace short_copy_detail {

// Copies the N bytes at SRC to DEST, 2 * WIDTH >= N >= WIDTH: both halves are loaded before
// either is stored.
template <std::size_t kWidth>
[[gnu::always_inline]] inline void copy_two(unsigned char* dest, const unsigned char* src,
                                            std::size_t n) {
  unsigned char head[kWidth];
  unsigned char tail[kWidth];
  std::memcpy(head, src, kWidth);
  std::memcpy(tail, src + n - kWidth, kWidth);
  std::memcpy(dest, head, kWidth);
  std::memcpy(dest + n - kWidth, tail, kWidth);
}

// Zeroes the N bytes at DEST, 2 * WIDTH >= N >= WIDTH.
template <std::size_t kWidth>
[[gnu::always_inline]] inline void zero_two(unsigned char* dest, std::size_t n) {
  std::memset(dest, 0, kWidth);
  std::memset(dest + n - kWidth, 0, kWidth);
}

}  // namespace short_copy_detail

// memcpy(DEST, SRC, N) for ranges that do not overlap.
[[gnu::always_inline]] inline void copy_short(void* dest, const void* src, std::size_t n) {
  using short_copy_detail::copy_two;
  auto* d = static_cast<unsigned char*>(dest);
  const auto* s = static_cast<const unsigned char*>(src);
  if (n > 64) {
    std::memcpy(d, s, n);
  } else if (n >= 32) {
    copy_two<32>(d, s, n);
  } else if (n >= 16) {
    copy_two<16>(d, s, n);
  } else if (n >= 8) {
    copy_two<8>(d, s, n);
  } else if (n >= 4) {
    copy_two<4>(d, s, n);
  } else if (n > 0) {
    // One to three bytes: the first, the middle and the last.
    const unsigned char first = s[0];
    const unsigned char middle = s[n / 2];
    const unsigned char last = s[n - 1];
    d[0] = first;
    d[n / 2] = middle;
    d[n - 1] = last;
  }
}

// memset(DEST, 0, N).
[[gnu::always_inline]] inline void zero_short(void* dest, std::size_t n) {
  using short_copy_detail::zero_two;
  auto* d = static_cast<unsigned char*>(dest);
  if (n > 64) {
    std::memset(d, 0, n);
  } else if (n >= 32) {
    zero_two<32>(d, n);
  } else if (n >= 16) {
    zero_two<16>(d, n);
  } else if (n >= 8) {
    zero_two<8>(d, n);
  } else if (n >= 4) {
    zero_two<4>(d, n);
  } else if (n > 0) {
    d[0] = 0;
    d[n / 2] = 0;
    d[n - 1] = 0;
  }
}

}  // namespace velk::engine

#endif  // VELK_ENGINE_SHORT_COPY_H
