// Field texts copied into the fixed-size text fields of the exported records.
#ifndef VELK_COLOURS_FIXED_TEXT_H
#define VELK_COLOURS_FIXED_TEXT_H

#include <cstddef>
#include <span>
#include <string_view>

namespace velk::colours {

// TEXT without its trailing blanks (only 0x20; tabs stay).
inline std::string_view without_trailing_blanks(std::string_view text) {
  const std::size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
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

}  // namespace velk::colours

#endif  // VELK_COLOURS_FIXED_TEXT_H
