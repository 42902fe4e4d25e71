#include "engine/compound_index.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

#include "engine/counters.h"
#include "engine/table.h"
#include "engine/text.h"

namespace velk::engine {

namespace {

constexpr uint32_t kPage = kIndexPage;
constexpr uint32_t kHeaderBytes = 1024;
constexpr uint32_t kNone = 0xFFFFFFFF;
constexpr uint16_t kMaxKeyLength = 240;

// Offsets in an index header (the layout in compound_index.h).
constexpr size_t kHeaderRoot = 0;         // u32 root node
constexpr size_t kHeaderKeyLength = 12;   // u16 key length
constexpr size_t kHeaderOptions = 14;     // options byte
constexpr size_t kHeaderCollation = 494;  // collation name
constexpr size_t kHeaderCollationLength = 8;
constexpr size_t kHeaderOrder = 502;                // u16 order: 0 ascending, 1 descending
constexpr size_t kHeaderForLength = 506;            // u16 FOR expression length with its NUL
constexpr size_t kHeaderKeyExpressionLength = 510;  // u16 key expression length with its NUL
constexpr size_t kHeaderExpressionPool = 512;       // key expression, NUL, FOR expression, NUL

// Offsets in a node header (every node).
constexpr size_t kNodeAttributes = 0;  // u16: 0x01 root, 0x02 leaf
constexpr uint16_t kNodeLeaf = 0x02;
constexpr size_t kNodeCount = 2;    // u16 key count
constexpr size_t kNodeLeft = 4;     // u32 left sibling
constexpr size_t kNodeRight = 8;    // u32 right sibling
constexpr size_t kNodeHeader = 12;  // an interior node's first entry

// An interior entry: the full key, then the record number and the child's offset (u32
// big-endian each).
constexpr size_t kInteriorChildAfterKey = 4;  // the child's offset, after the record number
constexpr size_t kInteriorTrailer = 8;        // record number and child offset

// Offsets in a leaf (exterior) node's header.
constexpr size_t kLeafRecordMask = 14;     // u32 record-number mask
constexpr size_t kLeafDuplicateMask = 18;  // duplicate-count mask
constexpr size_t kLeafTrailingMask = 19;   // trailing-count mask
constexpr size_t kLeafRecordBits = 20;
constexpr size_t kLeafDuplicateBits = 21;
constexpr size_t kLeafTrailingBits = 22;
constexpr size_t kLeafEntrySize = 23;  // entry size in bytes
constexpr size_t kLeafEntries = 24;    // the first entry

// One node, checked to lie inside the file on a page boundary.
struct Node {
  const uint8_t* page = nullptr;
  uint16_t attributes = 0;
  uint16_t count = 0;
  uint32_t left = kNone;
  uint32_t right = kNone;
  bool leaf() const { return (attributes & kNodeLeaf) != 0; }
};

// The node at OFFSET of FILE into *NODE, when it lies inside the file on a page boundary.
inline bool node_at(Bytes file, uint32_t offset, Node* node) {
  if (offset % kPage != 0 || offset < kHeaderBytes || file.size() < kPage ||
      offset > file.size() - kPage) {
    return false;
  }
  node->page = file.data() + offset;
  node->attributes = load_le16(node->page + kNodeAttributes);
  node->count = load_le16(node->page + kNodeCount);
  node->left = load_le32(node->page + kNodeLeft);
  node->right = load_le32(node->page + kNodeRight);
  return true;
}

Result<Node> read_node(Bytes file, uint32_t offset) {
  Node node;
  if (!node_at(file, offset, &node)) {
    return Status::Corrupt("index node offset " + std::to_string(offset) + " out of range");
  }
  return node;
}

uint64_t shifted(uint64_t v, unsigned bits) {
  return bits >= 64 ? 0 : v >> bits;
}

// Rebuilds every key of a leaf into KEYS and its record numbers into RECORDS.
Status decode_leaf(const Node& node, uint16_t key_length, uint8_t filler, DecodedLeaf& leaf) {
  std::vector<uint8_t>& keys = leaf.keys;
  std::vector<uint32_t>& records = leaf.records;
  leaf.left = node.left;
  leaf.right = node.right;
  leaf.count = node.count;
  const uint8_t* page = node.page;
  uint32_t record_mask = load_le32(page + kLeafRecordMask);
  uint8_t dup_mask = page[kLeafDuplicateMask];
  uint8_t trail_mask = page[kLeafTrailingMask];
  unsigned record_bits = page[kLeafRecordBits];
  unsigned dup_bits = page[kLeafDuplicateBits];
  unsigned trail_bits = page[kLeafTrailingBits];
  unsigned size = page[kLeafEntrySize];
  size_t count = node.count;
  if (count == 0) {
    keys.clear();
    records.clear();
    return Status::Ok();
  }
  if (size == 0 || size > 8 || record_bits + dup_bits + trail_bits > 8 * size) {
    return Status::Corrupt("index leaf with a bad entry layout");
  }
  size_t entries_end = kLeafEntries + count * size;
  if (entries_end > kPage) return Status::Corrupt("index leaf key count beyond its node");
  keys.assign(count * key_length + DecodedLeaf::kKeyPadding, 0);
  records.resize(count);
  size_t p = kPage;  // new key bytes are taken from here backwards
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* entry = page + kLeafEntries + i * size;
    uint64_t v = 0;
    for (unsigned b = 0; b < size; ++b) v |= static_cast<uint64_t>(entry[b]) << (8 * b);
    records[i] = static_cast<uint32_t>(v & record_mask);
    size_t dup = shifted(v, record_bits) & dup_mask;
    size_t trail = shifted(v, record_bits + dup_bits) & trail_mask;
    if (dup + trail > key_length || (i == 0 && dup != 0)) {
      return Status::Corrupt("index leaf entry with bad compression counts");
    }
    size_t fresh = key_length - dup - trail;
    if (p < entries_end + fresh) return Status::Corrupt("index leaf keys overlap its entries");
    p -= fresh;
    uint8_t* key = keys.data() + i * key_length;
    if (dup > 0) std::memcpy(key, key - key_length, dup);
    std::memcpy(key + dup, page + p, fresh);
    std::memset(key + dup + fresh, filler, trail);
  }
  return Status::Ok();
}

// Decodes the leaf at OFFSET of TAG's file.
Result<std::shared_ptr<const DecodedLeaf>> decode_node(const Tag& tag, uint32_t offset) {
  Result<Node> node = read_node(tag.file(), offset);
  if (!node.ok()) return node.status();
  if (!node->leaf()) return Status::Corrupt("index sibling of a leaf is not a leaf");
  ++counters().leaves_decoded;
  auto leaf = std::make_shared<DecodedLeaf>();
  leaf->key_length = tag.key_length();
  leaf->filler = tag.filler();
  Status s = decode_leaf(*node, tag.key_length(), tag.filler(), *leaf);
  if (!s.ok()) return s;
  return std::shared_ptr<const DecodedLeaf>(std::move(leaf));
}

std::string text_at(const uint8_t* p, size_t max) {
  size_t n = 0;
  while (n < max && p[n] != 0) ++n;
  return {reinterpret_cast<const char*>(p), n};
}

}  // namespace

// ---- CompoundIndex ----------------------------------------------------------------------

// ---- LeafCache ---------------------------------------------------------------------------

Result<std::shared_ptr<const DecodedLeaf>> LeafCache::leaf(const Tag& tag, uint32_t offset) {
  auto it = leaves_.find(offset);
  if (it != leaves_.end()) {
    // A page that two tags of a damaged file share is decoded for each as that tag reads it.
    const DecodedLeaf& kept = *it->second;
    if (kept.key_length == tag.key_length() && kept.filler == tag.filler()) return it->second;
    return decode_node(tag, offset);
  }
  Result<std::shared_ptr<const DecodedLeaf>> leaf = decode_node(tag, offset);
  if (!leaf.ok()) return leaf.status();
  const std::shared_ptr<const DecodedLeaf>& decoded = leaf.value();
  size_t size = decoded->keys.size() + decoded->records.size() * sizeof(uint32_t) + 64;
  if (bytes_ + size > kBudget) {
    leaves_.clear();
    bytes_ = 0;
  }
  bytes_ += size;
  leaves_.emplace(offset, decoded);
  return leaf;
}

// ---- CompoundIndex ----------------------------------------------------------------------

std::shared_ptr<CompoundIndex::Parse> CompoundIndex::Parse::of(std::vector<Tag> tags) {
  auto parse = std::make_shared<Parse>();
  parse->tags = std::move(tags);
  for (Tag& tag : parse->tags) tag.leaves_ = parse->leaves.get();
  return parse;
}

Result<CompoundIndex> CompoundIndex::open(std::unique_ptr<File> file) {
  return open(std::move(file), nullptr);
}

Result<CompoundIndex> CompoundIndex::open(std::unique_ptr<File> file, const Table& table) {
  return open(std::move(file), &table);
}

Result<CompoundIndex> CompoundIndex::open(std::unique_ptr<File> file, const Table* table) {
  ++counters().parses;
  Result<std::vector<Tag>> tags = read_tags(file->bytes());
  if (!tags.ok()) return tags.status();
  if (table != nullptr) assign_key_kinds(*table, &tags.value());
  CompoundIndex index;
  index.parse_ = Parse::of(std::move(tags.value()));
  index.file_ = std::move(file);
  return index;
}

Status CompoundIndex::reread(const Table& table) {
  Result<CompoundIndex> index = open(std::move(file_), table);
  if (!index.ok()) return index.status();
  *this = std::move(index.value());
  return Status::Ok();
}

Result<std::vector<Tag>> CompoundIndex::read_tags(Bytes bytes) {
  if (bytes.size() < kHeaderBytes) return Status::Corrupt("shorter than an index header");
  std::vector<Tag> tags;
  Tag directory;
  Status s = read_header(bytes, 0, "", &directory);
  if (!s.ok()) return s;
  directory.key_kind_ = KeyKind::kCharacter;
  Cursor cursor(directory);
  for (s = cursor.top(); s.ok() && !cursor.at_end(); s = cursor.next()) {
    std::string name(trim_right(as_text(cursor.key())));
    Tag tag;
    Status t = read_header(bytes, cursor.record(), name, &tag);
    if (!t.ok()) return t;
    tags.push_back(std::move(tag));
  }
  if (!s.ok()) return Status(s.code(), "tag directory: " + s.message());
  return tags;
}

Status CompoundIndex::read_header(Bytes file, uint32_t offset, std::string name, Tag* tag) {
  if (offset % kPage != 0 || offset > file.size() - kHeaderBytes) {
    return Status::Corrupt("tag " + name + " header offset out of range");
  }
  const uint8_t* h = file.data() + offset;
  tag->file_ = file;
  tag->name_ = std::move(name);
  tag->header_offset_ = offset;
  tag->root_ = load_le32(h + kHeaderRoot);
  tag->key_length_ = load_le16(h + kHeaderKeyLength);
  tag->options_ = h[kHeaderOptions];
  tag->descending_ = load_le16(h + kHeaderOrder) != 0;
  if (tag->key_length_ == 0 || tag->key_length_ > kMaxKeyLength) {
    return Status::Corrupt("tag " + tag->name_ + " key length " + std::to_string(tag->key_length_) +
                           " out of range");
  }
  tag->collation_ = text_at(h + kHeaderCollation, kHeaderCollationLength);
  if (equal_ignoring_case(trim_right(tag->collation_), "MACHINE")) tag->collation_.clear();
  size_t key_text = std::min<size_t>(load_le16(h + kHeaderKeyExpressionLength), kPage);
  size_t for_text = load_le16(h + kHeaderForLength);
  const uint8_t* pool = h + kHeaderExpressionPool;
  tag->expression_ = text_at(pool, key_text);
  if (for_text > 1 && key_text < kPage) {
    tag->for_expression_ = text_at(pool + key_text, std::min(for_text, kPage - key_text));
  }
  return Status::Ok();
}

const Tag* CompoundIndex::find_tag(std::string_view name) const {
  std::string_view wanted = trim_right(name);
  for (const Tag& tag : parse_->tags) {
    if (equal_ignoring_case(tag.name(), wanted)) return &tag;
  }
  return nullptr;
}

void CompoundIndex::assign_key_kinds(const Table& table, std::vector<Tag>* tags) {
  for (Tag& tag : *tags) {
    tag.key_kind_ = KeyKind::kCharacter;
    std::string_view expression = tag.expression_;
    // Only a bare field name gives a non-character key; any expression around it is text.
    for (const FieldInfo& field : table.fields()) {
      if (!equal_ignoring_case_and_blanks(expression, field.name)) continue;
      switch (field.type) {
        case 'N':
        case 'F':
          tag.key_kind_ = KeyKind::kNumeric;
          break;
        case 'D':
          tag.key_kind_ = KeyKind::kDate;
          break;
        case 'I':
        case 'B':
        case 'Y':
        case 'T':
          tag.key_kind_ = KeyKind::kBinary;
          break;
        default:
          break;
      }
      break;
    }
  }
}

// ---- Cursor -----------------------------------------------------------------------------

Status Cursor::load_leaf(uint32_t offset) {
  if (leaf_budget_ == 0)
    return Status::Corrupt("index leaf chain of tag " + tag_->name() + " loops");
  --leaf_budget_;
  HeldLeaf& held = recent_slot(offset);
  if (held.leaf == nullptr || held.offset != offset) {
    Result<std::shared_ptr<const DecodedLeaf>> leaf = tag_->leaves() != nullptr
                                                          ? tag_->leaves()->leaf(*tag_, offset)
                                                          : decode_node(*tag_, offset);
    if (!leaf.ok()) return leaf.status();
    held.leaf = std::move(leaf.value());
    held.offset = offset;
  }
  const bool end = end_;
  stand_on(held);
  end_ = end;
  return Status::Ok();
}

namespace {

// The node at OFFSET, DEPTH levels below the root of TAG, into *NODE: true when it lies in
// the file, an interior node's key count fits its page, and the tree is no deeper than any
// real one (deeper is a cycle). The descents run this at every level, without making a
// Result; tree_node_failure says why it failed.
inline bool tree_node_at(const Tag& tag, uint32_t offset, int depth, Node* node) {
  if (depth > Cursor::kMaxDepth || !node_at(tag.file(), offset, node)) return false;
  if (node->leaf()) return true;
  return node->count != 0 &&
         kNodeHeader + node->count * (tag.key_length() + kInteriorTrailer) <= kPage;
}

// Why tree_node_at(TAG, OFFSET, DEPTH) returned false.
[[gnu::cold]] Status tree_node_failure(const Tag& tag, uint32_t offset, int depth) {
  if (depth > Cursor::kMaxDepth) {
    return Status::Corrupt("index tree of tag " + tag.name() + " too deep");
  }
  Result<Node> node = read_node(tag.file(), offset);
  if (!node.ok()) return node.status();
  return Status::Corrupt("index interior node key count out of range");
}

}  // namespace

// Descends from the root along the first (or last) entries to a leaf.
Status Cursor::descend(uint32_t* leaf, bool rightmost) {
  uint32_t offset = tag_->root();
  for (int depth = 0;; ++depth) {
    Node node;
    if (!tree_node_at(*tag_, offset, depth, &node)) {
      return tree_node_failure(*tag_, offset, depth);
    }
    if (node.leaf()) break;
    const size_t entry = key_length_ + kInteriorTrailer;
    size_t i = rightmost ? node.count - 1u : 0u;
    offset = load_be32(node.page + kNodeHeader + i * entry + key_length_ + kInteriorChildAfterKey);
  }
  *leaf = offset;
  return Status::Ok();
}

// Once found, the first (last) leaf stays held while the cursor lives: its tag belongs to one
// reading of the file. Pages lost when the file is cut short meanwhile read as zeros, and the
// operations then refuse the table (see refused_after_cut_short).
Status Cursor::hold_edge_leaf(HeldLeaf* held, bool rightmost) {
  if (held->leaf != nullptr) return Status::Ok();
  uint32_t leaf = 0;
  Status s = descend(&leaf, rightmost);
  if (s.ok()) s = load_leaf(leaf);
  if (!s.ok()) return s;
  *held = recent_slot(leaf);
  return Status::Ok();
}

Status Cursor::first_stored() {
  leaf_budget_ = max_leaf_loads_;
  end_ = true;
  Status s = hold_edge_leaf(&first_, false);
  if (!s.ok()) return s;
  stand_on(first_);
  index_ = 0;
  if (count_ == 0) {
    index_ = -1;
    return forward();
  }
  return Status::Ok();
}

Status Cursor::last_stored() {
  leaf_budget_ = max_leaf_loads_;
  end_ = true;
  Status s = hold_edge_leaf(&last_, true);
  if (!s.ok()) return s;
  stand_on(last_);
  index_ = count_;
  return backward();
}

Status Cursor::forward() {
  if (end_) return Status::Ok();
  if (index_ + 1 < count_) {
    ++index_;
    return Status::Ok();
  }
  while (leaf_->right != kNone) {
    Status s = load_leaf(leaf_->right);
    if (!s.ok()) {
      end_ = true;
      return s;
    }
    if (count_ > 0) {
      index_ = 0;
      return Status::Ok();
    }
  }
  end_ = true;
  return Status::Ok();
}

Status Cursor::backward() {
  if (end_) return Status::Ok();
  if (index_ > 0 && index_ <= count_) {
    --index_;
    return Status::Ok();
  }
  while (leaf_->left != kNone) {
    Status s = load_leaf(leaf_->left);
    if (!s.ok()) {
      end_ = true;
      return s;
    }
    if (count_ > 0) {
      index_ = count_ - 1;
      return Status::Ok();
    }
  }
  end_ = true;
  return Status::Ok();
}

Status Cursor::lower_bound(const SoughtKey& prefix, bool strict, bool near_tried) {
  return with_wanted_key(prefix, strict,
                         [&](auto wanted) { return lower_bound_by(wanted, prefix, near_tried); });
}

template <typename Wanted>
Status Cursor::lower_bound_by(Wanted wanted, const SoughtKey& prefix, bool near_tried) {
  leaf_budget_ = max_leaf_loads_;
  int landed = 0;
  if (!near_tried && land_near_sought_by(wanted, prefix, &landed)) return Status::Ok();
  end_ = true;
  uint32_t offset = tag_->root();
  for (int depth = 0;; ++depth) {
    Node node;
    if (!tree_node_at(*tag_, offset, depth, &node)) {
      return tree_node_failure(*tag_, offset, depth);
    }
    if (node.leaf()) break;
    const size_t entry = key_length_ + kInteriorTrailer;
    // The first entry whose key is wanted; the keys of a node are in ascending order.
    const uint8_t* e = node.page + kNodeHeader;
    const size_t i = first_wanted(e, entry, node.count, wanted);
    if (i == node.count) return Status::Ok();  // every key is smaller: at the end
    offset = load_be32(e + i * entry + key_length_ + kInteriorChildAfterKey);
  }
  Status s = load_leaf(offset);
  if (!s.ok()) return s;
  end_ = false;
  int first = first_wanted_in(*leaf_, wanted, 0, count_);
  if (first < count_) {
    index_ = first;
    // The leaf loaded is now the leaf sought.
    sought_offset_ = leaf_offset_;
    sought_index_ = first;
    return Status::Ok();
  }
  // A stale interior key could leave the leaf short; then the right siblings go on.
  index_ = count_ - 1;
  do {
    s = forward();
  } while (s.ok() && !end_ && !wanted(key().data()));
  return s;
}

Status Cursor::bottom() {
  return tag_->descending() ? first_stored() : last_stored();
}

Status Cursor::next() {
  return tag_->descending() ? backward() : forward();
}

Status Cursor::previous() {
  if (end_) return Status::Ok();
  return tag_->descending() ? forward() : backward();
}

Result<SeekOutcome> Cursor::seek_in_tree(Bytes prefix) {
  if (prefix.size() > key_length_) prefix = prefix.first(key_length_);
  const SoughtKey sought(prefix);
  Status s;
  if (!tag_->descending()) {
    s = lower_bound(sought, false, true);
  } else {
    // The last stored key whose prefix is <= PREFIX: one step back from the first that is >.
    s = lower_bound(sought, true, false);
    if (s.ok()) s = end_ ? last_stored() : backward();
  }
  if (!s.ok()) {
    end_ = true;
    return s;
  }
  if (end_) return SeekOutcome::kEnd;
  return sought.compare(key().data()) == 0 ? SeekOutcome::kFound : SeekOutcome::kAfter;
}

// ---- Numeric keys -----------------------------------------------------------------------

void encode_number_key(double value, uint8_t out[8]) {
  if (value == 0.0) value = 0.0;  // -0 sorts with +0
  auto bits = std::bit_cast<uint64_t>(value);
  bits = (bits >> 63) != 0 ? ~bits : bits | (uint64_t{1} << 63);
  for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
}

double decode_number_key(Bytes key) {
  if (key.size() < 8) return 0.0;
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits = (bits << 8) | key[i];
  bits = (bits >> 63) != 0 ? bits & ~(uint64_t{1} << 63) : ~bits;
  return std::bit_cast<double>(bits);
}

double julian_day(std::string_view d) {
  if (d.size() < 8) return 0.0;
  int v[8];
  for (int i = 0; i < 8; ++i) {
    if (d[i] < '0' || d[i] > '9') return 0.0;
    v[i] = d[i] - '0';
  }
  int year = v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3];
  int month = v[4] * 10 + v[5];
  int day = v[6] * 10 + v[7];
  if (month < 1 || month > 12 || day < 1 || day > 31) return 0.0;
  // The Gregorian calendar's day count (Fliegel and Van Flandern).
  int a = (14 - month) / 12;
  int y = year + 4800 - a;
  int m = month + 12 * a - 3;
  int jdn = day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
  return static_cast<double>(jdn);
}

}  // namespace velk::engine
