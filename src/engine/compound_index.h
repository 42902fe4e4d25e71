// CompoundIndex, Tag and Cursor: a FoxPro compound index (.CDX; a database container's .DCX is
// the same format) with its tag directory, and a cursor that walks and seeks one tag.
//
// On-disk layout. The file is a sequence of 512-byte pages addressed by byte offset. Page
// pointers in headers and node headers are u32 little-endian; -1 is "none".
//
//   Index header, 1024 bytes (the tag directory's at offset 0, one per tag elsewhere):
//       0 u32 root node          4 u32 first free page (0 none)    12 u16 key length
//      14 options: 0x01 unique, 0x04 candidate, 0x08 FOR clause, 0x20 compact, 0x40 compound,
//         0x80 this is the tag directory
//     494 collation name (zeros for machine order)
//     502 u16 order: 0 ascending, 1 descending (the tree is stored ascending all the same)
//     506 u16 FOR expression length with its NUL   510 u16 key expression length with its NUL
//     512 expression pool: key expression, NUL, FOR expression, NUL
//   The tag directory is itself a tree of this kind: its keys are the tag names (blank
//   filled), and each key's record number is the file offset of that tag's header.
//
//   Node header (every node): 0 u16 attributes (0x01 root, 0x02 leaf), 2 u16 key count,
//   4 u32 left sibling, 8 u32 right sibling (siblings exist on every level).
//
//   Interior node: from 12, count entries of key length + 8 bytes: the full key, then the
//   record number and the child's offset, both u32 BIG-endian. The key and record number are
//   those of the last entry of the child's subtree.
//
//   Leaf (exterior) node:
//      12 u16 free bytes   14 u32 record-number mask   18 duplicate-count mask
//      19 trailing-count mask   20 record bits   21 duplicate bits   22 trailing bits
//      23 entry size in bytes   24 count entries, each a little-endian integer v with
//         record = v & mask, duplicates = (v >> record bits) & mask,
//         trailing = (v >> (record bits + duplicate bits)) & mask
//   The new bytes of the keys are packed from the end of the page backwards: entry i takes
//   key length - duplicates - trailing bytes in front of those of entry i - 1. A key is the
//   first `duplicates` bytes of the previous key of the node, the new bytes, then `trailing`
//   filler bytes (blank for character keys, 0x00 for numeric, date and binary keys). The first
//   entry of a leaf has no duplicates.
//
// Keys are in ascending unsigned byte order, equal keys by ascending record number. Numeric
// and date keys are 8 bytes: the IEEE-754 double (a date's Julian day number) big-endian, the
// sign bit set when it was clear, all bits inverted when it was set.
//
// Every offset and count read from the file is checked: a node outside the file or not on a
// page boundary, a count beyond its node, a key that runs into the entries, a tree deeper
// than kMaxDepth or a sibling chain longer than the file has pages gives a Corrupt status.
#ifndef VELK_ENGINE_COMPOUND_INDEX_H
#define VELK_ENGINE_COMPOUND_INDEX_H

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/file.h"
#include "engine/status.h"

namespace velk::engine {

class Table;

// What a tag's keys encode, which decides the filler byte and how a search text is made a key.
enum class KeyKind {
  kCharacter,  // the expression's text, blank filled
  kNumeric,    // 8-byte ordered double (N and F fields)
  kDate,       // 8-byte ordered double of the Julian day number (D fields)
  kBinary,     // other binary keys (Visual FoxPro integers and the like), 0x00 filled
};

class Tag {
 public:
  const std::string& name() const { return name_; }
  const std::string& expression() const { return expression_; }
  const std::string& for_expression() const { return for_expression_; }  // "" when none
  bool descending() const { return descending_; }
  bool unique() const { return (options_ & 0x05) != 0; }  // unique or candidate
  uint8_t options() const { return options_; }
  uint16_t key_length() const { return key_length_; }
  uint32_t header_offset() const { return header_offset_; }
  uint32_t root() const { return root_; }
  // The collation name; empty for machine order (zeros or "MACHINE"), the only order this
  // engine reads.
  const std::string& collation() const { return collation_; }
  KeyKind key_kind() const { return key_kind_; }
  uint8_t filler() const { return key_kind_ == KeyKind::kCharacter ? ' ' : 0; }
  void set_key_kind(KeyKind kind) { key_kind_ = kind; }

  // The index file's bytes this tag lives in.
  Bytes file() const { return file_; }

 private:
  friend class CompoundIndex;

  Bytes file_;
  std::string name_;
  std::string expression_;
  std::string for_expression_;
  std::string collation_;
  uint32_t header_offset_ = 0;
  uint32_t root_ = 0;
  uint16_t key_length_ = 0;
  uint8_t options_ = 0;
  bool descending_ = false;
  KeyKind key_kind_ = KeyKind::kCharacter;
};

class CompoundIndex {
 public:
  // Reads the tag directory and every tag header of FILE.
  static Result<CompoundIndex> open(std::unique_ptr<File> file);

  // The tags in directory order (sorted by name; header_offset() gives creation order).
  const std::vector<Tag>& tags() const { return tags_; }
  // The tag NAME, compared without regard to case and trailing blanks; null when absent.
  const Tag* find_tag(std::string_view name) const;
  // Sets each tag's key kind from TABLE's fields: a key expression that is one field of type
  // N or F is numeric, D a date, I B Y T binary; anything else is character.
  void assign_key_kinds(const Table& table);
  const File& file() const { return *file_; }

 private:
  CompoundIndex() = default;
  // Reads the index header at OFFSET of FILE into TAG.
  static Status read_header(Bytes file, uint32_t offset, std::string name, Tag* tag);

  std::unique_ptr<File> file_;
  std::vector<Tag> tags_;
};

// The outcome of Cursor::seek.
enum class SeekOutcome {
  kFound,  // on the first key in tag order that begins with the search bytes
  kAfter,  // not found; on the next key in tag order
  kEnd,    // not found; no key follows in tag order
};

// A position in one tag: walks it in tag order (a descending tag from its last stored entry
// backwards) and seeks in it. Holds the keys of the current leaf, rebuilt as far as the cursor
// has come (a seek rebuilds the keys up to the one it lands on), so that stepping within a leaf
// costs one entry and no key is rebuilt twice; buffers grow to the largest leaf and are reused.
class Cursor {
 public:
  static constexpr int kMaxDepth = 64;

  explicit Cursor(const Tag& tag) : tag_(&tag) {}

  // First key in tag order; at_end() when the tag is empty.
  Status top();
  // Last key in tag order; at_end() when the tag is empty.
  Status bottom();
  // Next key in tag order; at_end() past the last one (where it stays).
  Status next();
  // Previous key in tag order; at_end() before the first one.
  Status previous();
  // Compares the first m bytes of the keys with PREFIX (m = its size, or the key length if
  // that is shorter) and lands on the first key in tag order that matches; failing that, on
  // the first key in tag order past PREFIX (ascending: the next greater key; descending: the
  // next smaller), or at the end.
  Result<SeekOutcome> seek(Bytes prefix);

  bool at_end() const { return end_; }
  // The current key (key_length() bytes) and its record number; only when !at_end().
  Bytes key() const {
    return {keys_.data() + static_cast<size_t>(index_) * tag_->key_length(), tag_->key_length()};
  }
  uint32_t record() const { return records_[index_]; }
  const Tag& tag() const { return *tag_; }

 private:
  // Moves in stored (ascending) order.
  Status forward();
  Status backward();
  Status first_stored();
  Status last_stored();
  // Lands on the first stored key whose first m bytes are >= PREFIX (> PREFIX when STRICT).
  Status lower_bound(Bytes prefix, bool strict);
  Status load_leaf(uint32_t offset);
  Status decode_through(int index);
  Status land(int index);
  Status descend(uint32_t* leaf, bool rightmost);

  // How the current leaf packs its entries; its keys are rebuilt as the cursor reaches them.
  struct LeafLayout {
    const uint8_t* page = nullptr;  // the leaf, inside the index file
    uint32_t record_mask = 0;
    uint8_t dup_mask = 0, trail_mask = 0;
    uint8_t record_bits = 0, dup_bits = 0, size = 0;  // bits of the fields, bytes per entry
    size_t entries_end = 0;  // end of the entries; key bytes may not reach below it
    size_t key_bytes = 0;    // where the next entry's new key bytes end
    int decoded = 0;         // entries whose keys are rebuilt
  };

  const Tag* tag_;
  LeafLayout layout_;
  std::vector<uint8_t> keys_;      // the current leaf's keys, key_length() bytes each
  std::vector<uint32_t> records_;  // their record numbers
  uint32_t leaf_ = 0;              // offset of the current leaf
  uint32_t left_ = 0, right_ = 0;  // its siblings
  int index_ = 0;                  // entry within it
  int count_ = 0;                  // entries in it
  bool end_ = true;                // past either end of the tag
  uint32_t leaf_budget_ = 0;       // leaf loads left before the chain counts as a cycle
};

// The 8-byte key of a numeric value (and of a date's Julian day number).
void encode_number_key(double value, uint8_t out[8]);
// The number an 8-byte numeric or date key holds.
double decode_number_key(Bytes key);
// The Julian day number of the date text YYYYMMDD; 0 for a blank or invalid date.
double julian_day(std::string_view yyyymmdd);

}  // namespace velk::engine

#endif  // VELK_ENGINE_COMPOUND_INDEX_H
