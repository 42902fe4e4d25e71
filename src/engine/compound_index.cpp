#include "engine/compound_index.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "engine/counters.h"
#include "engine/table.h"
#include "engine/text.h"

namespace velk::engine {

namespace {

constexpr uint32_t kPage = 512;
constexpr uint32_t kHeaderBytes = 1024;
constexpr uint32_t kNone = 0xFFFFFFFF;
constexpr uint16_t kMaxKeyLength = 240;
constexpr size_t kLeafEntries = 24;  // offset of a leaf's first entry
constexpr size_t kNodeHeader = 12;

// One node, checked to lie inside the file on a page boundary.
struct Node {
  const uint8_t* page = nullptr;
  uint16_t attributes = 0;
  uint16_t count = 0;
  uint32_t left = kNone;
  uint32_t right = kNone;
  bool leaf() const { return (attributes & 0x02) != 0; }
};

Result<Node> read_node(Bytes file, uint32_t offset) {
  if (offset % kPage != 0 || offset < kHeaderBytes || file.size() < kPage ||
      offset > file.size() - kPage) {
    return Status::Corrupt("index node offset " + std::to_string(offset) + " out of range");
  }
  Node node;
  node.page = file.data() + offset;
  node.attributes = load_le16(node.page);
  node.count = load_le16(node.page + 2);
  node.left = load_le32(node.page + 4);
  node.right = load_le32(node.page + 8);
  return node;
}

uint64_t shifted(uint64_t v, unsigned bits) {
  return bits >= 64 ? 0 : v >> bits;
}

int compare_prefix(const uint8_t* key, Bytes prefix) {
  return prefix.empty() ? 0 : std::memcmp(key, prefix.data(), prefix.size());
}

std::string text_at(const uint8_t* p, size_t max) {
  size_t n = 0;
  while (n < max && p[n] != 0) ++n;
  return {reinterpret_cast<const char*>(p), n};
}

}  // namespace

// ---- CompoundIndex ----------------------------------------------------------------------

Result<CompoundIndex> CompoundIndex::open(std::unique_ptr<File> file) {
  Bytes bytes = file->bytes();
  if (bytes.size() < kHeaderBytes) return Status::Corrupt("shorter than an index header");
  CompoundIndex index;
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
    index.tags_.push_back(std::move(tag));
  }
  if (!s.ok()) return Status(s.code(), "tag directory: " + s.message());
  index.file_ = std::move(file);
  return index;
}

Status CompoundIndex::read_header(Bytes file, uint32_t offset, std::string name, Tag* tag) {
  if (offset % kPage != 0 || offset > file.size() - kHeaderBytes) {
    return Status::Corrupt("tag " + name + " header offset out of range");
  }
  const uint8_t* h = file.data() + offset;
  tag->file_ = file;
  tag->name_ = std::move(name);
  tag->header_offset_ = offset;
  tag->root_ = load_le32(h);
  tag->key_length_ = load_le16(h + 12);
  tag->options_ = h[14];
  tag->descending_ = load_le16(h + 502) != 0;
  if (tag->key_length_ == 0 || tag->key_length_ > kMaxKeyLength) {
    return Status::Corrupt("tag " + tag->name_ + " key length " + std::to_string(tag->key_length_) +
                           " out of range");
  }
  tag->collation_ = text_at(h + 494, 8);
  if (equal_ignoring_case(trim_right(tag->collation_), "MACHINE")) tag->collation_.clear();
  size_t key_text = std::min<size_t>(load_le16(h + 510), kPage);
  size_t for_text = load_le16(h + 506);
  const uint8_t* pool = h + kPage;
  tag->expression_ = text_at(pool, key_text);
  if (for_text > 1 && key_text < kPage) {
    tag->for_expression_ = text_at(pool + key_text, std::min(for_text, kPage - key_text));
  }
  return Status::Ok();
}

const Tag* CompoundIndex::find_tag(std::string_view name) const {
  std::string_view wanted = trim_right(name);
  for (const Tag& tag : tags_) {
    if (equal_ignoring_case(tag.name(), wanted)) return &tag;
  }
  return nullptr;
}

void CompoundIndex::assign_key_kinds(const Table& table) {
  for (Tag& tag : tags_) {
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
  ++counters().leaves_decoded;
  if (leaf_budget_ == 0) {
    return Status::Corrupt("index leaf chain of tag " + tag_->name() + " loops");
  }
  --leaf_budget_;
  Result<Node> node = read_node(tag_->file(), offset);
  if (!node.ok()) return node.status();
  if (!node->leaf()) return Status::Corrupt("index sibling of a leaf is not a leaf");
  const uint8_t* page = node->page;
  LeafLayout& l = layout_;
  l.page = page;
  l.record_mask = load_le32(page + 14);
  l.dup_mask = page[18];
  l.trail_mask = page[19];
  l.record_bits = page[20];
  l.dup_bits = page[21];
  l.size = page[23];
  l.key_bytes = kPage;
  l.decoded = 0;
  size_t count = node->count;
  if (count > 0) {
    if (l.size == 0 || l.size > 8 || l.record_bits + l.dup_bits + page[22] > 8 * l.size) {
      return Status::Corrupt("index leaf with a bad entry layout");
    }
    l.entries_end = kLeafEntries + count * l.size;
    if (l.entries_end > kPage) return Status::Corrupt("index leaf key count beyond its node");
  }
  keys_.resize(count * tag_->key_length());
  records_.resize(count);
  leaf_ = offset;
  left_ = node->left;
  right_ = node->right;
  count_ = node->count;
  return Status::Ok();
}

// Rebuilds the keys of the current leaf up to entry INDEX: key = the first `dup` bytes of the
// previous key, the new bytes (taken from the end of the page backwards), `trail` fillers.
Status Cursor::decode_through(int index) {
  LeafLayout& l = layout_;
  const size_t key_length = tag_->key_length();
  for (; l.decoded <= index && l.decoded < count_; ++l.decoded) {
    const auto i = static_cast<size_t>(l.decoded);
    const uint8_t* entry = l.page + kLeafEntries + i * l.size;
    uint64_t v = 0;
    for (unsigned b = 0; b < l.size; ++b) v |= static_cast<uint64_t>(entry[b]) << (8 * b);
    records_[i] = static_cast<uint32_t>(v & l.record_mask);
    size_t dup = shifted(v, l.record_bits) & l.dup_mask;
    size_t trail = shifted(v, l.record_bits + l.dup_bits) & l.trail_mask;
    if (dup + trail > key_length || (i == 0 && dup != 0)) {
      return Status::Corrupt("index leaf entry with bad compression counts");
    }
    size_t fresh = key_length - dup - trail;
    if (l.key_bytes < l.entries_end + fresh) {
      return Status::Corrupt("index leaf keys overlap its entries");
    }
    l.key_bytes -= fresh;
    uint8_t* key = keys_.data() + i * key_length;
    if (dup > 0) std::memcpy(key, key - key_length, dup);
    std::memcpy(key + dup, l.page + l.key_bytes, fresh);
    std::memset(key + dup + fresh, tag_->filler(), trail);
  }
  return Status::Ok();
}

// Makes entry INDEX of the current leaf current, decoding the keys up to it.
Status Cursor::land(int index) {
  index_ = index;
  Status s = decode_through(index);
  if (!s.ok()) end_ = true;
  return s;
}

// Descends from the root along the first (or last) entries to a leaf.
Status Cursor::descend(uint32_t* leaf, bool rightmost) {
  uint32_t offset = tag_->root();
  for (int depth = 0;; ++depth) {
    if (depth > kMaxDepth)
      return Status::Corrupt("index tree of tag " + tag_->name() + " too deep");
    Result<Node> node = read_node(tag_->file(), offset);
    if (!node.ok()) return node.status();
    if (node->leaf()) break;
    size_t entry = tag_->key_length() + 8u;
    if (node->count == 0 || kNodeHeader + node->count * entry > kPage) {
      return Status::Corrupt("index interior node key count out of range");
    }
    size_t i = rightmost ? node->count - 1u : 0u;
    offset = load_be32(node->page + kNodeHeader + i * entry + tag_->key_length() + 4);
  }
  *leaf = offset;
  return Status::Ok();
}

Status Cursor::first_stored() {
  leaf_budget_ = static_cast<uint32_t>(tag_->file().size() / kPage) + 1;
  end_ = true;
  uint32_t leaf = 0;
  Status s = descend(&leaf, false);
  if (s.ok()) s = load_leaf(leaf);
  if (!s.ok()) return s;
  end_ = false;
  if (count_ == 0) {
    index_ = -1;
    return forward();
  }
  return land(0);
}

Status Cursor::last_stored() {
  leaf_budget_ = static_cast<uint32_t>(tag_->file().size() / kPage) + 1;
  end_ = true;
  uint32_t leaf = 0;
  Status s = descend(&leaf, true);
  if (s.ok()) s = load_leaf(leaf);
  if (!s.ok()) return s;
  end_ = false;
  index_ = count_;
  return backward();
}

Status Cursor::forward() {
  if (end_) return Status::Ok();
  if (index_ + 1 < count_) return land(index_ + 1);
  while (right_ != kNone) {
    Status s = load_leaf(right_);
    if (!s.ok()) {
      end_ = true;
      return s;
    }
    if (count_ > 0) return land(0);
  }
  end_ = true;
  return Status::Ok();
}

Status Cursor::backward() {
  if (end_) return Status::Ok();
  if (index_ > 0 && index_ <= count_) return land(index_ - 1);
  while (left_ != kNone) {
    Status s = load_leaf(left_);
    if (!s.ok()) {
      end_ = true;
      return s;
    }
    if (count_ > 0) return land(count_ - 1);
  }
  end_ = true;
  return Status::Ok();
}

Status Cursor::lower_bound(Bytes prefix, bool strict) {
  leaf_budget_ = static_cast<uint32_t>(tag_->file().size() / kPage) + 1;
  end_ = true;
  auto wanted = [&](const uint8_t* key) {
    int c = compare_prefix(key, prefix);
    return strict ? c > 0 : c >= 0;
  };
  uint32_t offset = tag_->root();
  for (int depth = 0;; ++depth) {
    if (depth > kMaxDepth)
      return Status::Corrupt("index tree of tag " + tag_->name() + " too deep");
    Result<Node> node = read_node(tag_->file(), offset);
    if (!node.ok()) return node.status();
    if (node->leaf()) break;
    size_t entry = tag_->key_length() + 8u;
    if (node->count == 0 || kNodeHeader + node->count * entry > kPage) {
      return Status::Corrupt("index interior node key count out of range");
    }
    const uint8_t* e = node->page + kNodeHeader;
    size_t i = 0;
    while (i < node->count && !wanted(e + i * entry)) ++i;
    if (i == node->count) return Status::Ok();  // every key is smaller: at the end
    offset = load_be32(e + i * entry + tag_->key_length() + 4);
  }
  Status s = load_leaf(offset);
  if (!s.ok()) return s;
  end_ = false;
  index_ = -1;
  // A stale interior key could leave the leaf short; then the right siblings go on.
  do {
    s = forward();
  } while (s.ok() && !end_ && !wanted(key().data()));
  return s;
}

Status Cursor::top() {
  return tag_->descending() ? last_stored() : first_stored();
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

Result<SeekOutcome> Cursor::seek(Bytes prefix) {
  if (prefix.size() > tag_->key_length()) prefix = prefix.first(tag_->key_length());
  Status s;
  if (!tag_->descending()) {
    s = lower_bound(prefix, false);
  } else {
    // The last stored key whose prefix is <= PREFIX: one step back from the first that is >.
    s = lower_bound(prefix, true);
    if (s.ok()) s = end_ ? last_stored() : backward();
  }
  if (!s.ok()) {
    end_ = true;
    return s;
  }
  if (end_) return SeekOutcome::kEnd;
  return compare_prefix(key().data(), prefix) == 0 ? SeekOutcome::kFound : SeekOutcome::kAfter;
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
