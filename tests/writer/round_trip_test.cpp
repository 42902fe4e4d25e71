// Tables the writer makes, read back by our engine: the same records and fields, every tag in
// the order of sorting its evaluated expression (ties by record number), and a seek of every
// key prefix landing on the first matching key. Generated tables of random widths, duplicate
// keys, trailing blanks and deleted records; trees of three levels and more at full size
// (VELK_FULL_PROPERTY=1).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "catalogue_fixture.h"
#include "engine/compound_index.h"
#include "engine/table_files.h"
#include "engine/text.h"
#include "writer/table_writer.h"

namespace velk::writer {
namespace {

using engine::Bytes;

bool full_property() {
  const char* full = std::getenv("VELK_FULL_PROPERTY");
  return full != nullptr && std::string(full) == "1";
}

// One generated table: its definition, values and deletion marks, and what each tag's
// expression is made of (which fields, upper-cased or not), computed here independently of
// the writer.
struct Generated {
  TableDef def;
  std::vector<std::vector<std::string>> values;
  std::vector<bool> deleted;
  struct Part {
    std::size_t field;
    bool upper;
  };
  std::vector<std::vector<Part>> tag_parts;  // per tag; a lone N or D field is numeric
};

std::string random_text(std::mt19937& random, int width) {
  // Few letters so that keys repeat; lower case so that UPPER() matters; trailing blanks.
  static const char kLetters[] = "aAbBc Z";
  std::uniform_int_distribution<int> length(0, width);
  std::uniform_int_distribution<int> letter(0, 6);
  std::string text(static_cast<std::size_t>(length(random)), ' ');
  for (char& c : text) c = kLetters[letter(random)];
  while (!text.empty() && text.front() == ' ') text.front() = 'x';
  return text;
}

Generated generate(unsigned seed, std::size_t records) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> width(1, 40);
  Generated g;
  g.def.name = "GEN";
  const int chars = std::uniform_int_distribution<int>(1, 3)(random);
  for (int i = 0; i < chars; ++i) {
    g.def.fields.push_back({"C" + std::to_string(i), 'C', width(random), 0});
  }
  g.def.fields.push_back({"AMOUNT", 'N', 9, 2});
  g.def.fields.push_back({"BORN", 'D', 8, 0});
  g.def.fields.push_back({"NOTE", 'M', 10, 0});
  // Tags: each character field alone, all of them joined under UPPER(), descending, numeric.
  g.def.tags.push_back({"PLAIN", "C0"});
  g.tag_parts.push_back({{0, false}});
  std::string joined;
  std::vector<Generated::Part> joined_parts;
  for (int i = 0; i < chars; ++i) {
    joined += (i ? "+" : "") + std::string("C") + std::to_string(i);
    joined_parts.push_back({static_cast<std::size_t>(i), true});
  }
  g.def.tags.push_back({"JOINED", "UPPER(" + joined + ")"});
  g.tag_parts.push_back(joined_parts);
  g.def.tags.push_back({"DOWN", joined, true});
  auto down = joined_parts;
  for (auto& part : down) part.upper = false;
  g.tag_parts.push_back(down);
  g.def.tags.push_back({"AMOUNT", "AMOUNT"});
  g.tag_parts.push_back({{static_cast<std::size_t>(chars), false}});
  g.def.tags.push_back({"BORN", "BORN", true});
  g.tag_parts.push_back({{static_cast<std::size_t>(chars) + 1, false}});

  std::uniform_int_distribution<int> amount(-99999, 99999);
  std::uniform_int_distribution<int> percent(1, 100);
  for (std::size_t r = 0; r < records; ++r) {
    std::vector<std::string> row;
    for (int i = 0; i < chars; ++i) {
      row.push_back(random_text(random, g.def.fields[static_cast<std::size_t>(i)].width));
    }
    row.push_back(percent(random) <= 10 ? "" : std::to_string(amount(random) / 100.0).substr(0, 7));
    row.push_back(percent(random) <= 20 ? ""
                                        : "20" + std::to_string(10 + percent(random) % 10) + "0" +
                                              std::to_string(1 + percent(random) % 9) + "1" +
                                              std::to_string(percent(random) % 10));
    row.push_back(percent(random) <= 70
                      ? ""
                      : std::string(static_cast<std::size_t>(percent(random) * 3), 'm'));
    g.values.push_back(std::move(row));
    g.deleted.push_back(percent(random) <= 5);
  }
  return g;
}

std::string padded(const std::string& text, int width) {
  std::string out = text;
  out.resize(static_cast<std::size_t>(width), ' ');
  return out;
}

// The key of record R of tag T as the expression evaluates it.
std::string expected_key(const Generated& g, std::size_t t, std::size_t r) {
  const auto& parts = g.tag_parts[t];
  const FieldDef& first = g.def.fields[parts[0].field];
  if (first.type == 'N' || first.type == 'D') {
    const std::string& text = g.values[r][parts[0].field];
    double value = text.empty() ? 0.0 : std::strtod(text.c_str(), nullptr);
    if (first.type == 'D') value = text.empty() ? 0.0 : engine::julian_day(text);
    if (value == 0.0) value = 0.0;
    std::uint8_t key[8];
    engine::encode_number_key(value, key);
    return std::string(reinterpret_cast<const char*>(key), 8);
  }
  std::string key;
  for (const auto& part : parts) {
    std::string piece = padded(g.values[r][part.field], g.def.fields[part.field].width);
    if (part.upper) {
      for (char& c : piece) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    key += piece;
  }
  return key;
}

// The depth of a tag's tree: the root's level counted down to a leaf.
int tree_depth(const engine::Tag& tag) {
  Bytes file = tag.file();
  std::uint32_t node = tag.root();
  int depth = 1;
  while ((engine::load_le16(file.data() + node) & 2) == 0) {
    node = engine::load_be32(file.data() + node + 12 + tag.key_length() + 4);
    ++depth;
  }
  return depth;
}

void check_round_trip(unsigned seed, std::size_t records) {
  SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(records) + " records");
  const Generated g = generate(seed, records);
  TableWriter writer;
  ASSERT_TRUE(TableWriter::Make(g.def, &writer).ok());
  for (std::size_t r = 0; r < records; ++r) {
    const Status status = writer.Add(std::span<const std::string>(g.values[r]), g.deleted[r]);
    ASSERT_TRUE(status.ok()) << status.message();
  }
  testing::TempDir dir;
  ASSERT_TRUE(writer.Write(dir.path()).ok());

  auto files = engine::open_table_files(dir.path() / "GEN.DBF", {});
  ASSERT_TRUE(files.ok()) << files.status().message();
  const engine::Table& table = files->table;
  ASSERT_EQ(table.record_count(), records);
  ASSERT_EQ(table.fields().size(), g.def.fields.size());
  for (std::size_t r = 0; r < records; ++r) {
    const Bytes record = table.record(static_cast<std::uint32_t>(r + 1));
    ASSERT_EQ(engine::Table::is_deleted(record), g.deleted[r]) << "record " << r + 1;
    for (std::size_t f = 0; f < g.def.fields.size(); ++f) {
      const auto& field = table.fields()[f];
      const std::string& value = g.values[r][f];
      const std::string stored(engine::as_text(engine::Table::field_bytes(record, field)));
      switch (field.type) {
        case 'C':
          ASSERT_EQ(stored, padded(value, static_cast<int>(field.width))) << "record " << r + 1;
          break;
        case 'N':
          ASSERT_EQ(engine::parse_decimal(stored),
                    value.empty() ? 0.0 : std::strtod(value.c_str(), nullptr));
          ASSERT_EQ(engine::trim_right(stored).empty(), value.empty());
          break;
        case 'D':
          ASSERT_EQ(stored, padded(value, 8));
          break;
        default: {
          auto memo = files->memo_bytes(record, field);
          ASSERT_TRUE(memo.ok()) << memo.status().message();
          ASSERT_EQ(std::string(engine::as_text(*memo)), value) << "record " << r + 1;
        }
      }
    }
  }

  ASSERT_TRUE(files->index.has_value());
  for (std::size_t t = 0; t < g.def.tags.size(); ++t) {
    const engine::Tag* tag = files->index->find_tag(g.def.tags[t].name);
    ASSERT_NE(tag, nullptr) << g.def.tags[t].name;
    SCOPED_TRACE("tag " + tag->name());
    ASSERT_EQ(tag->descending(), g.def.tags[t].descending);
    // The expected order: keys sorted ascending, ties by record number; descending reversed.
    std::vector<std::pair<std::string, std::uint32_t>> expected;
    for (std::size_t r = 0; r < records; ++r) {
      expected.emplace_back(expected_key(g, t, r), static_cast<std::uint32_t>(r + 1));
    }
    std::sort(expected.begin(), expected.end());
    if (tag->descending()) std::reverse(expected.begin(), expected.end());
    std::vector<std::pair<std::string, std::uint32_t>> walked;
    engine::Cursor cursor(*tag);
    for (engine::Status s = cursor.top(); !cursor.at_end(); s = cursor.next()) {
      ASSERT_TRUE(s.ok()) << s.message();
      walked.emplace_back(std::string(engine::as_text(cursor.key())), cursor.record());
    }
    ASSERT_EQ(walked.size(), expected.size());
    for (std::size_t i = 0; i < walked.size(); ++i) {
      ASSERT_EQ(walked[i], expected[i]) << "entry " << i;
    }
    if (records >= 50000 && tag->key_length() >= 20) {
      EXPECT_GE(tree_depth(*tag), 3);
    }

    // Seeks: every prefix of a sample of keys lands on the first key in tag order with it.
    const std::size_t step = std::max<std::size_t>(1, expected.size() / 400);
    for (std::size_t i = 0; i < expected.size(); i += step) {
      const std::string& key = expected[i].first;
      for (std::size_t length = 1; length <= key.size(); length += 1 + key.size() / 6) {
        const std::string prefix = key.substr(0, length);
        const auto first = std::find_if(expected.begin(), expected.end(), [&](const auto& e) {
          return e.first.compare(0, length, prefix) == 0;
        });
        auto outcome =
            cursor.seek({reinterpret_cast<const std::uint8_t*>(prefix.data()), prefix.size()});
        ASSERT_TRUE(outcome.ok()) << outcome.status().message();
        ASSERT_EQ(*outcome, engine::SeekOutcome::kFound) << "prefix of entry " << i;
        ASSERT_EQ(cursor.record(), first->second)
            << "prefix length " << length << " of entry " << i;
      }
    }
  }
}

TEST(RoundTrip, GeneratedTablesReadBackThroughTheEngine) {
  std::vector<std::size_t> sizes = {0, 1, 2, 3, 60, 700, 4000};
  if (full_property()) sizes.insert(sizes.end(), {20000, 100000});
  unsigned seed = 1;
  for (std::size_t size : sizes) {
    for (int repeat = 0; repeat < (size <= 700 ? 4 : 1); ++repeat) check_round_trip(seed++, size);
  }
}

}  // namespace
}  // namespace velk::writer
