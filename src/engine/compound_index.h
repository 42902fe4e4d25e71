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

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/file.h"
#include "engine/status.h"

namespace velk::engine {

// The size of an index page, the unit nodes are addressed by.
inline constexpr uint32_t kIndexPage = 512;

class Table;
class LeafCache;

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

  // The index file's bytes this tag lives in.
  Bytes file() const { return file_; }
  // The decoded leaves of this tag's index, shared by its cursors (null: none kept).
  LeafCache* leaves() const { return leaves_; }

 private:
  friend class CompoundIndex;

  Bytes file_;
  LeafCache* leaves_ = nullptr;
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

// The keys and record numbers of one leaf, rebuilt from its compressed entries.
struct DecodedLeaf {
  // Bytes kept after the last key, so that an 8-byte load at the start of any key stays
  // inside KEYS (see SoughtKey).
  static constexpr size_t kKeyPadding = 8;
  std::vector<uint8_t> keys;      // key_length() bytes each, then kKeyPadding zero bytes (none
                                  // in an empty leaf, whose keys are never compared)
  std::vector<uint32_t> records;  // their record numbers
  uint32_t left = 0, right = 0;   // the leaf's siblings
  int count = 0;                  // entries
  uint16_t key_length = 0;        // of the tag it was decoded for
  uint8_t filler = 0;             // likewise
};

// The decoded leaves of one index file, by page offset, so that a leaf is decoded once while
// the file is unchanged. At most kBudget bytes are kept for each index file (some 200,000
// short keys: the working set of a desk session; a walk over a whole large tag runs through
// it); past that the cache starts again (cursors keep the leaves they stand on). Unlocked:
// the library is called one call at a time.
class LeafCache {
 public:
  static constexpr size_t kBudget = size_t{4} << 20;
  // The leaf at OFFSET of TAG, decoded on first use.
  Result<std::shared_ptr<const DecodedLeaf>> leaf(const Tag& tag, uint32_t offset);

 private:
  std::unordered_map<uint32_t, std::shared_ptr<const DecodedLeaf>> leaves_;
  size_t bytes_ = 0;  // decoded bytes kept
};

class CompoundIndex {
 public:
  // Reads the tag directory and every tag header of FILE.
  static Result<CompoundIndex> open(std::unique_ptr<File> file);
  // The same for the production index of TABLE, with the key kinds its fields give (see
  // assign_key_kinds).
  static Result<CompoundIndex> open(std::unique_ptr<File> file, const Table& table);

  // The tags in directory order (sorted by name; header_offset() gives creation order).
  const std::vector<Tag>& tags() const { return parse_->tags; }
  // The tag NAME, compared without regard to case and trailing blanks; null when absent.
  const Tag* find_tag(std::string_view name) const;
  const File& file() const { return *file_; }
  // Closes the file (see File::close); the index stays as it is for reopen_file().
  void close() { file_->close(); }
  bool reopenable() const { return file_->reopenable(); }
  // Opens the file again at PATH (see File::reopen); after kChanged, reread() must follow.
  Result<Reopened> reopen_file(const std::string& path, const FileOptions& options) {
    return file_->reopen(path, options);
  }
  // Reads the tags of the changed file again, for TABLE; a failure leaves the index without a
  // file, to be let go.
  Status reread(const Table& table);

 private:
  // The tags of an index file with their decoded leaves, for one table layout (or for none:
  // every key a character key).
  struct Parse {
    std::vector<Tag> tags;
    std::unique_ptr<LeafCache> leaves = std::make_unique<LeafCache>();
    // A parse with TAGS, its tags pointing at its own leaf cache.
    static std::shared_ptr<Parse> of(std::vector<Tag> tags);
  };
  CompoundIndex() = default;
  // Reads the index header at OFFSET of FILE into TAG.
  static Status read_header(Bytes file, uint32_t offset, std::string name, Tag* tag);
  // The tags of the index in BYTES, every key a character key.
  static Result<std::vector<Tag>> read_tags(Bytes bytes);
  // Gives each of TAGS the key kind of TABLE's fields: a key expression that is one field of
  // type N or F is numeric, D a date, I B Y T binary; anything else is character.
  static void assign_key_kinds(const Table& table, std::vector<Tag>* tags);
  // open() with the key kinds of TABLE, or without when TABLE is null.
  static Result<CompoundIndex> open(std::unique_ptr<File> file, const Table* table);

  std::unique_ptr<File> file_;
  std::shared_ptr<const Parse> parse_;
};

// Compares the first prefix.size() bytes of KEY with PREFIX as unsigned bytes (the order of
// memcmp), written out: keys are short, and this runs at every step of a seek. Eight bytes at
// a time, as big-endian numbers (whose order is the bytes' order); a tail of a prefix of eight
// bytes or more is the last eight bytes again, whose first difference is the first overall.
[[gnu::always_inline]] inline int compare_prefix(const uint8_t* key, Bytes prefix) {
  const uint8_t* p = prefix.data();
  const size_t n = prefix.size();
  auto compare8 = [](const uint8_t* a, const uint8_t* b) {
    uint64_t x = 0, y = 0;
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    if (x == y) return 0;
    if constexpr (std::endian::native == std::endian::little) {
      x = __builtin_bswap64(x);
      y = __builtin_bswap64(y);
    }
    return x < y ? -1 : 1;
  };
  if (n >= 8) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      if (int c = compare8(key + i, p + i); c != 0) return c;
    }
    return i == n ? 0 : compare8(key + n - 8, p + n - 8);
  }
  for (size_t i = 0; i < n; ++i) {
    if (key[i] != p[i]) return key[i] < p[i] ? -1 : 1;
  }
  return 0;
}

// A seek's prefix made ready for its comparisons. The library's keys are short: a prefix of one
// to eight bytes is held as one big-endian number, and a key's first as many bytes are loaded
// as eight bytes and shifted down to compare with it, with no loop and no branch per byte (the
// order of big-endian numbers is the bytes' order). That load reads eight bytes from where a
// key starts, which every place a search compares allows: each key of an interior node is
// followed by its 8-byte record number and child in the node's checked entries, and a decoded
// leaf keeps DecodedLeaf::kKeyPadding bytes after its last key. Longer and empty prefixes go
// to compare_prefix.
class SoughtKey {
 public:
  explicit SoughtKey(Bytes prefix) : prefix_(prefix) {
    if (prefix.empty() || prefix.size() > 8) return;
    uint8_t bytes[8] = {};
    std::memcpy(bytes, prefix.data(), prefix.size());
    shift_ = static_cast<unsigned>(64 - 8 * prefix.size());
    word_ = word_at(bytes) >> shift_;
    short_ = true;
  }
  bool is_short() const { return short_; }
  // KEY's first bytes, as many as the prefix has, against it: negative, zero or positive.
  int compare(const uint8_t* key) const {
    if (!short_) return compare_prefix(key, prefix_);
    const uint64_t k = short_key(key);
    return static_cast<int>(k > word_) - static_cast<int>(k < word_);
  }
  // KEY's first bytes as a number to compare with short_prefix(); only when is_short().
  uint64_t short_key(const uint8_t* key) const { return word_at(key) >> shift_; }
  uint64_t short_prefix() const { return word_; }

 private:
  static uint64_t word_at(const uint8_t* p) {
    uint64_t v = 0;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
    return v;
  }

  Bytes prefix_;        // as sought (a long one is compared byte by byte)
  uint64_t word_ = 0;   // a short prefix as a big-endian number
  unsigned shift_ = 0;  // 64 less its bits
  bool short_ = false;  // one to eight bytes
};

// What a search of the keys looks for: the first key whose first bytes are at or past the
// prefix (past it when STRICT). Made for a short or a long prefix, so that the searches' loops
// carry no test of which it is.
template <bool kShort, bool kStrict>
struct WantedKey {
  const SoughtKey* sought;
  bool operator()(const uint8_t* key) const {
    if constexpr (kShort) {
      const uint64_t k = sought->short_key(key);
      return kStrict ? k > sought->short_prefix() : k >= sought->short_prefix();
    } else {
      const int c = sought->compare(key);
      return kStrict ? c > 0 : c >= 0;
    }
  }
};

// Calls F with the WantedKey for SOUGHT and STRICT.
template <typename F>
[[gnu::always_inline]] inline auto with_wanted_key(const SoughtKey& sought, bool strict, F f) {
  if (sought.is_short()) {
    return strict ? f(WantedKey<true, true>{&sought}) : f(WantedKey<true, false>{&sought});
  }
  return strict ? f(WantedKey<false, true>{&sought}) : f(WantedKey<false, false>{&sought});
}

// The outcome of Cursor::seek.
enum class SeekOutcome {
  kFound,  // on the first key in tag order that begins with the search bytes
  kAfter,  // not found; on the next key in tag order
  kEnd,    // not found; no key follows in tag order
};

// The first of the N keys at KEYS, STRIDE bytes apart, for which WANTED holds (N when none
// does), where WANTED holds from some key on. A binary search whose steps choose by a
// conditional move, not a branch: the seeks' comparisons go either way at random, so a branch
// would be mispredicted every other step. The answer lies in [first, first + n] throughout;
// the step's key is found from the pointer, so that no multiply waits for the comparison.
template <typename Wanted>
[[gnu::always_inline]] inline size_t first_wanted(const uint8_t* keys, size_t stride, size_t n,
                                                  Wanted wanted) {
  if (n == 0) return 0;
  const uint8_t* base = keys;
  size_t first = 0;
  while (n > 1) {
    const size_t half = n / 2;
    // All ones when the answer lies past the lower half: masks, which the compiler keeps
    // free of branches where it turns a conditional choice into one.
    const size_t past = static_cast<size_t>(wanted(base + (half - 1) * stride)) - 1;
    base += (half * stride) & past;
    first += half & past;
    n -= half;
  }
  return wanted(base) ? first : first + 1;
}

// A position in one tag: walks it in tag order (a descending tag from its last stored entry
// backwards) and seeks in it. Holds the decoded keys of the current leaf, so that stepping
// within a leaf costs nothing; a leaf is decoded once and then taken from the tag's leaf
// cache. A seek descends the tree by binary search in each node, unless the leaf the last seek
// landed on shows that it holds the answer.
//
// The cursor keeps alive the leaves it loaded last, one for each of kRecentLeaves slots chosen
// by page (the one the last seek landed on among them while no later load took its slot), and
// the tag's first and last leaf once a top or a bottom found them. A leaf found again in its
// slot is taken from there, without the tag's leaf cache, its lock and its reference counts:
// the library seeks the same small tags call after call, and a table taken up again keeps its
// cursors. The current leaf is always one of those held, so it is held as a plain pointer:
// moving between them costs no reference count.
class Cursor {
 public:
  static constexpr int kMaxDepth = 64;

  explicit Cursor(const Tag& tag)
      : tag_(&tag),
        key_length_(tag.key_length()),
        max_leaf_loads_(static_cast<uint32_t>(tag.file().size() / kIndexPage) + 1) {}

  // First key in tag order; at_end() when the tag is empty.
  Status top() {
    // The usual case, written out so that it costs a few loads: an ascending tag whose first
    // leaf this cursor already holds, not empty.
    if (!tag_->descending() && first_.leaf != nullptr && first_.leaf->count > 0) {
      leaf_budget_ = max_leaf_loads_;
      stand_on(first_);
      index_ = 0;
      return Status::Ok();
    }
    return tag_->descending() ? last_stored() : first_stored();
  }
  // Last key in tag order; at_end() when the tag is empty.
  Status bottom();
  // Next key in tag order; at_end() past the last one (where it stays).
  Status next();
  // Previous key in tag order; at_end() before the first one.
  Status previous();
  // Compares the first m bytes of the keys with PREFIX (m = its size, or the key length if
  // that is shorter) and lands on the first key in tag order that matches; failing that, on
  // the first key in tag order past PREFIX (ascending: the next greater key; descending: the
  // next smaller), or at the end. Inline, for the library's runs of seeks of neighbouring keys.
  Result<SeekOutcome> seek(Bytes prefix) {
    SeekOutcome outcome = SeekOutcome::kEnd;
    if (seek_near(prefix, &outcome)) return outcome;
    return seek_in_tree(prefix);
  }
  // The answer of seek() sought from the root, as seek() finds it when the leaf of its last
  // seek does not hold the answer (the plain form of seek(), which tests compare it with).
  Result<SeekOutcome> seek_in_tree(Bytes prefix);

  bool at_end() const { return end_; }
  // Forgets the position, as a cursor just made on the tag has none (every move but a step at
  // the end starts by positioning it anew), and keeps the leaves it holds: they stay the
  // tag's while its file is the same and unchanged (a table taken up again).
  void restart() { end_ = true; }
  // The current key (key_length() bytes) and its record number; only when !at_end().
  Bytes key() const { return {key_at(index_), key_length_}; }
  uint32_t record() const { return records_[index_]; }
  const Tag& tag() const { return *tag_; }

 private:
  // A decoded leaf the cursor keeps alive, with its page offset.
  struct HeldLeaf {
    std::shared_ptr<const DecodedLeaf> leaf;
    uint32_t offset = 0;
  };
  // seek() of an ascending tag when the leaf of the last seek holds the answer: true with
  // *OUTCOME (never kEnd); false when seek_in_tree() must decide, which positions the cursor
  // anew.
  bool seek_near(Bytes prefix, SeekOutcome* outcome) {
    if (tag_->descending()) return false;
    if (prefix.size() > key_length_) prefix = prefix.first(key_length_);
    int landed = 0;
    if (!land_near_sought(SoughtKey(prefix), false, &landed)) return false;
    *outcome = landed == 0 ? SeekOutcome::kFound : SeekOutcome::kAfter;
    return true;
  }

  static constexpr size_t kRecentLeaves = 16;
  // The slot of recent_ for the leaf at OFFSET (a page boundary).
  HeldLeaf& recent_slot(uint32_t offset) { return recent_[(offset / kIndexPage) % kRecentLeaves]; }

  // Makes HELD's leaf current (HELD is one of the cursor's own, which keeps it alive).
  void stand_on(const HeldLeaf& held) {
    leaf_ = held.leaf.get();
    keys_ = leaf_->keys.data();
    records_ = leaf_->records.data();
    leaf_offset_ = held.offset;
    count_ = leaf_->count;
    end_ = false;
  }
  const uint8_t* key_at(int i) const { return keys_ + static_cast<size_t>(i) * key_length_; }
  // Moves in stored (ascending) order.
  Status forward();
  Status backward();
  Status first_stored();
  Status last_stored();
  // Lands on the first stored key whose first m bytes are >= PREFIX (> PREFIX when STRICT),
  // trying the leaf of the last seek first unless NEAR_TRIED.
  Status lower_bound(const SoughtKey& prefix, bool strict, bool near_tried);
  // Lands in the leaf of the last seek when it holds that first key (true), with the
  // comparison of the key landed on with PREFIX in *LANDED.
  bool land_near_sought(const SoughtKey& prefix, bool strict, int* landed);
  Status load_leaf(uint32_t offset);

  Status descend(uint32_t* leaf, bool rightmost);
  // Holds in *HELD the first stored leaf (the last when RIGHTMOST), descending to it once.
  Status hold_edge_leaf(HeldLeaf* held, bool rightmost);
  // The first entry in [LOW, HIGH) of LEAF for which WANTED holds (HIGH when none does), by
  // binary search of its decoded keys.
  template <typename Wanted>
  int first_wanted_in(const DecodedLeaf& leaf, Wanted wanted, int low, int high) const {
    if (low >= high) return low;
    const uint8_t* keys = leaf.keys.data() + static_cast<size_t>(low) * key_length_;
    return low + static_cast<int>(
                     first_wanted(keys, key_length_, static_cast<size_t>(high - low), wanted));
  }
  template <typename Wanted>
  Status lower_bound_by(Wanted wanted, const SoughtKey& prefix, bool near_tried);
  template <typename Wanted>
  bool land_near_sought_by(Wanted wanted, const SoughtKey& prefix, int* landed);

  const Tag* tag_;
  uint32_t key_length_;                // tag_->key_length()
  uint32_t max_leaf_loads_;            // pages in the file, plus one: more loads are a cycle
  const DecodedLeaf* leaf_ = nullptr;  // the current leaf: held in recent_, first_ or last_
  const uint8_t* keys_ = nullptr;      // its keys, key_length_ bytes each
  const uint32_t* records_ = nullptr;  // its record numbers
  uint32_t leaf_offset_ = 0;           // its page offset
  int index_ = 0;                      // entry within it
  int count_ = 0;                      // entries in it
  bool end_ = true;                    // past either end of the tag
  uint32_t leaf_budget_ = 0;           // leaf loads left before the chain counts as a cycle
  std::array<HeldLeaf, kRecentLeaves> recent_;  // leaves loaded by steps and descents, by page
  uint32_t sought_offset_ = 0;  // the leaf the last seek landed on (0: none), while in recent_
  int sought_index_ = 0;        // the entry it landed on
  HeldLeaf first_;              // the first stored leaf, once a top or bottom found it
  HeldLeaf last_;               // the last stored leaf, likewise
};

// The library seeks keys near each other one after another, so the first wanted key is often
// in the leaf of the last seek, next to the entry it landed on, or in the leaf after it (a run
// of ascending keys). Entry i of a leaf is the first wanted key of the whole tag when it is
// wanted and entry i - 1 is not: WANTED holds from some key on in stored order, across the
// leaves. So the entry after the last one found, or that one again, is tried first with two
// compares; failing that, a binary search of the leaf between two entries known to be on
// either side of the answer; and when no key of the leaf is wanted, the leaf to its right,
// if the cursor holds it, whose last key is wanted (the first wanted key is then its first
// wanted one).
inline bool Cursor::land_near_sought(const SoughtKey& prefix, bool strict, int* landed) {
  return with_wanted_key(prefix, strict,
                         [&](auto wanted) { return land_near_sought_by(wanted, prefix, landed); });
}

template <typename Wanted>
inline bool Cursor::land_near_sought_by(Wanted wanted, const SoughtKey& prefix, int* landed) {
  if (sought_offset_ == 0) return false;
  const HeldLeaf* held = &recent_slot(sought_offset_);
  if (held->leaf == nullptr || held->offset != sought_offset_) return false;
  const DecodedLeaf* leaf = held->leaf.get();
  const int count = leaf->count;
  const int s = sought_index_;
  if (s < 0 || s >= count) return false;
  auto key = [&](int i) { return leaf->keys.data() + static_cast<size_t>(i) * key_length_; };
  int found = 0;
  if (wanted(key(s))) {
    // The answer is entry s or one before it; entry 0 leaves the left leaf unknown.
    if (s == 0) return false;
    if (!wanted(key(s - 1))) {
      found = s;
    } else {
      if (wanted(key(0))) return false;
      found = first_wanted_in(*leaf, wanted, 1, s - 1);
    }
  } else if (s + 1 < count && wanted(key(s + 1))) {
    found = s + 1;  // the answer is past entry s: the next one
  } else if (s + 1 < count && wanted(key(count - 1))) {
    found = first_wanted_in(*leaf, wanted, s + 2, count - 1);  // further on in this leaf
  } else {
    // No key of this leaf is wanted: the answer is in the leaf to its right when that one's
    // last key is wanted.
    const uint32_t right = leaf->right;
    held = &recent_slot(right);
    if (held->leaf == nullptr || held->offset != right || held->leaf->count == 0) return false;
    leaf = held->leaf.get();
    const int last = leaf->count - 1;
    if (!wanted(key(last))) return false;
    found = first_wanted_in(*leaf, wanted, 0, last);
  }
  leaf_budget_ = max_leaf_loads_;
  stand_on(*held);
  index_ = found;
  sought_offset_ = held->offset;
  sought_index_ = found;
  *landed = prefix.compare(key(found));
  return true;
}

// The 8-byte key of a numeric value (and of a date's Julian day number).
void encode_number_key(double value, uint8_t out[8]);
// The number an 8-byte numeric or date key holds.
double decode_number_key(Bytes key);
// The Julian day number of the date text YYYYMMDD; 0 for a blank or invalid date.
double julian_day(std::string_view yyyymmdd);

}  // namespace velk::engine

#endif  // VELK_ENGINE_COMPOUND_INDEX_H
