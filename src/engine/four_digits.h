// Four-byte number fields read a word at a time, four words at once. A numeric field four
// bytes wide holds its number right-aligned, blanks then digits ("  16", " 255"); the colour
// table's records hold 210 of them side by side.
#ifndef VELK_ENGINE_FOUR_DIGITS_H
#define VELK_ENGINE_FOUR_DIGITS_H

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "engine/text.h"

namespace velk::engine {

// Four-byte fields read as numbers: a field of blanks then digits is read as one word, its
// first character in the low byte, without a branch per byte.
template <typename Word>
struct FourDigits {
  Word value;    // the number, when refused is zero
  Word refused;  // nonzero when the word is not blanks then digits
};

// Four words at once: the same 16 bytes as words, half words and bytes.
using WordVector = uint32_t __attribute__((vector_size(16)));
using HalfWordVector = uint16_t __attribute__((vector_size(16)));
using ByteVector = uint8_t __attribute__((vector_size(16)));

// Four words read byte by byte: a byte compare gives all ones or zero in each byte, and the
// half words multiply without carrying into each other (a digit times 10 plus a digit stays
// within its half word, as does a pair times 100 plus a pair).
[[gnu::always_inline]] inline FourDigits<WordVector> four_digits(WordVector words) {
  const ByteVector bytes = std::bit_cast<ByteVector>(words);
  const ByteVector digit = bytes - '0';  // 0..9 for a digit; anything else is above 9
  const ByteVector is_digit = std::bit_cast<ByteVector>(digit <= 9);
  const ByteVector is_blank = std::bit_cast<ByteVector>(bytes == ' ');
  const WordVector blanks = std::bit_cast<WordVector>(is_blank);
  const WordVector refused = std::bit_cast<WordVector>(~(is_digit | is_blank))  // neither
                             | (blanks & ~(blanks << 8) & 0xFFFFFF00U);  // a blank after a digit
  // Bytes d0 d1 d2 d3, d0 the first (blanks 0): pairs d0d1 and d2d3 in the half words, then
  // d0d1 times 100 plus d2d3.
  const HalfWordVector digits = std::bit_cast<HalfWordVector>(digit & is_digit);
  const HalfWordVector pairs = (digits & 0xFF) * 10 + (digits >> 8);
  constexpr HalfWordVector kWeights = {100, 1, 100, 1, 100, 1, 100, 1};
  const WordVector weighted = std::bit_cast<WordVector>(pairs * kWeights);
  return {(weighted & 0xFFFFU) + (weighted >> 16), refused};
}

// One word: the reading of four with WORD in the first lane and blanks in the others (four
// blanks read as 0, not refused).
[[gnu::always_inline]] inline FourDigits<uint32_t> four_digits(uint32_t word) {
  constexpr uint32_t kBlanks = 0x20202020U;
  const FourDigits<WordVector> numbers = four_digits(WordVector{word, kBlanks, kBlanks, kBlanks});
  return {numbers.value[0], numbers.refused[0]};
}

// The numbers of the N four-byte fields side by side from AT, as F4INT reads them, into
// VALUES[i * STRIDE] (which has room for them), four at a time; false, with VALUES in part
// written, when one of them is not blanks then digits (F4INT's general reading then decides).
inline bool read_four_digit_run(const uint8_t* at, size_t n, std::span<int16_t> values,
                                size_t stride) {
  constexpr size_t kLanes = sizeof(WordVector) / sizeof(uint32_t);
  WordVector refused{};
  size_t i = 0;
  for (; i + kLanes <= n; i += kLanes) {
    WordVector words;
    std::memcpy(&words, at + 4 * i, sizeof words);
    if constexpr (std::endian::native == std::endian::big) {
      for (size_t lane = 0; lane < kLanes; ++lane) words[lane] = __builtin_bswap32(words[lane]);
    }
    const FourDigits<WordVector> numbers = four_digits(words);
    refused |= numbers.refused;
    for (size_t lane = 0; lane < kLanes; ++lane) {
      values[(i + lane) * stride] = static_cast<int16_t>(numbers.value[lane]);
    }
  }
  uint32_t refused_any = 0;
  for (size_t lane = 0; lane < kLanes; ++lane) refused_any |= refused[lane];
  for (; i < n; ++i) {
    const FourDigits<uint32_t> number = four_digits(load_le32(at + 4 * i));
    values[i * stride] = static_cast<int16_t>(number.value);
    refused_any |= number.refused;
  }
  return refused_any == 0;
}

}  // namespace velk::engine

#endif  // VELK_ENGINE_FOUR_DIGITS_H
