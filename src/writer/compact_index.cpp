// Writer of compact compound indexes.
//
// File layout (512-byte pages, offsets are byte offsets, unused bytes zero):
//   0x000  directory header (512 bytes) and its empty expression pool (512 bytes)
//   0x400  directory tree: keys are the tag names (10 bytes, blank-padded), each key's
//          "record number" is the offset of that tag's header
//   then, per tag: tag header (512) + expression pool (512: key text NUL, FOR text NUL),
//          then the tag's leaves followed by its interior levels, bottom up.
//
// Header: u32 LE root, u32 LE free list (0), u32 LE version (0), u16 LE key length, u8 options
// (0x60 tag, 0xE0 directory), u8 signature 1, ..., u16 LE at 502 order (1 descending), u16 LE
// at 504 and 510 key expression length with its NUL, u16 LE at 506 FOR length with its NUL.
//
// Node: u16 LE attributes (1 root, 2 leaf), u16 LE key count, u32 LE left and right sibling
// (0xFFFFFFFF at the ends).
//   Leaf, from 12: u16 LE free bytes, u32 LE record mask, u8 duplicate mask, u8 trail mask,
//   u8 record bits, u8 duplicate bits, u8 trail bits, u8 entry size; the entries from 24, each
//   an LE integer: record | dup << rbits | trail << (rbits + dbits); the new key bytes of
//   each entry (key minus the prefix shared with the previous key minus the trailing filler)
//   packed from the end of the page backwards. The first entry of a leaf shares nothing.
//   Interior, from 12: entries of key + u32 BE record + u32 BE child offset, each naming the
//   last key of its child.
#include "writer/compact_index.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <numeric>

namespace velk::writer {

namespace {

constexpr std::size_t kPage = 512;
constexpr std::size_t kNodeHeader = 12;
constexpr std::size_t kLeafHeader = 24;
constexpr std::size_t kLeafSpace = kPage - kLeafHeader;      // 488
constexpr std::size_t kInteriorSpace = kPage - kNodeHeader;  // 500
constexpr std::uint32_t kNoPage = 0xFFFFFFFFu;
constexpr std::size_t kDirectoryKeyLength = 10;

using Page = std::array<char, kPage>;

void put16(char* at, std::uint32_t v) {
  at[0] = static_cast<char>(v & 0xFF);
  at[1] = static_cast<char>((v >> 8) & 0xFF);
}
void put32(char* at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
void put32be(char* at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
}

// The bit widths of one leaf's entries.
struct EntryFormat {
  int record_bits;
  int count_bits;  // duplicate and trailing counts alike
  int size;        // bytes per entry
};

// The smallest entry that holds record numbers up to MAX_RECORD and counts up to the key
// length, as real files choose per node.
EntryFormat entry_format(std::uint32_t max_record, std::size_t key_length) {
  const int count_bits = std::bit_width(key_length);
  const int record_need = std::max(1, static_cast<int>(std::bit_width(max_record)));
  int size = 1;
  while (8 * size - 2 * count_bits < record_need) ++size;
  int record_bits = 8 * size - 2 * count_bits;
  int bits = count_bits;
  if (record_bits > 32) {
    // The record mask is a u32: give the spare bits to the counts instead.
    record_bits = 32;
    bits = (8 * size - 32) / 2;
  }
  return {record_bits, bits, size};
}

// The keys one tree is built from.
struct KeyRun {
  const char* keys;
  const std::uint32_t* records;
  std::size_t count;
  std::size_t key_length;
  char filler;
  const char* key(std::size_t i) const { return keys + i * key_length; }
};

std::size_t trailing_filler(const char* key, std::size_t length, char filler) {
  std::size_t n = 0;
  while (n < length && key[length - 1 - n] == filler) ++n;
  return n;
}

std::size_t shared_prefix(const char* a, const char* b, std::size_t limit) {
  std::size_t n = 0;
  while (n < limit && a[n] == b[n]) ++n;
  return n;
}

// A node being laid out and what its parent needs of it.
struct BuiltNode {
  Page page{};
  std::size_t last;  // index in the run of the node's last key
};

// Fills one leaf with the entries of RUN from FIRST on, as many as fit; returns the next index.
std::size_t fill_leaf(const KeyRun& run, std::size_t first, BuiltNode* node) {
  const std::size_t kl = run.key_length;
  std::uint32_t max_record = 0;
  std::size_t key_bytes = 0;
  std::size_t end = first;
  // First pass: how many entries fit, given that the entry size grows with the records.
  while (end < run.count) {
    const std::size_t trail = trailing_filler(run.key(end), kl, run.filler);
    const std::size_t dup =
        end == first ? 0 : shared_prefix(run.key(end - 1), run.key(end), kl - trail);
    const std::size_t fresh = kl - dup - trail;
    const std::uint32_t record = std::max(max_record, run.records[end]);
    const EntryFormat format = entry_format(record, kl);
    const std::size_t count = end - first + 1;
    if (count * static_cast<std::size_t>(format.size) + key_bytes + fresh > kLeafSpace) break;
    max_record = record;
    key_bytes += fresh;
    ++end;
  }
  const EntryFormat format = entry_format(max_record, kl);
  char* page = node->page.data();
  const std::size_t count = end - first;
  put16(page + 2, static_cast<std::uint32_t>(count));
  put16(page + 12, static_cast<std::uint32_t>(kLeafSpace - count * format.size - key_bytes));
  put32(page + 14, format.record_bits == 32 ? 0xFFFFFFFFu : (1u << format.record_bits) - 1);
  page[18] = static_cast<char>((1u << format.count_bits) - 1);
  page[19] = static_cast<char>((1u << format.count_bits) - 1);
  page[20] = static_cast<char>(format.record_bits);
  page[21] = static_cast<char>(format.count_bits);
  page[22] = static_cast<char>(format.count_bits);
  page[23] = static_cast<char>(format.size);
  std::size_t tail = kPage;
  for (std::size_t i = first; i < end; ++i) {
    const std::size_t trail = trailing_filler(run.key(i), kl, run.filler);
    const std::size_t dup = i == first ? 0 : shared_prefix(run.key(i - 1), run.key(i), kl - trail);
    const std::size_t fresh = kl - dup - trail;
    tail -= fresh;
    std::memcpy(page + tail, run.key(i) + dup, fresh);
    const std::uint64_t entry = std::uint64_t{run.records[i]} |
                                (std::uint64_t{dup} << format.record_bits) |
                                (std::uint64_t{trail} << (format.record_bits + format.count_bits));
    char* at = page + kLeafHeader + (i - first) * format.size;
    for (int b = 0; b < format.size; ++b) at[b] = static_cast<char>((entry >> (8 * b)) & 0xFF);
  }
  node->last = end - 1;
  return end;
}

// Links the nodes of one level and marks their kind; returns nothing.
void link_level(std::vector<BuiltNode>& level, std::uint32_t first_offset, bool leaf, bool root) {
  for (std::size_t i = 0; i < level.size(); ++i) {
    char* page = level[i].page.data();
    put16(page, (root ? 1u : 0u) | (leaf ? 2u : 0u));
    put32(page + 4, i == 0 ? kNoPage : first_offset + static_cast<std::uint32_t>((i - 1) * kPage));
    put32(page + 8, i + 1 == level.size()
                        ? kNoPage
                        : first_offset + static_cast<std::uint32_t>((i + 1) * kPage));
  }
}

// The pages of a tree over RUN placed from BASE on, and the offset of its root.
struct Tree {
  std::vector<Page> pages;
  std::uint32_t root = 0;
};

Tree build_tree(const KeyRun& run, std::uint32_t base) {
  Tree tree;
  std::vector<BuiltNode> level;
  std::size_t next = 0;
  do {
    level.emplace_back();
    next = fill_leaf(run, next, &level.back());
  } while (next < run.count);
  if (run.count == 0) level.back().last = 0;
  std::uint32_t level_offset = base;
  bool leaf = true;
  const std::size_t fanout = std::max<std::size_t>(2, kInteriorSpace / (run.key_length + 8));
  for (;;) {
    const bool root = level.size() == 1;
    link_level(level, level_offset, leaf, root);
    for (auto& node : level) tree.pages.push_back(node.page);
    if (root) {
      tree.root = level_offset;
      return tree;
    }
    std::vector<BuiltNode> parents;
    const std::uint32_t parent_offset =
        level_offset + static_cast<std::uint32_t>(level.size() * kPage);
    for (std::size_t i = 0; i < level.size(); i += fanout) {
      BuiltNode parent;
      const std::size_t end = std::min(level.size(), i + fanout);
      char* page = parent.page.data();
      put16(page + 2, static_cast<std::uint32_t>(end - i));
      for (std::size_t c = i; c < end; ++c) {
        char* entry = page + kNodeHeader + (c - i) * (run.key_length + 8);
        const std::size_t last = level[c].last;
        std::memcpy(entry, run.key(last), run.key_length);
        put32be(entry + run.key_length, run.records[last]);
        put32be(entry + run.key_length + 4, level_offset + static_cast<std::uint32_t>(c * kPage));
      }
      parent.last = level[end - 1].last;
      parents.push_back(parent);
    }
    level = std::move(parents);
    level_offset = parent_offset;
    leaf = false;
  }
}

// A 1024-byte index header with its expression pool.
std::vector<char> index_header(std::uint32_t root, std::size_t key_length, bool directory,
                               const std::string& expression, const std::string& condition,
                               bool descending) {
  std::vector<char> header(2 * kPage, 0);
  put32(header.data(), root);
  put16(header.data() + 12, static_cast<std::uint32_t>(key_length));
  // Options: compact, compound (and a directory); 0x08 when a FOR clause applies.
  header[14] = static_cast<char>((directory ? 0xE0 : 0x60) | (condition.empty() ? 0 : 0x08));
  header[15] = 1;
  put16(header.data() + 502, descending ? 1 : 0);
  const auto expression_length = static_cast<std::uint32_t>(expression.size() + 1);
  put16(header.data() + 504, expression_length);
  put16(header.data() + 506, static_cast<std::uint32_t>(condition.size() + 1));
  put16(header.data() + 510, expression_length);
  // The pool: the key text and its NUL, then the FOR text and its NUL.
  std::memcpy(header.data() + kPage, expression.data(), expression.size());
  std::memcpy(header.data() + kPage + expression_length, condition.data(), condition.size());
  return header;
}

std::size_t tree_pages(const KeyRun& run) {
  return build_tree(run, 0).pages.size();
}

}  // namespace

std::vector<char> build_compound_index(const std::vector<SortedTag>& tags) {
  std::vector<const SortedTag*> order;
  order.reserve(tags.size());
  for (const auto& tag : tags) order.push_back(&tag);
  std::sort(order.begin(), order.end(),
            [](const SortedTag* a, const SortedTag* b) { return a->name < b->name; });

  // Directory keys: the names blank-padded; its records are the tag header offsets, which
  // depend on how many pages the directory itself takes, so settle that first.
  std::vector<char> names(order.size() * kDirectoryKeyLength, ' ');
  for (std::size_t i = 0; i < order.size(); ++i) {
    std::memcpy(names.data() + i * kDirectoryKeyLength, order[i]->name.data(),
                std::min(order[i]->name.size(), kDirectoryKeyLength));
  }
  std::vector<std::size_t> tag_pages;
  tag_pages.reserve(order.size());
  for (const SortedTag* tag : order) {
    tag_pages.push_back(2 + tree_pages({tag->keys.data(), tag->records.data(), tag->records.size(),
                                        tag->key_length, tag->filler}));
  }
  std::vector<std::uint32_t> offsets(order.size());
  std::size_t directory_pages = 1;
  for (;;) {
    std::size_t at = 2 + directory_pages;
    for (std::size_t i = 0; i < order.size(); ++i) {
      offsets[i] = static_cast<std::uint32_t>(at * kPage);
      at += tag_pages[i];
    }
    const std::size_t needed =
        tree_pages({names.data(), offsets.data(), order.size(), kDirectoryKeyLength, ' '});
    if (needed <= directory_pages) break;
    directory_pages = needed;
  }

  std::vector<char> file;
  const Tree directory =
      build_tree({names.data(), offsets.data(), order.size(), kDirectoryKeyLength, ' '}, 2 * kPage);
  const std::vector<char> head =
      index_header(directory.root, kDirectoryKeyLength, true, "", "", false);
  file.insert(file.end(), head.begin(), head.end());
  for (const Page& page : directory.pages) file.insert(file.end(), page.begin(), page.end());
  file.resize(offsets.empty() ? file.size() : offsets[0], 0);
  for (std::size_t i = 0; i < order.size(); ++i) {
    const SortedTag& tag = *order[i];
    const Tree tree = build_tree(
        {tag.keys.data(), tag.records.data(), tag.records.size(), tag.key_length, tag.filler},
        offsets[i] + static_cast<std::uint32_t>(2 * kPage));
    const std::vector<char> header = index_header(tree.root, tag.key_length, false, tag.expression,
                                                  tag.for_expression, tag.descending);
    file.insert(file.end(), header.begin(), header.end());
    for (const Page& page : tree.pages) file.insert(file.end(), page.begin(), page.end());
  }
  return file;
}

}  // namespace velk::writer
