// What the engine keeps between opens: the mapping of an unchanged file, the decoded leaves,
// and the leaf a seek starts from. None of it may change an answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "catalogue_fixture.h"
#include "engine/compound_index.h"
#include "engine/counters.h"
#include "engine/table_files.h"
#include "engine/text.h"
#include "reference_files.h"

namespace velk::engine {
namespace {

class Caches : public ::testing::Test {
 protected:
  Caches() : cwd_(dir_.path()) {
    testing::copy_table_files(testing::fixture_dir("engine-made"), "small", dir_.path());
    testing::copy_table_files(testing::deep_table_dir(), "deep", dir_.path());
  }

  // Rewrites PATH in place through EDIT (same size, same inode) with a later modification time.
  template <typename Edit>
  static void rewrite(const std::filesystem::path& path, Edit edit) {
    std::string data;
    {
      std::ifstream in(path, std::ios::binary);
      data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    edit(data);
    auto written = std::filesystem::last_write_time(path);
    {
      std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
      out.write(data.data(), static_cast<std::streamsize>(data.size()));
    }
    std::filesystem::last_write_time(path, written + std::chrono::seconds(1));
  }

  testing::TempDir dir_;
  testing::ScopedCwd cwd_;
};

TEST_F(Caches, EveryOpenParsesItsFilesAndAChangedFileIsReadAnew) {
  const uint64_t before = counters().parses;
  {
    auto first = open_table_files("small.dbf", {});
    ASSERT_TRUE(first.ok()) << first.status().message();
    EXPECT_GE(first->table.find_field("code"), 0);
  }
  {
    auto again = open_table_files("small.dbf", {});
    ASSERT_TRUE(again.ok());
    EXPECT_GE(again->table.find_field("CODE "), 0);
  }
  // The table and its index at each open: a parse is kept only with a table kept closed
  // (taken up again by the next open of its name), never between two opens of the engine.
  EXPECT_EQ(counters().parses - before, 4u);

  // The first field renamed in place: the new name is found, the old one no longer.
  rewrite(dir_.path() / "small.dbf", [](std::string& data) { data[32] = 'K'; });
  auto changed = open_table_files("small.dbf", {});
  ASSERT_TRUE(changed.ok());
  EXPECT_EQ(changed->table.find_field("CODE"), -1);
  EXPECT_EQ(changed->table.find_field("kode"), 0);
  // The changed table and its unchanged index again.
  EXPECT_EQ(counters().parses - before, 6u);
}

// Seeks one after another on one cursor (which starts each from the leaf of the one before)
// land where a seek on a fresh cursor lands: keys in order, out of order, repeated, between
// keys, before the first and past the last, on a tree of several levels.
TEST_F(Caches, SeeksInAnyOrderLandWhereAFreshSeekLands) {
  auto files = open_table_files("deep.dbf", {});
  ASSERT_TRUE(files.ok()) << files.status().message();
  for (const char* name : {"CODE", "NAME", "GRPCODE", "DNAME"}) {
    const Tag* tag = files->index->find_tag(name);
    ASSERT_NE(tag, nullptr) << name;
    std::vector<std::string> keys;
    Cursor walk(*tag);
    for (Status s = walk.top(); s.ok() && !walk.at_end(); s = walk.next()) {
      keys.emplace_back(as_text(walk.key()));
    }
    ASSERT_FALSE(keys.empty());
    std::mt19937 random(7);
    std::vector<std::string> searches;
    for (size_t i = 0; i < keys.size(); i += 97) searches.push_back(keys[i]);  // in order
    for (int i = 0; i < 400; ++i) {
      std::string key = keys[random() % keys.size()];
      switch (random() % 4) {
        case 0:  // a prefix of a key
          key.resize(1 + random() % key.size());
          break;
        case 1:  // between keys
          key.back() = static_cast<char>(key.back() + 1);
          break;
        case 2:  // the same key twice
          searches.push_back(key);
          break;
        default:
          break;
      }
      searches.push_back(key);
    }
    searches.push_back("");
    searches.push_back(std::string(tag->key_length(), '\xff'));
    searches.push_back(keys.front());
    // Every key one after another, forwards and backwards: each leaf boundary is crossed from
    // both sides, and runs of equal keys are sought from their first entry and from past it.
    searches.insert(searches.end(), keys.begin(), keys.end());
    searches.insert(searches.end(), keys.rbegin(), keys.rend());

    Cursor sought(*tag);
    for (const std::string& search : searches) {
      Bytes prefix{reinterpret_cast<const uint8_t*>(search.data()), search.size()};
      Cursor fresh(*tag);
      Result<SeekOutcome> expected = fresh.seek(prefix);
      Result<SeekOutcome> got = sought.seek(prefix);
      ASSERT_TRUE(expected.ok() && got.ok()) << name;
      ASSERT_EQ(*got, *expected) << name << " " << search;
      ASSERT_EQ(sought.at_end(), fresh.at_end()) << name << " " << search;
      if (!fresh.at_end()) {
        ASSERT_EQ(sought.record(), fresh.record()) << name << " " << search;
        // The walk goes on from there alike.
        ASSERT_TRUE(sought.next().ok() && fresh.next().ok());
        ASSERT_EQ(sought.at_end(), fresh.at_end());
        if (!fresh.at_end()) {
          ASSERT_EQ(sought.record(), fresh.record());
        }
      }
    }
    // A top after all that seeking walks the whole tag again, and again.
    for (int pass = 0; pass < 3; ++pass) {
      size_t walked = 0;
      Status s = sought.top();
      for (; s.ok() && !sought.at_end(); s = sought.next()) {
        ASSERT_LT(walked, keys.size()) << name;
        ASSERT_EQ(as_text(sought.key()), keys[walked]) << name;
        ++walked;
      }
      ASSERT_TRUE(s.ok()) << name << " " << s.message();
      EXPECT_EQ(walked, keys.size()) << name;
    }
  }
}

// A cursor that seeks again and again (starting from the leaf of its last seek where that leaf
// holds the answer) lands where a fresh cursor's descent of the tree does: on the first of
// equal keys, across leaves, for every key of a tag of several leaves with runs of equal keys
// and for keys it does not hold (between keys, before the first, past the last), sought in
// any order; both walk on from there alike. Ascending and descending tags, character and
// numeric keys, short and long ones.
TEST(RepeatedSeeks, LandWhereTheTreeLands) {
  testing::CatalogueFixture cat;
  testing::TableLayout layout;
  layout.columns = {{"CODE", 'C', 4}, {"NUM", 'N', 6}, {"NAME", 'C', 12}};
  layout.tags = {{"CODE", "CODE"}, {"NUM", "NUM"}, {"DCODE", "CODE", true}, {"NAME", "NAME"}};
  std::vector<testing::Row> rows;
  std::mt19937 random(5);
  for (int i = 0; i < 2400; ++i) {
    const int n = static_cast<int>(random() % 800) * 2;  // even codes, most of them repeated
    char code[8];
    std::snprintf(code, sizeof code, "%04d", n);
    rows.push_back({{code, std::to_string(n), std::string("Name ") + code}});
  }
  cat.table("CODES", layout, rows);
  cat.build();
  testing::ScopedCwd cwd(cat.dir());
  auto files = open_table_files("CODES.DBF", {});
  ASSERT_TRUE(files.ok()) << files.status().message();
  const CompoundIndex& index = *files->index;
  for (const char* name : {"CODE", "NUM", "DCODE", "NAME"}) {
    const Tag& tag = *index.find_tag(name);
    std::vector<std::string> searches;
    Cursor walk(tag);
    for (Status s = walk.top(); s.ok() && !walk.at_end(); s = walk.next()) {
      searches.emplace_back(as_text(walk.key()));
    }
    ASSERT_GT(searches.size(), 2000u);
    const std::string first = searches.front(), last = searches.back();
    for (int i = 0; i < 1600; ++i) {
      std::string key = searches[random() % 2400];
      if (i % 4 == 0) key.back() = static_cast<char>(key.back() + 1);  // between keys
      searches.push_back(key);
    }
    searches.push_back(std::string(first.size(), '\0'));
    searches.push_back(std::string(last.size(), '\xff'));
    std::shuffle(searches.begin(), searches.end(), random);
    Cursor sought(tag);
    for (const std::string& search : searches) {
      const Bytes prefix{reinterpret_cast<const uint8_t*>(search.data()), search.size()};
      Cursor fresh(tag);
      Result<SeekOutcome> expected = fresh.seek_in_tree(prefix);
      Result<SeekOutcome> got = sought.seek(prefix);
      ASSERT_TRUE(expected.ok() && got.ok()) << name;
      ASSERT_EQ(*got, *expected) << name;
      ASSERT_EQ(sought.at_end(), fresh.at_end()) << name;
      if (fresh.at_end()) continue;
      ASSERT_EQ(sought.record(), fresh.record()) << name;
      ASSERT_TRUE(sought.next().ok() && fresh.next().ok());
      ASSERT_EQ(sought.at_end(), fresh.at_end()) << name;
      if (!fresh.at_end()) {
        ASSERT_EQ(sought.record(), fresh.record()) << name;
      }
    }
  }
}

// The seeks compare a short prefix as one number (SoughtKey, WantedKey) and search by masks
// (first_wanted): each agrees with the byte-by-byte comparison and a linear scan, for
// prefixes of every length around eight bytes, bytes at both ends of the range and runs of
// equal keys.
TEST(SeekComparisons, AgreeWithTheBytewiseComparisonAndALinearScan) {
  const uint8_t alphabet[] = {0x00, ' ', 'A', 'B', 0x7f, 0x80, 0xff};
  std::mt19937 random(11);
  auto sign = [](int c) { return (c > 0) - (c < 0); };
  for (int round = 0; round < 4000; ++round) {
    // Sixteen bytes, so that the eight-byte load of either stays inside them.
    uint8_t key[16] = {}, text[16] = {};
    for (uint8_t& b : key) b = alphabet[random() % std::size(alphabet)];
    for (uint8_t& b : text) b = alphabet[random() % std::size(alphabet)];
    const size_t length = random() % 11;
    const size_t same = random() % (length + 1);  // share a first part, often all of it
    std::copy(key, key + same, text);
    const Bytes prefix{text, length};
    const SoughtKey sought(prefix);
    const int expected = sign(compare_prefix(key, prefix));
    ASSERT_EQ(sign(sought.compare(key)), expected) << length << " " << same;
    const bool at_least = expected >= 0, past = expected > 0;
    if (sought.is_short()) {
      ASSERT_EQ((WantedKey<true, false>{&sought}(key)), at_least);
      ASSERT_EQ((WantedKey<true, true>{&sought}(key)), past);
    }
    ASSERT_EQ((WantedKey<false, false>{&sought}(key)), at_least);
    ASSERT_EQ((WantedKey<false, true>{&sought}(key)), past);
  }
  for (size_t n = 0; n < 40; ++n) {
    for (size_t from = 0; from <= n; ++from) {
      // N entries of three bytes, the wanted ones from FROM on.
      std::vector<uint8_t> entries(3 * n);
      for (size_t i = from; i < n; ++i) entries[3 * i] = 1;
      const size_t found =
          first_wanted(entries.data(), 3, n, [](const uint8_t* entry) { return *entry == 1; });
      ASSERT_EQ(found, from) << n;
    }
  }
}

// A damaged index whose two tags of different key lengths share a leaf: each tag reads the
// shared leaf at its own key length, never through the other's decoding.
TEST_F(Caches, TagsSharingALeafEachReadItAtTheirOwnKeyLength) {
  std::string shorter = "CODE", longer = "NAME";
  uint32_t short_header = 0, long_header = 0, leaf = 0;
  {
    auto files = open_table_files("deep.dbf", {});
    ASSERT_TRUE(files.ok());
    const Tag* a = files->index->find_tag(shorter);
    const Tag* b = files->index->find_tag(longer);
    ASSERT_NE(a->key_length(), b->key_length());
    if (a->key_length() > b->key_length()) {
      std::swap(a, b);
      std::swap(shorter, longer);
    }
    short_header = a->header_offset();
    long_header = b->header_offset();
    // The first leaf of the shorter tag: down the first entries from its root.
    Bytes file = a->file();
    leaf = a->root();
    while ((load_le16(&file[leaf]) & 0x02) == 0) {
      leaf = load_be32(&file[leaf + 12 + a->key_length() + 4]);
    }
  }
  rewrite(dir_.path() / "deep.cdx", [&](std::string& data) {
    for (uint32_t header : {short_header, long_header}) {
      for (int i = 0; i < 4; ++i) data[header + i] = static_cast<char>(leaf >> (8 * i));
    }
  });
  auto files = open_table_files("deep.dbf", {});
  ASSERT_TRUE(files.ok()) << files.status().message();
  // The shorter tag reads its leaves; the longer one reads the same pages at its own length,
  // which they do not hold: a failure or keys of its length, never a read past the decoding.
  for (const std::string& name : {shorter, longer}) {
    const Tag* tag = files->index->find_tag(name);
    Cursor cursor(*tag);
    std::string keys;
    for (Status s = cursor.top(); s.ok() && !cursor.at_end(); s = cursor.next()) {
      keys.append(as_text(cursor.key()));
    }
    if (name == shorter) {
      EXPECT_FALSE(keys.empty());
    }
    EXPECT_EQ(keys.size() % tag->key_length(), 0u) << name;
  }
}

}  // namespace
}  // namespace velk::engine

namespace velk::engine {
namespace {

// A table file in memory with one C(1) field per name and no records.
std::unique_ptr<File> table_with_fields(const std::vector<std::string>& names) {
  const size_t header_length = 32 + 32 * names.size() + 1;
  std::string data(header_length, '\0');
  data[0] = 0x03;
  data[8] = static_cast<char>(header_length & 0xFF);
  data[9] = static_cast<char>(header_length >> 8);
  data[10] = static_cast<char>((1 + names.size()) & 0xFF);
  data[11] = static_cast<char>((1 + names.size()) >> 8);
  for (size_t i = 0; i < names.size(); ++i) {
    data.replace(32 + 32 * i, names[i].size(), names[i]);
    data[32 + 32 * i + 11] = 'C';
    data[32 + 32 * i + 16] = 1;
  }
  data[header_length - 1] = 0x0D;
  return std::make_unique<MemoryFile>("MANY.DBF", std::move(data));
}

// Field names are found by any case and with trailing blanks, the first of two equal names
// wins, and a name that is not there is not found, in a table wide enough that lookups probe
// past the first slot.
TEST(FieldNames, AreFoundInAnyCaseAndTheFirstOfEqualNamesWins) {
  std::vector<std::string> names;
  auto named = [](const char* letter, int i) {
    std::string name = letter;
    name += std::to_string(i);
    return name;
  };
  for (int i = 0; i < 90; ++i) names.push_back(named("F", i));
  names.emplace_back("f7");  // the same name as field 7
  Result<Table> table = Table::open(table_with_fields(names));
  ASSERT_TRUE(table.ok()) << table.status().message();
  for (int i = 0; i < 90; ++i) {
    const std::string name = named("F", i);
    EXPECT_EQ(table->find_field(name), i) << name;
    EXPECT_EQ(table->find_field(named("f", i).append("  ")), i) << name;
    // A C string is read in one pass, up to its NUL.
    EXPECT_EQ(table->find_field(named("f", i).c_str()), i) << name;
  }
  EXPECT_EQ(table->find_field("f7"), 7);
  EXPECT_EQ(table->find_field("f7                    "), 7);  // longer than any name, blanks
  EXPECT_EQ(table->find_field(std::string("F7\0", 3)), 7);    // a trailing NUL is trimmed
  for (const char* absent :
       {"F90", "", "F", "G1", "F1X", " F1", "F1 X", "F10000000000", "F1000000000000000000"}) {
    EXPECT_EQ(table->find_field(absent), -1) << absent;
    EXPECT_EQ(table->find_field(std::string_view(absent)), -1) << absent;
  }
}

}  // namespace
}  // namespace velk::engine
