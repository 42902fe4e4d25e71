#include "engine/field_names.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "engine/text.h"

namespace velk::engine {

namespace {

// Moves made to find a name a slot before it goes to the list of names without one: far more
// than a table of names that were not made to collide needs.
constexpr int kMaxMoves = 100;

}  // namespace

FieldNames::FieldNames(const std::vector<FieldInfo>& fields, size_t slots) {
  if (slots != 0) {
    build(fields, std::bit_ceil(std::max<size_t>(slots, 2)));
    return;
  }
  // At most half the slots taken: each name then nearly always finds one of its two free, or
  // frees one in a move or two. Twice as many slots, up to 8 for each name, for a table whose
  // names did not all find one.
  slots = 16;
  while (slots < 2 * fields.size()) slots *= 2;
  while (!build(fields, slots) && slots < 8 * fields.size()) slots *= 2;
}

bool FieldNames::build(const std::vector<FieldInfo>& fields, size_t slots) {
  slots_.assign(slots, Slot{});
  shift_ = 64 - std::countr_zero(slots);
  unslotted_.clear();
  for (size_t i = 0; i < fields.size(); ++i) {
    uint64_t low = 0, high = 0;
    fold(fields[i].name, &low, &high);  // at most 11 bytes: always folds
    // The first of equal names stands for them all.
    if (find_folded(low, high) < 0) place(low, high, static_cast<int32_t>(i));
  }
  return unslotted_.empty();
}

void FieldNames::place(uint64_t low, uint64_t high, int32_t field) {
  Slot moving{low, static_cast<uint32_t>(high), field};
  size_t at = first_slot(low, high);
  if (slots_[at].high != Slot::kFree) {
    const size_t other = second_slot(low, high);
    if (slots_[other].high == Slot::kFree) at = other;
  }
  for (int moves = 0; moves < kMaxMoves; ++moves) {
    std::swap(moving, slots_[at]);
    if (moving.high == Slot::kFree) return;
    // MOVING was put out of AT: to its other slot.
    const size_t first = first_slot(moving.low, moving.high);
    at = at == first ? second_slot(moving.low, moving.high) : first;
  }
  unslotted_.push_back(moving);
}

int FieldNames::find_unslotted(uint64_t low, uint32_t high) const {
  for (const Slot& slot : unslotted_) {
    if (slot.low == low && slot.high == high) return slot.field;
  }
  return -1;
}

bool FieldNames::fold(std::string_view name, uint64_t* low, uint64_t* high) {
  name = trim_right(name);
  if (name.size() > 15) return false;
  uint64_t word[2] = {0, 0};
  for (size_t i = 0; i < name.size(); ++i) {
    word[i / 8] |= uint64_t{kUpperCase[static_cast<uint8_t>(name[i])]} << (8 * (i % 8));
  }
  *low = word[0];
  *high = word[1];
  return true;
}

int FieldNames::find_long(const char* name) const {
  // The bytes gathered in two words in registers (a word loaded back from bytes stored one by
  // one would wait for them). A name of 16 bytes or more may still be one with trailing
  // blanks: measured and trimmed.
  uint64_t word[2] = {0, 0};
  size_t kept = 0;  // up to the last byte that is not a blank
  for (size_t i = 0; i < 16; ++i) {
    const auto c = static_cast<uint8_t>(name[i]);
    if (c == 0) {
      auto low_bytes = [](size_t bytes) {
        return bytes >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * bytes)) - 1;
      };
      return find_folded(word[0] & low_bytes(kept), word[1] & low_bytes(kept < 8 ? 0 : kept - 8));
    }
    word[i / 8] |= uint64_t{kUpperCase[c]} << (8 * (i % 8));
    if (c != ' ') kept = i + 1;
  }
  return find(std::string_view(name));
}

int FieldNames::find(std::string_view name) const {
  uint64_t low = 0, high = 0;
  return fold(name, &low, &high) ? find_folded(low, high) : -1;
}

}  // namespace velk::engine
