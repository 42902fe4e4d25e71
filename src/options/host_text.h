// Appending to a host text buffer: the buffer is emptied first and every append keeps it
// zero-terminated, so each return leaves a valid text. The host sizes the buffer.
#ifndef VELK_OPTIONS_HOST_TEXT_H
#define VELK_OPTIONS_HOST_TEXT_H

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace velk::options {

class HostText {
 public:
  explicit HostText(char* buffer) : end_(buffer) {
    if (end_ != nullptr) *end_ = '\0';
  }

  HostText& operator<<(std::string_view text) {
    if (end_ == nullptr) return *this;
    std::memcpy(end_, text.data(), text.size());
    end_ += text.size();
    *end_ = '\0';
    return *this;
  }

  // Appends a C text (null counts as the empty text).
  HostText& operator<<(const char* text) {
    return *this << (text == nullptr ? std::string_view() : std::string_view(text));
  }

 private:
  char* end_;  // the terminating NUL of the text so far
};

// A price held as a double as a long: the fraction dropped toward zero; a non-finite price
// gives 0 and one beyond the range of a long the nearest end of it.
inline int32_t price_as_long(double price) {
  if (!std::isfinite(price)) return 0;
  if (price >= 2147483647.0) return INT32_MAX;
  if (price <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(price);
}

}  // namespace velk::options

#endif  // VELK_OPTIONS_HOST_TEXT_H
