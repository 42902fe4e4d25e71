// Force-included into the Windows builds of the tests: the one POSIX call of the test support
// that MinGW-w64 lacks. mkdtemp(PATTERN) makes a new folder from PATTERN, its trailing XXXXXX
// replaced by random characters, and returns PATTERN; null when none could be made.
#ifndef VELK_TESTS_WINDOWS_POSIX_COMPAT_H
#define VELK_TESTS_WINDOWS_POSIX_COMPAT_H

#ifdef __cplusplus
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

inline char* mkdtemp(char* pattern) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  const std::size_t length = std::strlen(pattern);
  if (length < 6 || std::strcmp(pattern + length - 6, "XXXXXX") != 0) return nullptr;
  static std::mt19937_64 random{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    for (std::size_t i = length - 6; i < length; ++i) {
      pattern[i] = kLetters[random() % (sizeof kLetters - 1)];
    }
    std::error_code error;
    if (std::filesystem::create_directory(pattern, error)) return pattern;
  }
  return nullptr;
}
#endif

#endif  // VELK_TESTS_WINDOWS_POSIX_COMPAT_H
