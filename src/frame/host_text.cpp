// Host text conventions and the text utilities: bounded copies, blank trimming, whole numbers.
#include "frame/host_text.h"

#include <array>
#include <bit>
#include <cstring>
#include <string_view>

#include "engine/text.h"
#include "velk600.h"

namespace velk::frame {

namespace {

// The length of the C string TEXT, or LIMIT when it is longer; reads at most LIMIT bytes
// (memchr stops at the first match, so a shorter text is not read past its terminator).
std::size_t kept_length(const char* text, std::size_t limit) {
  const void* end = std::memchr(text, '\0', limit);
  return end == nullptr ? limit : static_cast<std::size_t>(static_cast<const char*>(end) - text);
}

// LENGTH less the blanks that end the first LENGTH characters of TEXT. A blank-padded field
// text is mostly its padding: runs of 32 blanks are passed over at once, then words of eight,
// and the word where the run starts tells from its highest byte differing from a blank how
// many of its blanks end the text (the last byte in memory order is a word's highest on a
// little-endian machine; elsewhere the last bytes are taken one by one).
std::size_t trimmed_length(const char* text, std::size_t length) {
  constexpr uint64_t kEightBlanks = 0x2020202020202020U;
  while (length >= 4 * sizeof kEightBlanks) {
    std::array<uint64_t, 4> last{};
    std::memcpy(last.data(), text + length - sizeof last, sizeof last);
    if (((last[0] ^ kEightBlanks) | (last[1] ^ kEightBlanks) | (last[2] ^ kEightBlanks) |
         (last[3] ^ kEightBlanks)) != 0) {
      break;
    }
    length -= sizeof last;
  }
  while (length >= sizeof kEightBlanks) {
    uint64_t word = 0;
    std::memcpy(&word, text + length - sizeof word, sizeof word);
    const uint64_t differs = word ^ kEightBlanks;
    if (differs != 0) {
      if constexpr (std::endian::native == std::endian::little) {
        return length - static_cast<std::size_t>(std::countl_zero(differs)) / 8;
      }
      break;
    }
    length -= sizeof word;
  }
  while (length > 0 && text[length - 1] == ' ') --length;
  return length;
}

}  // namespace

std::string_view c_text(const char* text) {
  return text == nullptr ? std::string_view() : std::string_view(text);
}

void copy_cut(char* dest, std::size_t size, std::string_view text) {
  if (dest == nullptr || size == 0) return;
  text = text.substr(0, text.find('\0'));
  const std::size_t length = text.size() < size - 1 ? text.size() : size - 1;
  if (length > 0) std::memcpy(dest, text.data(), length);  // an empty view may have no data
  dest[length] = '\0';
}

void copy_cut(char* dest, std::size_t size, const char* text) {
  if (dest == nullptr || size == 0) return;
  if (text == nullptr) text = "";
  const std::size_t length = kept_length(text, size - 1);
  std::memcpy(dest, text, length);
  dest[length] = '\0';
}

std::size_t copy_trimmed(char* dest, std::size_t size, const char* text) {
  if (dest == nullptr || size == 0) return 0;
  if (text == nullptr) text = "";
  const std::size_t cut = kept_length(text, size - 1);
  const std::size_t length = trimmed_length(text, cut);
  std::memcpy(dest, text, length);
  // The terminator and the zero bytes REMOVE_TRAILING_SPACES leaves where the blanks stood.
  std::memset(dest + length, 0, cut - length + 1);
  return length;
}

std::size_t copy_trimmed_to_zeroed(char* dest, std::size_t size, const char* text) {
  if (dest == nullptr || size == 0) return 0;
  if (text == nullptr) text = "";
  const std::size_t length = trimmed_length(text, kept_length(text, size - 1));
  std::memcpy(dest, text, length);
  return length;
}

JoinedText::JoinedText(char* dest, std::size_t size) : dest_(dest), room_(size - 1) {
  dest_[0] = '\0';
}

void JoinedText::append(const char* piece) {
  if (piece == nullptr) return;
  // A plain loop on locals: the pieces are a few characters each, shorter than a library call
  // pays off, and a store through a char pointer could alias the members.
  char* out = dest_ + length_;
  char* const end = dest_ + room_;
  while (out < end && *piece != '\0') *out++ = *piece++;
  *out = '\0';
  length_ = static_cast<std::size_t>(out - dest_);
}

void JoinedText::remove_trailing_blanks() {
  const std::size_t kept = trimmed_length(dest_, length_);
  std::memset(dest_ + kept, 0, length_ - kept);
  length_ = kept;
}

std::string_view without_trailing_blanks(std::string_view text) {
  return text.substr(0, trimmed_length(text.data(), text.size()));
}

int32_t parse_whole_number(std::string_view text) {
  return static_cast<int32_t>(engine::parse_wrapping_integer(text));
}

int32_t parse_whole_number(const char* text) {
  if (text == nullptr) return 0;
  while (*text == ' ') ++text;
  bool negative = false;
  if (*text == '-' || *text == '+') negative = *text++ == '-';
  uint32_t value = 0;  // unsigned, so that a long run of digits wraps instead of overflowing
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10U + static_cast<uint32_t>(*text - '0');
  }
  if (negative) value = 0U - value;
  return static_cast<int32_t>(value);
}

HostText::HostText(char* buffer) : buffer_(buffer), size_(0) {
  if (buffer_ != nullptr) buffer_[0] = '\0';
}

void HostText::append(std::string_view text) {
  if (buffer_ == nullptr) return;
  text = text.substr(0, text.find('\0'));
  // An empty view may hold no data at all: memcpy is not given a null source.
  if (!text.empty()) std::memcpy(buffer_ + size_, text.data(), text.size());
  size_ += text.size();
  buffer_[size_] = '\0';
}

void HostText::append(const char* text) {
  if (buffer_ == nullptr || text == nullptr) return;
  const std::size_t length = std::strlen(text);
  std::memcpy(buffer_ + size_, text, length + 1);  // the terminator with it
  size_ += length;
}

bool HostText::ends_with(char c) const {
  return buffer_ != nullptr && size_ > 0 && buffer_[size_ - 1] == c;
}

char* remove_leading_blanks(char* text) {
  if (text == nullptr) return nullptr;
  std::size_t first = 0;
  while (text[first] == ' ') ++first;
  if (first > 0) std::memmove(text, text + first, std::strlen(text + first) + 1);
  return text;
}

}  // namespace velk::frame

char* REMOVE_TRAILING_SPACES(char* text) {
  if (text == nullptr) return nullptr;
  std::size_t length = std::strlen(text);
  while (length > 0 && text[length - 1] == ' ') text[--length] = '\0';
  return text;
}

char* REMOVE_LEADING_SPACES(char* text) {
  return velk::frame::remove_leading_blanks(text);
}
