// FieldNames: the field names of a table, found by a name equal to one of them without regard
// to case (letters a to z) and trailing blanks. Built once for each parse of a table's field
// descriptors; the library looks up every field it reads by name, the colour build some 200
// per call.
//
// A name is compared in its folded form: without trailing blanks, a to z in upper case, byte i
// in byte i % 8 of word i / 8 (16 bytes, zero-filled). A descriptor's name has at most 11 bytes
// and no NUL, so two names match exactly when their folded forms are equal, and a wanted name
// of 12 bytes or more matches none.
//
// The names sit in a table of slots of two choices: each name has two slots that a hash of it
// picks, and it is in one of them. A lookup reads both and keeps the one that holds the name:
// two reads that do not wait for each other, and no probing. A name that finds no slot while
// the table is built (only names made to collide do) goes to a short list that a lookup
// searches when neither slot holds its name.
#ifndef VELK_ENGINE_FIELD_NAMES_H
#define VELK_ENGINE_FIELD_NAMES_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velk::engine {

// One field of a table header, as the table reads it.
struct FieldInfo {
  std::string name;     // as stored, without its NUL padding
  char type = 'C';      // type letter
  uint32_t offset = 0;  // from the start of the record (the deletion flag is byte 0)
  uint32_t width = 0;   // bytes in the record
  uint8_t decimals = 0;
  uint8_t flags = 0;  // Visual FoxPro field flags (0x01 hidden system field)
  // The fields from this one on, in field order, that are four bytes wide and hold their
  // number as text (not I, B or Y): they lie side by side in the record, so a run of them is
  // read in one pass.
  uint32_t four_byte_text_run = 0;

  bool is_memo() const { return type == 'M' || type == 'G' || type == 'P'; }
};

// Byte B at index B, the letters a to z in upper case.
constexpr std::array<uint8_t, 256> upper_case_bytes() {
  std::array<uint8_t, 256> upper{};
  for (size_t c = 0; c < upper.size(); ++c) {
    upper[c] = static_cast<uint8_t>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  }
  return upper;
}

class FieldNames {
 public:
  FieldNames() = default;
  // The names of FIELDS, the first of equal names standing for them all, in a table of SLOTS
  // slots rounded up to a power of two (0: as many as keep the list of names without a slot
  // empty, within reason; fewer make the tests' names go to the list).
  explicit FieldNames(const std::vector<FieldInfo>& fields, size_t slots = 0);

  // NAME is not decided by find_short().
  static constexpr int kUndecided = -2;

  // The index of the field named NAME, or -1.
  int find(std::string_view name) const;
  // The same for a NUL-terminated NAME, read in one pass.
  int find(const char* name) const {
    const int found = find_short(name);
    return found != kUndecided ? found : find_long(name);
  }
  // find() for a NUL-terminated NAME of at most 8 bytes without trailing blanks (the common
  // name, which folds into one word) when the slots decide it; kUndecided for any other name,
  // and for a name not in the slots while some names have none. Inline: D4FIELD's lookup,
  // which the library makes for every field it reads.
  int find_short(const char* name) const {
    uint64_t low = 0;
    uint8_t last = 0;  // the byte before C
    for (size_t i = 0; i <= 8; ++i) {
      const auto c = static_cast<uint8_t>(name[i]);
      if (c == 0) {
        if (last == ' ') return kUndecided;  // trailing blanks
        const int found = find_slotted(low, 0);
        return found >= 0 || unslotted_.empty() ? found : kUndecided;
      }
      if (i == 8) break;  // a ninth byte: the name does not fold into one word
      low |= uint64_t{kUpperCase[c]} << (8 * i);
      last = c;
    }
    return kUndecided;
  }

  // find() for a NUL-terminated NAME of any length, without trying find_short() first: for a
  // caller that tried it already and was not answered.
  int find_long(const char* name) const;

  // Names that found no slot (for the tests).
  size_t unslotted() const { return unslotted_.size(); }

 private:
  // A name in its folded form and the index of its field. A free slot has a HIGH that no name
  // of 11 bytes has.
  struct Slot {
    uint64_t low = 0;       // folded bytes 0 to 7
    uint32_t high = kFree;  // folded bytes 8 to 10 (byte 11 is always 0 in a field's)
    int32_t field = -1;     // index in the table's fields
    static constexpr uint32_t kFree = 0xFFFFFFFF;
  };
  // Each byte with the letters a to z in upper case.
  static constexpr std::array<uint8_t, 256> kUpperCase = upper_case_bytes();
  // NAME folded into LOW and HIGH; false when it is longer than 15 bytes once trimmed.
  static bool fold(std::string_view name, uint64_t* low, uint64_t* high);
  // The two slots of the folded name LOW and HIGH. Two multiplications by odd constants, the
  // high bits of each product taken: each slot depends on every byte of the name, and the two
  // slots on each other hardly at all.
  size_t first_slot(uint64_t low, uint64_t high) const {
    return static_cast<size_t>(((low ^ (high << 29)) * 0xD6E8FEB86659FD93ULL) >> shift_);
  }
  size_t second_slot(uint64_t low, uint64_t high) const {
    return static_cast<size_t>(((low ^ (high << 29)) * 0xFF51AFD7ED558CCDULL) >> shift_);
  }
  // The field whose folded name is LOW and HIGH (see above), or -1.
  int find_folded(uint64_t low, uint64_t high) const {
    // A name of 12 bytes or more (its last byte is neither blank nor NUL) is no field's; the
    // slots then compare the low 32 bits of HIGH only.
    if (high > 0xFFFFFF) return -1;
    const int found = find_slotted(low, static_cast<uint32_t>(high));
    return found >= 0 || unslotted_.empty() ? found
                                            : find_unslotted(low, static_cast<uint32_t>(high));
  }
  // The field whose folded name is LOW and HIGH if its name has a slot, or -1.
  int find_slotted(uint64_t low, uint32_t high) const {
    const Slot& first = slots_[first_slot(low, high)];
    const Slot& second = slots_[second_slot(low, high)];
    // Both slots are read whatever the first holds, so that the two reads overlap. At most
    // one slot holds the name (or both are the same slot).
    const bool in_first = ((first.low ^ low) | (first.high ^ high)) == 0;
    const bool in_second = ((second.low ^ low) | (second.high ^ high)) == 0;
    return in_first ? first.field : in_second ? second.field : -1;
  }
  int find_unslotted(uint64_t low, uint32_t high) const;
  // Puts field FIELD named LOW and HIGH in one of its slots, moving the names in the way to
  // their other slots; when that goes on too long, the name left without a slot goes to the
  // list.
  void place(uint64_t low, uint64_t high, int32_t field);
  // Builds the table with SLOTS slots; false when a name was left without one.
  bool build(const std::vector<FieldInfo>& fields, size_t slots);

  std::vector<Slot> slots_ = std::vector<Slot>(2);  // a power of two
  int shift_ = 63;                                  // 64 - log2 of the slots
  std::vector<Slot> unslotted_;                     // names without a slot, in field order
};

}  // namespace velk::engine

#endif  // VELK_ENGINE_FIELD_NAMES_H
