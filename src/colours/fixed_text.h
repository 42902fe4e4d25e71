// Field texts copied into the fixed-size text fields of the exported records.
#ifndef VELK_COLOURS_FIXED_TEXT_H
#define VELK_COLOURS_FIXED_TEXT_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace velk::colours {

// TEXT without its trailing blanks (only 0x20; tabs stay). Fields are blank-padded to their
// width, so a short text in a wide field ends in a long run of blanks: the run is passed over
// eight bytes at a time, then byte by byte.
inline std::string_view without_trailing_blanks(std::string_view text) {
  constexpr std::uint64_t kEightBlanks = 0x2020202020202020;
  std::size_t end = text.size();
  while (end >= sizeof kEightBlanks) {
    std::uint64_t last_eight = 0;
    std::memcpy(&last_eight, text.data() + end - sizeof last_eight, sizeof last_eight);
    if (last_eight != kEightBlanks) break;
    end -= sizeof last_eight;
  }
  while (end > 0 && text[end - 1] == ' ') --end;
  return text.substr(0, end);
}

// Copies TEXT into DEST, cut to leave room for the terminator, then removes the trailing blanks
// of what was copied. DEST is zero-terminated afterwards; nothing is written past it.
inline void copy_trimmed(std::span<char> dest, std::string_view text) {
  if (dest.empty()) return;
  const std::string_view kept = without_trailing_blanks(text.substr(0, dest.size() - 1));
  kept.copy(dest.data(), kept.size());
  dest[kept.size()] = '\0';
}

// A C string from the engine as a view (a NUL inside a field ends its text).
inline std::string_view c_text(const char* text) {
  return text == nullptr ? std::string_view() : std::string_view(text);
}

// The text held in a fixed-size text field of a record: up to its terminator, or the whole
// field when it has none (nothing past the field is read).
inline std::string_view fixed_text(std::span<const char> field) {
  const std::string_view whole(field.data(), field.size());
  return whole.substr(0, whole.find('\0'));
}

}  // namespace velk::colours

#endif  // VELK_COLOURS_FIXED_TEXT_H
