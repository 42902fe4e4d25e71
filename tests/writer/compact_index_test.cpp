// The compound index as real files have it: every level's sibling chain complete, leaves
// compressed with the full trailing run and the shared prefix (none on a leaf's first entry),
// the free-space field exact, interior entries naming their child's last key, and a tag
// directory that grows into a tree of its own when a table has many tags.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "catalogue_fixture.h"
#include "engine/table_files.h"
#include "writer/table_writer.h"

namespace velk::writer {
namespace {

using Bytes = std::vector<unsigned char>;

std::uint32_t le(const Bytes& b, std::size_t at, int n) {
  std::uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | b.at(at + static_cast<std::size_t>(i));
  return v;
}
std::uint32_t be32(const Bytes& b, std::size_t at) {
  return (std::uint32_t{b.at(at)} << 24) | (b.at(at + 1) << 16) | (b.at(at + 2) << 8) |
         b.at(at + 3);
}

struct Entry {
  std::string key;
  std::uint32_t record;
  bool operator==(const Entry&) const = default;
};

// The entries of the leaf at NODE, checking that they are compressed as real files are: the
// whole trailing run of filler, the whole prefix shared with the previous key (none on the
// first entry), the free-space field exact.
std::vector<Entry> decode_leaf(const Bytes& file, std::uint32_t node, std::size_t kl, char filler) {
  std::vector<Entry> entries;
  const std::uint32_t count = le(file, node + 2, 2);
  const std::uint32_t record_mask = le(file, node + 14, 4);
  const int rbits = file[node + 20];
  const int dbits = file[node + 21];
  const int tbits = file[node + 22];
  const int size = file[node + 23];
  EXPECT_EQ(rbits + dbits + tbits, 8 * size);
  EXPECT_EQ(record_mask, rbits == 32 ? 0xFFFFFFFFu : (1u << rbits) - 1);
  EXPECT_EQ(file[node + 18], (1u << dbits) - 1);
  std::size_t tail = node + 512;
  std::size_t fresh_bytes = 0;
  std::string previous;
  for (std::uint32_t e = 0; e < count; ++e) {
    std::uint64_t v = 0;
    for (int b = size - 1; b >= 0; --b) v = (v << 8) | file[node + 24 + e * size + b];
    const std::uint32_t record = static_cast<std::uint32_t>(v & record_mask);
    const std::size_t dup = (v >> rbits) & ((1u << dbits) - 1);
    const std::size_t trail = (v >> (rbits + dbits)) & ((1u << tbits) - 1);
    const std::size_t fresh = kl - dup - trail;
    tail -= fresh;
    fresh_bytes += fresh;
    const std::string key = previous.substr(0, dup) +
                            std::string(file.begin() + static_cast<std::ptrdiff_t>(tail),
                                        file.begin() + static_cast<std::ptrdiff_t>(tail + fresh)) +
                            std::string(trail, filler);
    std::size_t run = 0;
    while (run < kl && key[kl - 1 - run] == filler) ++run;
    EXPECT_EQ(trail, run);
    std::size_t shared = 0;
    if (e > 0) {
      while (shared < kl - trail && key[shared] == previous[shared]) ++shared;
    }
    EXPECT_EQ(dup, shared);
    entries.push_back({key, record});
    previous = key;
  }
  EXPECT_EQ(le(file, node + 12, 2), 488 - count * size - fresh_bytes) << "free space of " << node;
  EXPECT_GE(tail, node + 24 + count * size);
  return entries;
}

// The last entry of the subtree at NODE.
Entry last_entry(const Bytes& file, std::uint32_t node, std::size_t kl, char filler) {
  while ((le(file, node, 2) & 2) == 0) {
    node = be32(file, node + 12 + (le(file, node + 2, 2) - 1) * (kl + 8) + kl + 4);
  }
  return decode_leaf(file, node, kl, filler).back();
}

// Checks one tree's structure level by level and returns its entries in stored order.
std::vector<Entry> check_tree(const Bytes& file, std::uint32_t root, std::size_t kl, char filler) {
  std::vector<std::uint32_t> level = {root};
  for (bool top = true;; top = false) {
    const bool leaf = (le(file, level[0], 2) & 2) != 0;
    std::vector<std::uint32_t> children;
    std::vector<Entry> entries;
    for (std::size_t i = 0; i < level.size(); ++i) {
      const std::uint32_t node = level[i];
      EXPECT_EQ(node % 512, 0u);
      EXPECT_EQ(le(file, node, 2), (top ? 1u : 0u) | (leaf ? 2u : 0u)) << "attributes at " << node;
      EXPECT_EQ(le(file, node + 4, 4), i == 0 ? 0xFFFFFFFFu : level[i - 1]) << "left of " << node;
      EXPECT_EQ(le(file, node + 8, 4), i + 1 == level.size() ? 0xFFFFFFFFu : level[i + 1]);
      if (leaf) {
        const auto found = decode_leaf(file, node, kl, filler);
        entries.insert(entries.end(), found.begin(), found.end());
        continue;
      }
      const std::uint32_t count = le(file, node + 2, 2);
      EXPECT_LE(count * (kl + 8), 500u);
      for (std::uint32_t e = 0; e < count; ++e) {
        const std::size_t at = node + 12 + e * (kl + 8);
        const std::uint32_t child = be32(file, at + kl + 4);
        children.push_back(child);
        const Entry named{std::string(file.begin() + static_cast<std::ptrdiff_t>(at),
                                      file.begin() + static_cast<std::ptrdiff_t>(at + kl)),
                          be32(file, at + kl)};
        EXPECT_EQ(named, last_entry(file, child, kl, filler)) << "interior entry at " << at;
      }
    }
    if (leaf) return entries;
    level = children;
  }
}

TEST(CompactIndex, TreesAreShapedAsRealFilesAre) {
  struct Case {
    int width;
    std::size_t records;
  };
  // Short keys fill wide leaves; 240-byte keys give two entries per interior node and deep
  // trees; record numbers past 65,535 widen the entries.
  for (const Case& c :
       {Case{6, 1}, Case{6, 5000}, Case{40, 3000}, Case{240, 400}, Case{3, 70000}}) {
    SCOPED_TRACE("width " + std::to_string(c.width) + ", " + std::to_string(c.records) +
                 " records");
    TableWriter writer;
    ASSERT_TRUE(
        TableWriter::Make(
            {"SHAPE", {{"K", 'C', c.width}, {"N", 'N', 8, 1}}, {{"K", "K"}, {"N", "N"}}}, &writer)
            .ok());
    for (std::size_t r = 0; r < c.records; ++r) {
      std::string key = std::to_string((r * 7919) % (c.records / 3 + 1));
      key.resize(std::min<std::size_t>(key.size(), static_cast<std::size_t>(c.width)));
      ASSERT_TRUE(writer.Add({key, std::to_string(static_cast<int>(r % 13) - 6)}).ok());
    }
    testing::TempDir dir;
    ASSERT_TRUE(writer.Write(dir.path()).ok());
    std::ifstream in(dir.path() / "SHAPE.CDX", std::ios::binary);
    const Bytes file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_EQ(file.size() % 512, 0u);
    auto files = engine::open_table_files(dir.path() / "SHAPE.DBF", {});
    ASSERT_TRUE(files.ok());
    for (const auto& tag : files->index->tags()) {
      SCOPED_TRACE("tag " + tag.name());
      const std::vector<Entry> entries =
          check_tree(file, tag.root(), tag.key_length(), static_cast<char>(tag.filler()));
      ASSERT_EQ(entries.size(), c.records);
      for (std::size_t i = 1; i < entries.size(); ++i) {
        ASSERT_TRUE(
            entries[i - 1].key < entries[i].key ||
            (entries[i - 1].key == entries[i].key && entries[i - 1].record < entries[i].record))
            << "entry " << i;
      }
    }
  }
}

TEST(CompactIndex, ManyTagsGrowTheDirectoryIntoATree) {
  TableDef def{"MANY", {{"A", 'C', 4}}, {}};
  for (int i = 0; i < 120; ++i)
    def.tags.push_back({"TAG" + std::to_string(i), i % 2 ? "A" : "UPPER(A)"});
  TableWriter writer;
  ASSERT_TRUE(TableWriter::Make(def, &writer).ok());
  ASSERT_TRUE(writer.Add({"b"}).ok());
  ASSERT_TRUE(writer.Add({"a"}).ok());
  testing::TempDir dir;
  ASSERT_TRUE(writer.Write(dir.path()).ok());
  std::ifstream in(dir.path() / "MANY.CDX", std::ios::binary);
  const Bytes file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const auto names = check_tree(file, le(file, 0, 4), 10, ' ');
  ASSERT_EQ(names.size(), 120u);
  EXPECT_EQ((le(file, le(file, 0, 4), 2) & 2), 0u) << "the directory root is interior";
  auto files = engine::open_table_files(dir.path() / "MANY.DBF", {});
  ASSERT_TRUE(files.ok()) << files.status().message();
  ASSERT_EQ(files->index->tags().size(), 120u);
  for (const auto& name : names) {
    const engine::Tag* tag = files->index->find_tag(name.key);
    ASSERT_NE(tag, nullptr) << name.key;
    engine::Cursor cursor(*tag);
    ASSERT_TRUE(cursor.top().ok());
    EXPECT_EQ(cursor.record(), 2u);  // "a" sorts first under both expressions
  }
}

}  // namespace
}  // namespace velk::writer
