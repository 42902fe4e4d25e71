// The numbered "not found" messages, formatted into a 256-byte buffer (longer texts are cut)
// and appended to the error log.
#ifndef VELK_COLOURS_MESSAGES_H
#define VELK_COLOURS_MESSAGES_H

#include <array>
#include <cstdio>

#include "velk600.h"

namespace velk::colours {

template <typename... Args>
void log_message(const char* format, Args... args) {
  std::array<char, 256> text{};
  std::snprintf(text.data(), text.size(), format, args...);  // NOLINT(cert-err33-c)
  FILE_APPEND_ERROR_MSG(text.data());
}

}  // namespace velk::colours

#endif  // VELK_COLOURS_MESSAGES_H
