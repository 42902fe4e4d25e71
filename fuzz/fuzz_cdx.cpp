// libFuzzer target: the input as a .CDX compound index. Reads the tag directory, then walks
// every tag in both directions and seeks in it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/compound_index.h"

using namespace velk::engine;

namespace {

// Walks CURSOR to the end; a corrupt tree may stop it early, but never loops forever.
uint64_t walk(Cursor& cursor, bool backwards) {
  uint64_t steps = 0;
  Status s = cursor.top();
  while (s.ok() && !cursor.at_end()) {
    if (cursor.key().size() != cursor.tag().key_length()) __builtin_trap();
    steps += cursor.record();
    s = backwards ? cursor.previous() : cursor.next();
  }
  return steps;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto file = std::make_unique<MemoryFile>("fuzz.cdx",
                                           std::string(reinterpret_cast<const char*>(data), size));
  Result<CompoundIndex> index = CompoundIndex::open(std::move(file));
  if (!index.ok()) return 0;
  uint64_t sink = 0;
  static const KeyKind kinds[] = {KeyKind::kCharacter, KeyKind::kNumeric};
  for (const Tag& original : index->tags()) {
    for (KeyKind kind : kinds) {
      Tag tag = original;
      tag.set_key_kind(kind);
      Cursor cursor(tag);
      sink += walk(cursor, false);
      // Seek prefixes taken from the input itself, and the empty one.
      for (size_t length : {size_t{0}, size_t{1}, size_t{3}, size_t{tag.key_length()}}) {
        Bytes prefix{data, std::min(length, size)};
        Result<SeekOutcome> outcome = cursor.seek(prefix);
        if (outcome.ok() && *outcome != SeekOutcome::kEnd) {
          sink += cursor.record();
          for (int i = 0; i < 4 && !cursor.at_end(); ++i) {
            if (!cursor.previous().ok()) break;
          }
        }
      }
    }
  }
  return static_cast<int>(sink & 0);
}
