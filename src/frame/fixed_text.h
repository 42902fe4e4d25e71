// The texts of the fixed-size text fields of the exported records, and the keys type codes are
// compared by.
#ifndef VELK_FRAME_FIXED_TEXT_H
#define VELK_FRAME_FIXED_TEXT_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "frame/host_text.h"

namespace velk::frame {

// The text held in a fixed-size text field of a record: up to its terminator, or the whole
// field when it has none (nothing past the field is read).
inline std::string_view fixed_text(std::span<const char> field) {
  const std::string_view whole(field.data(), field.size());
  return whole.substr(0, whole.find('\0'));
}

// The text held in a fixed-size field of at most eight bytes (up to its terminator), its
// letters a to z upper-cased, packed into one word with zero bytes after it. A text holds no
// zero byte, so two such texts have the same key exactly when they are equal ignoring the case
// of a to z: type codes are compared by their keys, each made once.
template <std::size_t N>
std::uint64_t folded_key(std::span<const char, N> field) {
  static_assert(N <= sizeof(std::uint64_t), "a key holds eight characters");
  std::uint64_t key = 0;
  for (std::size_t i = 0; i < N && field[i] != '\0'; ++i) {
    char c = field[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    key |= std::uint64_t{static_cast<unsigned char>(c)} << (8 * i);
  }
  return key;
}
template <std::size_t N>
std::uint64_t folded_key(const char (&field)[N]) {
  return folded_key(std::span<const char, N>(field));
}

}  // namespace velk::frame

#endif  // VELK_FRAME_FIXED_TEXT_H
