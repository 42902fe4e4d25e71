// The real Visual FoxPro, FoxPro 2 and dBASE tables: records, memo references and tags as the
// independent readers give them, memos as the format notes decode them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue_fixture.h"
#include "engine/operations.h"
#include "engine/table_files.h"
#include "engine/text.h"
#include "reference_files.h"

namespace velk::engine {
namespace {

using testing::read_csv;
using testing::sha256_hex;

// One table and the reference files it has. The stem builds the reference paths, and the flags
// choose what a test compares: a false has_memo_list skips the stored-reference check, while a
// false has_tags demands that no index was opened.
struct FoxproCase {
  const char* table;   // the table's file name
  const char* stem;    // the reference files' stem
  bool has_memo_list;  // a .memos.csv beside it
  bool has_tags;       // a .tags.json beside it
};

// Opens one table per parameter from a private copy of the whole fixture folder, so its memo and
// index files lie beside it. An ASSERT that fails in SetUp keeps the test body from running, which
// is why the tests use files_ without checking it.
class FoxproTable : public ::testing::TestWithParam<FoxproCase> {
 protected:
  void SetUp() override {
    path_ = testing::copy_fixture_dir(testing::fixture_dir("foxpro"), dir_);
    OpenOptions options;
    // cp1251.dbf marks a production index that is not there: read it without one.
    options.open_index = std::string(GetParam().stem) != "cp1251";
    auto files = open_table_files(path_ / GetParam().table, options);
    ASSERT_TRUE(files.ok()) << files.status().message();
    files_.emplace(std::move(files.value()));
  }
  // Points into the original fixture folder, not the copy: stem "calls" and suffix ".memos.csv"
  // give calls.memos.csv.
  std::filesystem::path reference(const char* suffix) const {
    return testing::fixture_dir("foxpro") / (std::string(GetParam().stem) + suffix);
  }

  // Declared before files_ and so destroyed after it: the table's files are let go before this
  // folder's destructor runs.
  testing::TempDir dir_;
  std::filesystem::path path_;
  std::optional<TableFiles> files_;
};

TEST_P(FoxproTable, RecordsAreReadAsStored) {
  const Table& table = files_->table;
  auto rows = read_csv(reference(".records.csv"));
  // The extra row is the header. It also makes rows[r] the row of record r without a shift, as
  // records count from 1. This has to be an ASSERT, since the loops below index rows by record
  // number.
  ASSERT_EQ(rows.size(), table.record_count() + 1);
  EXPECT_EQ(table.record_count(), table.header().record_count);
  // Two columns come before the fields, the record number and the deleted mark, so field i stands
  // in column i + 2.
  ASSERT_EQ(rows[0].size(), table.fields().size() + 2);
  for (size_t i = 0; i < table.fields().size(); ++i) {
    EXPECT_EQ(rows[0][i + 2], table.fields()[i].name);
  }
  for (uint32_t r = 1; r <= table.record_count(); ++r) {
    Bytes record = table.record(r);
    ASSERT_EQ(rows[r][0], std::to_string(r));
    EXPECT_EQ(rows[r][1], Table::is_deleted(record) ? "1" : "0") << r;
    for (size_t i = 0; i < table.fields().size(); ++i) {
      // Compares the field's whole stored width, so padding counts as well as the value.
      EXPECT_EQ(as_text(Table::field_bytes(record, table.fields()[i])), rows[r][i + 2])
          << "record " << r << " field " << table.fields()[i].name;
    }
  }
}

TEST_P(FoxproTable, MemoReferencesAndMemosRead) {
  const Table& table = files_->table;
  if (GetParam().has_memo_list) {
    // The memo lists give each memo field's stored reference: its width and SHA-256.
    auto rows = read_csv(reference(".memos.csv"));
    // A list with only its header would let the loop pass without comparing anything.
    ASSERT_GT(rows.size(), 1u);
    for (size_t i = 1; i < rows.size(); ++i) {
      const auto& row = rows[i];
      int f = table.find_field(row[1]);
      // A name not found gives a negative index, which the cast to size_t below would turn into a
      // huge one; stop here first.
      ASSERT_GE(f, 0) << row[1];
      Bytes field = Table::field_bytes(table.record(std::stoul(row[0])),
                                       table.fields()[static_cast<size_t>(f)]);
      // Columns are record, field name, width and hash, all text, so the size is turned into text
      // rather than the column parsed.
      EXPECT_EQ(std::to_string(field.size()), row[2]);
      EXPECT_EQ(sha256_hex(field), row[3]) << "record " << row[0] << " " << row[1];
    }
  }
  // Every memo of every record reads, inside the memo file.
  for (uint32_t r = 1; r <= table.record_count(); ++r) {
    for (const FieldInfo& f : table.fields()) {
      // Other field types hold no memo reference. For a table without an M field this loop checks
      // nothing.
      if (f.type != 'M') continue;
      auto memo = files_->memo_bytes(table.record(r), f);
      EXPECT_TRUE(memo.ok()) << "record " << r << " " << f.name << ": " << memo.status().message();
    }
  }
}

TEST_P(FoxproTable, TagsWalkInTheRecordedOrder) {
  if (!GetParam().has_tags) {
    // For cp1251 this follows from SetUp turning open_index off; the other tables without tags are
    // opened with the default options.
    EXPECT_FALSE(files_->index.has_value());
    return;
  }
  ASSERT_TRUE(files_->index.has_value());
  auto expected = testing::read_json(reference(".tags.json"));
  // The lookups below find only tags that are expected; comparing the counts catches an extra one
  // in the index.
  EXPECT_EQ(files_->index->tags().size(), expected["tags"].size());
  for (const auto& t : expected["tags"]) {
    const Tag* tag = files_->index->find_tag(t["name"].get<std::string>());
    ASSERT_NE(tag, nullptr) << t["name"];
    EXPECT_EQ(tag->expression(), t["expression"].get<std::string>());
    EXPECT_EQ(tag->for_expression(), t["for"].get<std::string>());
    EXPECT_EQ(tag->descending(), t["descending"].get<bool>());
    std::vector<uint32_t> order;
    Cursor cursor(*tag);
    Status s = cursor.top();
    // The status is tested before the position, so a failed move ends the walk too. The ASSERT
    // after the loop tells such a failure from a normal end.
    for (; s.ok() && !cursor.at_end(); s = cursor.next()) order.push_back(cursor.record());
    ASSERT_TRUE(s.ok()) << s.message();
    // Compares length and sequence together: a record missed, repeated or out of place fails.
    EXPECT_EQ(order, t["order"].get<std::vector<uint32_t>>()) << tag->name();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, FoxproTable,
    ::testing::Values(FoxproCase{"calls.dbf", "calls", true, true},
                      FoxproCase{"contacts.dbf", "contacts", true, true},
                      FoxproCase{"setup.dbf", "setup", false, true},
                      FoxproCase{"types.dbf", "types", false, true},
                      FoxproCase{"FOXPRO-DB-TEST.DBC", "FOXPRO-DB-TEST", false, true},
                      FoxproCase{"cp1251.dbf", "cp1251", false, false},
                      FoxproCase{"dbase_03.dbf", "dbase_03", false, false},
                      FoxproCase{"dbase_30.dbf", "dbase_30", true, false},
                      FoxproCase{"dbase_31.dbf", "dbase_31", false, false},
                      FoxproCase{"dbase_83.dbf", "dbase_83", true, false},
                      FoxproCase{"dbase_8b.dbf", "dbase_8b", true, false},
                      FoxproCase{"dbase_f5.dbf", "dbase_f5", true, false},
                      FoxproCase{"foxpro_currency_01.dbf", "foxpro_currency_01", false, false}),
    [](const auto& info) {
      // GoogleTest allows only letters, digits and underscores in these names, so FOXPRO-DB-TEST
      // becomes FOXPRO_DB_TEST. Names must also stay distinct within the suite.
      std::string name = info.param.stem;
      for (char& c : name) {
        if (c == '-') c = '_';
      }
      return name;
    });

// Memos the format notes decode byte by byte.
TEST(FoxproMemos, ReadAsTheFormatNotesShowThem) {
  testing::TempDir dir;
  auto path = testing::copy_fixture_dir(testing::fixture_dir("foxpro"), dir);
  struct Case {
    const char* table;
    uint32_t record;
    const char* field;
    // Zero means the length is not checked.
    size_t length;
    std::string_view starts;
    std::string_view ends;
  };
  for (const Case& c : {Case{"dbase_30.dbf", 1, "CONDNOTES", 66, "03/05/1999 - Photograph ", "MLP"},
                        Case{"dbase_83.dbf", 1, "DESC", 0, "Our Original assortment", ""},
                        Case{"dbase_8b.dbf", 1, "MEMO", 0, "", ""}}) {
    auto files = open_table_files(path / c.table, {});
    ASSERT_TRUE(files.ok()) << files.status().message();
    int f = files->table.find_field(c.field);
    ASSERT_GE(f, 0);
    auto memo = files->memo_bytes(files->table.record(c.record),
                                  files->table.fields()[static_cast<size_t>(f)]);
    ASSERT_TRUE(memo.ok()) << memo.status().message();
    std::string_view text = as_text(*memo);
    if (c.length != 0) {
      EXPECT_EQ(text.size(), c.length) << c.table;
    }
    EXPECT_TRUE(text.starts_with(c.starts)) << c.table << ": " << text;
    EXPECT_TRUE(text.ends_with(c.ends)) << c.table << ": " << text;
  }
  // dbase_f5.fpt: 211 memos, 75 of them spanning several 64-byte blocks.
  auto files = open_table_files(path / "dbase_f5.dbf", {});
  ASSERT_TRUE(files.ok());
  int memos = 0;
  int spanning = 0;
  for (uint32_t r = 1; r <= files->table.record_count(); ++r) {
    for (const FieldInfo& f : files->table.fields()) {
      if (f.type != 'M') continue;
      auto memo = files->memo_bytes(files->table.record(r), f);
      ASSERT_TRUE(memo.ok());
      // A field whose memo reads as empty is not counted, so the 211 are memos with content.
      if (memo->empty()) continue;
      ++memos;
      // The 8 bytes are the header an FPT memo carries in its first block. A memo of 56 bytes just
      // fills 64 and adds 0; one of 57 runs into a second block and adds 1.
      spanning += memo->size() + 8 > 64;
    }
  }
  EXPECT_EQ(memos, 211);
  EXPECT_EQ(spanning, 75);
}

TEST(FoxproOpen, ATableWhoseProductionIndexIsMissingIsRefused) {
  testing::TempDir dir;
  testing::copy_fixture_dir(testing::fixture_dir("foxpro"), dir);
  // The names given below are relative, so they resolve inside the copied folder.
  testing::ScopedCwd cwd(dir.path());
  Context context;
  D4INIT(&context);
  context.exclusive_open = 1;
  ::testing::internal::CaptureStderr();
  // The file on disk is cp1251.dbf: the name is matched without regard to case, so the refusal
  // comes from the index and not from a file that was not found.
  EXPECT_EQ(D4OPEN(&context, "CP1251.DBF"), nullptr);
  std::string report = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(report.find("production index missing"), std::string::npos) << report;
  // The layer below D4OPEN refuses too when its default options are used; SetUp gets this table
  // open only by clearing open_index.
  auto core = open_table_files("cp1251.dbf", {});
  EXPECT_FALSE(core.ok());
}

TEST(FoxproOpen, OperationsReadAVisualFoxproTable) {
  testing::TempDir dir;
  testing::copy_fixture_dir(testing::fixture_dir("foxpro"), dir);
  testing::ScopedCwd cwd(dir.path());
  Context context;
  D4INIT(&context);
  context.exclusive_open = 1;
  OpenTable* table = D4OPEN(&context, "CALLS");
  ASSERT_NE(table, nullptr);
  // Selected before D4TOP, so the walk follows the tag's key order rather than record order.
  D4TAG_SELECT(table, D4TAG(table, "CALL_ID"));
  OpenField* id = D4FIELD(table, "CALL_ID");
  OpenField* notes = D4FIELD(table, "NOTES");
  int walked = 0;
  for (D4TOP(table); !D4EOF(table); D4SKIP(table, 1)) {
    // The increment is part of the check: the first record must hold 1, the next 2, and so on
    // without gaps.
    EXPECT_EQ(F4LONG(id), ++walked);
    EXPECT_EQ(std::string(F4MEMO_STR(notes)).size() > 0, true);
  }
  // Guards against an empty walk: a failed tag or field lookup leaves the context in its error
  // state, where D4EOF is nonzero at once and the loop body never runs.
  EXPECT_EQ(walked, 16);
  D4CLOSE_ALL(&context);
}

}  // namespace
}  // namespace velk::engine
