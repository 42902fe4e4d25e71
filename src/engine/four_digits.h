// Four-byte number fields read a word at a time. A numeric field four bytes wide holds its
// number right-aligned, blanks then digits ("  16", " 255"); the colour table's records hold
// 210 of them side by side.
#ifndef VELK_ENGINE_FOUR_DIGITS_H
#define VELK_ENGINE_FOUR_DIGITS_H

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/text.h"

namespace velk::engine {

// Four-byte fields read as numbers: a field of blanks then digits (how numbers of up to four
// digits are stored) is read as one word, its first character in the low byte, without a
// branch per byte. Every step works within a byte, so nothing carries from one byte to the
// next; the same steps run on one word (WORD = uint32_t) or on several at once (a vector of
// them), where a comparison gives all ones or zero in each word.
template <typename Word>
struct FourDigits {
  Word value;    // the number, when refused is zero
  Word refused;  // nonzero when the word is not blanks then digits
};
template <typename Word>
[[gnu::always_inline]] inline FourDigits<Word> four_digits(Word word) {
  const Word differs = word ^ 0x20202020U;
  const Word nonblank = (((differs & 0x7F7F7F7FU) + 0x7F7F7F7FU) | differs) & 0x80808080U;
  const Word blank_bits = (~nonblank & 0x80808080U) >> 7;
  const Word blanks = (blank_bits << 8) - blank_bits;  // 0xFF for each blank
  const Word high_not_3 = (word & 0xF0F0F0F0U) ^ 0x30303030U;
  const Word low_over_9 = ((word & 0x0F0F0F0FU) + 0x06060606U) & 0x10101010U;
  // Not a digit where no blank is, or a blank after a digit (the blanks are not all in front).
  const Word refused = ((high_not_3 | low_over_9) & ~blanks) | (blanks & (blanks + 1U));
  const Word digits = ((word & ~blanks) | (blanks & 0x30303030U)) - 0x30303030U;
  const Word pairs = ((digits << 3) + (digits << 1) + (digits >> 8)) & 0x00FF00FFU;
  const Word value = ((pairs << 6) + (pairs << 5) + (pairs << 2) + (pairs >> 16)) & 0xFFFFU;
  return {value, refused};
}

// The numbers of the N four-byte fields side by side from AT into VALUES, as F4INT reads them,
// four at a time; false, with VALUES in part written, when one of them is not blanks then
// digits (F4INT's general reading then decides).
inline bool read_four_digit_run(const uint8_t* at, size_t n, int16_t* values) {
  using Words = uint32_t __attribute__((vector_size(16)));
  using Values = int16_t __attribute__((vector_size(8)));
  constexpr size_t kLanes = sizeof(Words) / sizeof(uint32_t);
  Words refused{};
  size_t i = 0;
  for (; i + kLanes <= n; i += kLanes) {
    Words words;
    std::memcpy(&words, at + 4 * i, sizeof words);
    if constexpr (std::endian::native == std::endian::big) {
      for (size_t lane = 0; lane < kLanes; ++lane) words[lane] = __builtin_bswap32(words[lane]);
    }
    const FourDigits<Words> numbers = four_digits(words);
    refused |= numbers.refused;
    const Values narrowed = __builtin_convertvector(numbers.value, Values);
    std::memcpy(values + i, &narrowed, sizeof narrowed);
  }
  uint32_t refused_any = 0;
  for (size_t lane = 0; lane < kLanes; ++lane) refused_any |= refused[lane];
  for (; i < n; ++i) {
    const FourDigits<uint32_t> number = four_digits(load_le32(at + 4 * i));
    values[i] = static_cast<int16_t>(static_cast<uint16_t>(number.value));
    refused_any |= number.refused;
  }
  return refused_any == 0;
}

}  // namespace velk::engine

#endif  // VELK_ENGINE_FOUR_DIGITS_H
