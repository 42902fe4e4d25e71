// libFuzzer target: the input as a .CDX compound index. Reads the tag directory, then walks
// every tag in both directions and seeks in it: once as character keys, and once opened for
// a table whose numeric fields are named by the tags' key expressions, so that those tags
// have numeric keys.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/compound_index.h"
#include "engine/table.h"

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

// The header of a table without records whose fields, all numeric, are named by the key
// expressions of TAGS that make field names (at most ten characters, at most 32 fields).
std::string numeric_table(const std::vector<Tag>& tags) {
  std::string fields;
  for (const Tag& tag : tags) {
    const std::string& name = tag.expression();
    if (name.empty() || name.size() > 10 || name[0] == '\x0D' ||
        name.find('\0') != std::string::npos) {
      continue;
    }
    if (fields.size() == 32 * 32) break;
    std::string descriptor(32, '\0');
    descriptor.replace(0, name.size(), name);
    descriptor[11] = 'N';
    descriptor[16] = 8;  // width
    fields += descriptor;
  }
  if (fields.empty()) return "";
  const size_t header = 32 + fields.size() + 1;
  const size_t record = 1 + 8 * (fields.size() / 32);
  std::string bytes(32, '\0');
  bytes[0] = 0x03;
  bytes[8] = static_cast<char>(header & 0xFF);
  bytes[9] = static_cast<char>(header >> 8);
  bytes[10] = static_cast<char>(record & 0xFF);
  bytes[11] = static_cast<char>(record >> 8);
  return bytes + fields + '\x0D';
}

// Walks every tag of INDEX and seeks in it with prefixes taken from DATA.
uint64_t exercise(const CompoundIndex& index, const uint8_t* data, size_t size) {
  uint64_t sink = 0;
  for (const Tag& tag : index.tags()) {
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
  return sink;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  Result<CompoundIndex> index =
      CompoundIndex::open(std::make_unique<MemoryFile>("fuzz.cdx", bytes));
  if (!index.ok()) return 0;
  uint64_t sink = exercise(*index, data, size);
  const std::string header = numeric_table(index->tags());
  if (header.empty()) return static_cast<int>(sink & 0);
  Result<Table> table = Table::open(std::make_unique<MemoryFile>("fuzz.dbf", header));
  if (!table.ok()) return static_cast<int>(sink & 0);
  Result<CompoundIndex> numeric =
      CompoundIndex::open(std::make_unique<MemoryFile>("fuzz.cdx", bytes), *table);
  if (numeric.ok()) sink += exercise(*numeric, data, size);
  return static_cast<int>(sink & 0);
}
