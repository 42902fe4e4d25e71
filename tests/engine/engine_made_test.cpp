// The independent engine's tables: every fact its facts file records holds for this engine.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue_fixture.h"
#include "engine/operations.h"
#include "engine/table_files.h"
#include "engine/text.h"
#include "reference_files.h"

namespace velk::engine {
namespace {

using testing::json_bytes;
using testing::read_json;
using testing::sha256_hex;

// Each test runs once per named table and compares what the engine reads with facts stored beside
// the table in JSON and CSV files. SetUp copies the table to a temporary directory, loads the
// facts and opens the copy with the core reader. The tests of header, records, tag order and memos
// use that reader directly. The seek test first closes it and opens the same copy exclusively
// through the D4 operations.
class EngineMadeTable : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    testing::copy_table_files(folder(), GetParam(), dir_.path());
    facts_ = read_json(folder() / (std::string(GetParam()) + ".facts.json"));
    auto files = open_table_files(dir_.path() / (std::string(GetParam()) + ".dbf"), {});
    // A fatal failure in SetUp makes the test body be skipped, so the tests can use files_ without
    // checking that it holds a value.
    ASSERT_TRUE(files.ok()) << files.status().message();
    files_.emplace(std::move(files.value()));
  }

  // Where the table and its reference files are: the deep table is kept compressed and
  // unpacked in the build tree.
  static std::filesystem::path folder() {
    // The parameter is a C string, so it is wrapped in a view to compare the characters and not
    // the pointers.
    return std::string_view(GetParam()) == "deep" ? testing::unpacked_fixture_dir("engine-made")
                                                  : testing::fixture_dir("engine-made");
  }

  testing::TempDir dir_;
  nlohmann::json facts_;
  // Optional because the files are opened only in SetUp, and because the seek test has to release
  // them before its own open.
  std::optional<TableFiles> files_;
};

TEST_P(EngineMadeTable, HeaderAndFieldsMatch) {
  const Table& table = files_->table;
  const TableHeader& h = table.header();
  EXPECT_EQ(h.record_count, facts_["record_count"].get<uint32_t>());
  EXPECT_EQ(h.header_length, facts_["header_size"].get<int>());
  EXPECT_EQ(h.record_length, facts_["record_size"].get<int>());
  char date[16];
  std::snprintf(date, sizeof date, "%04d%02d%02d", h.year, h.month, h.day);
  EXPECT_EQ(date, facts_["last_update"].get<std::string>());
  // Fatal on a mismatch, since the loop indexes both lists by the same number.
  ASSERT_EQ(table.fields().size(), facts_["fields"].size());
  for (size_t i = 0; i < table.fields().size(); ++i) {
    const auto& f = facts_["fields"][i];
    EXPECT_EQ(table.fields()[i].name, f["name"].get<std::string>());
    EXPECT_EQ(std::string(1, table.fields()[i].type), f["type"].get<std::string>());
    EXPECT_EQ(table.fields()[i].width, f["width"].get<uint32_t>());
    EXPECT_EQ(table.fields()[i].decimals, f["decimals"].get<int>());
  }
  // A null block size in the facts means the table has no memo file, so the reader must not have
  // one either.
  if (facts_["memo_block_size"].is_null()) {
    EXPECT_FALSE(files_->memo.has_value());
  } else {
    ASSERT_TRUE(files_->memo.has_value());
    EXPECT_EQ(files_->memo->block_size(), facts_["memo_block_size"].get<uint32_t>());
  }
  int deleted = 0;
  for (uint32_t r = 1; r <= table.record_count(); ++r)
    deleted += Table::is_deleted(table.record(r));
  EXPECT_EQ(deleted, facts_["deleted_count"].get<int>());
}

TEST_P(EngineMadeTable, RecordsMatchTheRecordsFile) {
  const Table& table = files_->table;
  auto rows = testing::read_csv(folder() / (std::string(GetParam()) + ".records.csv"));
  // Row 0 holds the column headings, which accounts for the extra row and lets rows[r] line up
  // with record r, numbered from 1.
  ASSERT_EQ(rows.size(), table.record_count() + 1);
  for (uint32_t r = 1; r <= table.record_count(); ++r) {
    const auto& row = rows[r];
    Bytes record = table.record(r);
    // Two columns come before the fields, the record number and the deleted flag, so field i is in
    // column i + 2.
    ASSERT_EQ(row.size(), table.fields().size() + 2);
    EXPECT_EQ(row[0], std::to_string(r));
    EXPECT_EQ(row[1], Table::is_deleted(record) ? "1" : "0");
    for (size_t i = 0; i < table.fields().size(); ++i) {
      const FieldInfo& f = table.fields()[i];
      std::string_view stored = as_text(Table::field_bytes(record, f));
      std::string expected = row[i + 2];
      // Numbers are stored padded on the left but recorded without padding: "   42" is compared as
      // "42", and a field of blanks only as an empty string. Other types keep their blanks.
      if (f.type == 'N') {
        size_t start = stored.find_first_not_of(' ');
        stored = start == std::string_view::npos ? std::string_view() : stored.substr(start);
      }
      // For a memo field the CSV column holds the length in bytes, not the text. Contents are
      // checked by hash in MemosMatchTheirLengthsAndHashes.
      if (f.is_memo()) {
        auto memo = files_->memo_bytes(record, f);
        ASSERT_TRUE(memo.ok()) << memo.status().message();
        EXPECT_EQ(std::to_string(memo->size()), expected) << "record " << r;
      } else {
        EXPECT_EQ(stored, expected) << "record " << r << " field " << f.name;
      }
    }
  }
}

TEST_P(EngineMadeTable, TagsWalkInTheRecordedOrder) {
  ASSERT_TRUE(files_->index.has_value());
  EXPECT_EQ(files_->index->tags().size(), facts_["tag_count"].get<size_t>());
  for (const auto& t : facts_["tags"]) {
    const Tag* tag = files_->index->find_tag(t["name"].get<std::string>());
    ASSERT_NE(tag, nullptr) << t["name"];
    EXPECT_EQ(tag->expression(), t["key"].get<std::string>());
    EXPECT_EQ(tag->for_expression(), t["for"].get<std::string>());
    EXPECT_EQ(tag->descending(), t["descending"].get<bool>());
    EXPECT_EQ(tag->unique(), t["unique"].get<bool>());
    std::vector<uint32_t> order;
    std::vector<std::string> keys;
    Cursor cursor(*tag);
    Status s = cursor.top();
    for (; s.ok() && !cursor.at_end(); s = cursor.next()) {
      order.push_back(cursor.record());
      // Keys are copied into strings because the cursor moves on, and only when samples will need
      // them.
      if (t.contains("order_sample")) keys.emplace_back(as_text(cursor.key()));
    }
    // The loop ends both at the end of the tag and on an error, and this check tells the two apart
    // before the count is compared.
    ASSERT_TRUE(s.ok()) << s.message();
    EXPECT_EQ(order.size(), t["key_count"].get<size_t>()) << tag->name();
    // The hash covers the record numbers in decimal, joined by commas without spaces, so records
    // 3, 1, 2 are hashed as "3,1,2". Any change of format here would change every hash.
    std::string joined;
    for (uint32_t r : order) {
      if (!joined.empty()) joined += ',';
      joined += std::to_string(r);
    }
    EXPECT_EQ(sha256_hex(joined), t["order_sha256"].get<std::string>()) << tag->name();
    if (t.contains("order")) {
      EXPECT_EQ(order, t["order"].get<std::vector<uint32_t>>());
    }
    if (t.contains("order_sample")) {
      for (const auto& sample : t["order_sample"]) {
        // Positions in the facts start at 1, so 1 becomes index 0. A position of 0 would wrap to a
        // huge unsigned value and be stopped by the next check.
        size_t pos = sample["pos"].get<size_t>() - 1;
        ASSERT_LT(pos, order.size());
        EXPECT_EQ(order[pos], sample["recno"].get<uint32_t>()) << tag->name() << " " << pos;
        // Character keys are compared as bytes. A numeric sample has its stored key decoded to a
        // double first, and the two must be exactly equal.
        if (sample["key"].is_string()) {
          EXPECT_EQ(keys[pos], json_bytes(sample["key"].get<std::string>()));
        } else {
          auto key = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(keys[pos].data()),
                                              keys[pos].size());
          EXPECT_EQ(decode_number_key(key), sample["key"].get<double>());
        }
      }
    }
  }
}

TEST_P(EngineMadeTable, MemosMatchTheirLengthsAndHashes) {
  for (const auto& [field_name, memos] : facts_["memos"].items()) {
    int index = files_->table.find_field(field_name);
    ASSERT_GE(index, 0);
    const FieldInfo& field = files_->table.fields()[static_cast<size_t>(index)];
    for (const auto& m : memos) {
      Bytes record = files_->table.record(m["recno"].get<uint32_t>());
      auto memo = files_->memo_bytes(record, field);
      ASSERT_TRUE(memo.ok()) << memo.status().message();
      EXPECT_EQ(memo->size(), m["length"].get<size_t>()) << "record " << m["recno"];
      EXPECT_EQ(sha256_hex(*memo), m["sha256"].get<std::string>()) << "record " << m["recno"];
    }
  }
}

// D4SEEK on every tag: found, and where the soft seek lands. The library seeks only ascending
// character tags; the descending and numeric ones are sought the same way.
TEST_P(EngineMadeTable, SeeksMatch) {
  files_.reset();  // the core reader's shared lock would refuse the exclusive open
  testing::ScopedCwd cwd(dir_.path());
  Context context;
  D4INIT(&context);
  context.exclusive_open = 1;
  OpenTable* table = D4OPEN(&context, (std::string(GetParam()) + ".dbf").c_str());
  ASSERT_NE(table, nullptr);
  // Counts the seeks made, so that facts without any seeks fail the test at the end and do not
  // pass unnoticed.
  int checked = 0;
  for (const auto& t : facts_["tags"]) {
    OpenTag* tag = D4TAG(table, t["name"].get<std::string>().c_str());
    ASSERT_NE(tag, nullptr);
    D4TAG_SELECT(table, tag);
    for (const auto& seek : t["seeks"]) {
      std::string search;
      if (seek["search"].is_string()) {
        search = json_bytes(seek["search"].get<std::string>());
      } else {
        char number[32];
        // D4SEEK takes text, and 17 significant digits are enough for any double to survive the
        // round trip: 0.1 becomes 0.10000000000000001. The longest such text is 24 characters,
        // well within the buffer.
        std::snprintf(number, sizeof number, "%.17g", seek["search"].get<double>());
        search = number;
      }
      int result = D4SEEK(table, search.c_str());
      std::string what = t["name"].get<std::string>() + " " + seek["kind"].get<std::string>() +
                         " \"" + search + "\"";
      // A seek that finds nothing still moves the table, so the end-of-file state and the record
      // number are compared for misses as well as for hits.
      EXPECT_EQ(result == kFound, seek["found"].get<bool>()) << what;
      EXPECT_EQ(D4EOF(table) != 0, seek["soft_eof"].get<bool>()) << what;
      EXPECT_EQ(D4RECNO(table), seek["soft_recno"].get<int32_t>()) << what;
      ++checked;
    }
  }
  EXPECT_GT(checked, 0);
  D4CLOSE_ALL(&context);
}

// Each name is the stem of the table files and of its .facts.json and .records.csv, so a new entry
// needs all of them in the folder that folder() picks.
INSTANTIATE_TEST_SUITE_P(Tables, EngineMadeTable,
                         ::testing::Values("small", "empty", "memos", "widekey", "deep"));

}  // namespace
}  // namespace velk::engine
