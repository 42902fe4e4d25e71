// The table-engine operations over the independent engine's small tables: positioning, the
// blank record at end of file, field readers, the sticky error state and the exclusive open.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "catalogue_fixture.h"
#include "engine/counters.h"
#include "engine/operations.h"
#include "reference_files.h"
#include "writer/table_writer.h"

namespace velk::engine {
namespace {

class Operations : public ::testing::Test {
 protected:
  Operations() : cwd_(dir_.path()) {
    testing::copy_table_files(testing::fixture_dir("engine-made"), "small", dir_.path());
    testing::copy_table_files(testing::deep_table_dir(), "deep", dir_.path());
    D4INIT(&context_);
    context_.exclusive_open = 1;
  }
  ~Operations() override { D4INIT_UNDO(&context_); }

  testing::TempDir dir_;
  testing::ScopedCwd cwd_;
  Context context_;
};

TEST_F(Operations, WalksATagAndReadsFields) {
  OpenTable* table = D4OPEN(&context_, "SMALL.DBF");  // the file is small.dbf
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(D4RECCOUNT(table), 5);
  OpenTag* tag = D4TAG(table, "code");
  ASSERT_NE(tag, nullptr);
  D4TAG_SELECT(table, tag);
  OpenField* code = D4FIELD(table, "code  ");
  OpenField* name = D4FIELD_J(table, 2);
  ASSERT_NE(code, nullptr);
  ASSERT_NE(name, nullptr);
  std::string walked;
  for (int r = D4TOP(table); !D4EOF(table); r = D4SKIP(table, 1)) {
    EXPECT_EQ(r, kFound);
    walked += std::string(F4STR(code)) + "|";
  }
  EXPECT_EQ(walked, "AB  |Ab  |aC  |ab  |b1  |");
  EXPECT_EQ(D4SKIP(table, 1), kEof);
  EXPECT_EQ(D4SKIP(table, 0), kEof);
  // At end of file the current record is blank.
  EXPECT_STREQ(F4STR(name), "            ");
  EXPECT_EQ(F4CHAR(code), ' ');
  // Backwards from end of file, and past the first key.
  EXPECT_EQ(D4SKIP(table, -1), kFound);
  EXPECT_STREQ(F4STR(code), "b1  ");
  EXPECT_EQ(D4SKIP(table, -2), kFound);
  EXPECT_STREQ(F4STR(code), "aC  ");
  EXPECT_EQ(D4SKIP(table, -5), kBof);
  EXPECT_STREQ(F4STR(code), "AB  ");
  EXPECT_EQ(D4CLOSE(table), 0);
}

TEST_F(Operations, SeekFindsThePrefixOrLandsOnTheNextKey) {
  OpenTable* table = D4OPEN(&context_, "small");
  ASSERT_NE(table, nullptr);
  D4TAG_SELECT(table, D4TAG(table, "UCODE"));
  OpenField* name = D4FIELD(table, "NAME");
  EXPECT_EQ(D4SEEK(table, "AB"), kFound);
  EXPECT_STREQ(F4STR(name), "Ford Focus  ");  // record 1, the lowest of the three AB keys
  EXPECT_EQ(D4SEEK(table, "AB  "), kFound);
  EXPECT_EQ(D4SEEK(table, "AB  X"), kFound);  // cut to the key length
  EXPECT_EQ(D4SEEK(table, "AA"), kAfter);
  EXPECT_EQ(D4RECNO(table), 1);
  EXPECT_EQ(D4SEEK(table, "B2"), kEof);
  EXPECT_TRUE(D4EOF(table));
  EXPECT_EQ(D4SKIP(table, 1), kEof);
}

TEST_F(Operations, RecordOrderAndGo) {
  OpenTable* table = D4OPEN(&context_, "small");
  ASSERT_NE(table, nullptr);
  OpenField* code = D4FIELD(table, "CODE");
  EXPECT_EQ(D4TOP(table), kFound);
  EXPECT_STREQ(F4STR(code), "ab  ");
  EXPECT_EQ(D4SKIP(table, 3), kFound);
  EXPECT_STREQ(F4STR(code), "b1  ");  // record 4 is deleted and read all the same
  EXPECT_EQ(D4GO(table, 5), kFound);
  EXPECT_STREQ(F4STR(code), "aC  ");
  EXPECT_EQ(D4SKIP(table, -10), kBof);
  EXPECT_EQ(D4RECNO(table), 1);
  // D4GO then a tag: the walk goes on from that record's key.
  D4TAG_SELECT(table, D4TAG(table, "CODE"));
  EXPECT_EQ(D4GO(table, 5), kFound);
  EXPECT_EQ(D4SKIP(table, 1), kFound);
  EXPECT_STREQ(F4STR(code), "ab  ");
}

TEST_F(Operations, NumbersAndMemos) {
  OpenTable* table = D4OPEN(&context_, "deep");
  ASSERT_NE(table, nullptr);
  OpenField* price = D4FIELD(table, "PRICE");
  OpenField* note = D4FIELD(table, "NOTE");
  OpenField* flag = D4FIELD(table, "FLAG");
  ASSERT_EQ(D4GO(table, 777), kFound);
  double value = 0;
  EXPECT_EQ(F4DOUBLE2(price, &value), 0);
  EXPECT_EQ(value, 9999999.99);
  EXPECT_EQ(F4LONG(price), 9999999);
  EXPECT_EQ(F4INT(price), static_cast<int16_t>(9999999 & 0xFFFF));
  ASSERT_EQ(D4GO(table, 4242), kFound);
  EXPECT_EQ(F4LONG(price), -999999);
  EXPECT_EQ(F4TRUE(flag) == 1, F4CHAR(flag) == 'T');
  // The memo of the first record that has one, and a memo read at end of file.
  bool seen = false;
  for (D4TOP(table); !D4EOF(table) && !seen; D4SKIP(table, 1)) {
    std::string reference = F4STR(note);
    if (reference != "          ") {
      seen = true;
      EXPECT_GT(std::string(F4MEMO_STR(note)).size(), 0u);
    } else {
      EXPECT_STREQ(F4MEMO_STR(note), "");
    }
  }
  EXPECT_TRUE(seen);
  D4SEEK(table, "");  // no tag selected: a failure, reported
  EXPECT_TRUE(context_.error);
}

TEST_F(Operations, AFailureIsStickyUntilTheNextInit) {
  OpenTable* table = D4OPEN(&context_, "small");
  ASSERT_NE(table, nullptr);
  OpenTag* tag = D4TAG(table, "CODE");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(D4OPEN(&context_, "MISSING.DBF"), nullptr);
  std::string report = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(report.find("D4OPEN"), std::string::npos) << report;
  EXPECT_NE(report.find("MISSING.DBF"), std::string::npos) << report;
  EXPECT_NE(report.find("no such file"), std::string::npos) << report;
  EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 1);
  // From now on: no open, no positioning, end of file.
  D4TAG_SELECT(table, tag);
  EXPECT_EQ(D4TOP(table), kError);
  EXPECT_EQ(D4SEEK(table, "AB"), kError);
  EXPECT_EQ(D4SKIP(table, 1), kError);
  EXPECT_NE(D4EOF(table), 0);
  EXPECT_EQ(D4OPEN(&context_, "deep"), nullptr);
  // D4INIT clears it (and closes the tables it held).
  D4INIT(&context_);
  context_.exclusive_open = 1;
  table = D4OPEN(&context_, "small");
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(D4TOP(table), kFound);
}

TEST_F(Operations, UnknownTagsAndFieldsAreReportedFailures) {
  OpenTable* table = D4OPEN(&context_, "small");
  ASSERT_NE(table, nullptr);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(D4TAG(table, "NOSUCH"), nullptr);
  std::string report = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(report.find("NOSUCH"), std::string::npos);
  EXPECT_TRUE(context_.error);
  D4INIT(&context_);
  table = D4OPEN(&context_, "small");
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(D4FIELD(table, "NOSUCH"), nullptr);
  EXPECT_EQ(D4TOP(table), kError);
  D4INIT(&context_);
  table = D4OPEN(&context_, "small");
  EXPECT_EQ(D4FIELD_J(table, 3), nullptr);
  EXPECT_EQ(D4OPEN(&context_, "small"), nullptr);
}

TEST_F(Operations, AnExclusiveOpenRefusesASecondOpen) {
  OpenTable* table = D4OPEN(&context_, "small");
  ASSERT_NE(table, nullptr);
  Context other;
  D4INIT(&other);
  other.exclusive_open = 1;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(D4OPEN(&other, "small"), nullptr);
  std::string report = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(report.find("small.DBF: already open and locked in this process"), std::string::npos)
      << report;
  // Once the first holder closes it, it opens.
  D4CLOSE(table);
  D4INIT(&other);
  other.exclusive_open = 1;
  EXPECT_NE(D4OPEN(&other, "small"), nullptr);
  D4INIT_UNDO(&other);
}

// The engine keeps the mappings of files it opened; a file changed since is read anew.
TEST_F(Operations, AReopenedTableReadsWhatTheFileHoldsNow) {
  OpenTable* table = D4OPEN(&context_, "small");
  ASSERT_NE(table, nullptr);
  OpenField* code = D4FIELD(table, "CODE");
  D4GO(table, 1);
  EXPECT_STREQ(F4STR(code), "ab  ");
  D4CLOSE_ALL(&context_);
  // Rewrite it in place, same size, same inode, a later modification time.
  std::filesystem::path path = dir_.path() / "small.dbf";
  std::string data;
  {
    std::ifstream in(path, std::ios::binary);
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  size_t record1 = static_cast<unsigned char>(data[8]) | (static_cast<unsigned char>(data[9]) << 8);
  data[record1 + 1] = 'z';
  auto written = std::filesystem::last_write_time(path);
  {
    std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
  }
  std::filesystem::last_write_time(path, written + std::chrono::seconds(1));
  table = D4OPEN(&context_, "small");
  ASSERT_NE(table, nullptr);
  code = D4FIELD(table, "CODE");
  D4GO(table, 1);
  EXPECT_STREQ(F4STR(code), "zb  ");
  D4CLOSE_ALL(&context_);
  MEM4RESET();
  table = D4OPEN(&context_, "small");
  ASSERT_NE(table, nullptr);
  D4GO(table, 1);
  EXPECT_STREQ(F4STR(D4FIELD(table, "CODE")), "zb  ");
}

// Integer fields read together give what F4INT gives, field by field, whether they form a run
// of four-byte fields side by side (A to D; F to H) or not, and count one read per field.
TEST_F(Operations, ReadingIntegersAtOnceGivesWhatEachReadGives) {
  writer::TableDef def{"RUNS", {}, {}};
  for (const char* name : {"A", "B", "C", "D"}) def.fields.push_back({name, 'C', 4, 0});
  def.fields.push_back({"E", 'N', 5, 0});
  def.fields.push_back({"F", 'C', 4, 0});
  def.fields.push_back({"G", 'C', 4, 0});
  def.fields.push_back({"H", 'N', 4, 0});
  writer::TableWriter runs;
  ASSERT_TRUE(writer::TableWriter::Make(def, &runs).ok());
  ASSERT_TRUE(runs.Add({"  16", " 255", "   0", "9999", "12345", "   1", "  22", "333"}).ok());
  ASSERT_TRUE(runs.Add({"  16", "12", "+7", "", "-1", " 1 2", "-12", "-1"}).ok());
  ASSERT_TRUE(runs.Add({"\x01\x02", "   9", "  -3", "  ", "", "x", "1", ""}).ok());
  ASSERT_TRUE(runs.Write(dir_.path()).ok());
  OpenTable* table = D4OPEN(&context_, "RUNS");
  ASSERT_NE(table, nullptr);
  std::vector<OpenField*> all;
  for (const char* name : {"A", "B", "C", "D", "E", "F", "G", "H"})
    all.push_back(D4FIELD(table, name));
  auto pick = [&](std::initializer_list<int> which) {
    std::vector<OpenField*> fields;
    for (int k : which) fields.push_back(k < 0 ? nullptr : all[static_cast<size_t>(k)]);
    return fields;
  };
  const std::vector<std::vector<OpenField*>> cases = {
      pick({0, 1, 2, 3}), pick({5, 6, 7}),  pick({1, 2}),     pick({0, 1, 2, 3, 4, 5, 6, 7}),
      pick({3, 2, 1, 0}), pick({0, -1, 2}), pick({-1, 1, 2}), pick({}),
  };
  for (int32_t record = 1; record <= 4; ++record) {
    if (record <= 3) {
      ASSERT_EQ(D4GO(table, record), kFound);
    } else {
      D4GO(table, 3);
      D4SKIP(table, 1);  // end of file: the blank record
      ASSERT_NE(D4EOF(table), 0);
    }
    for (const std::vector<OpenField*>& fields : cases) {
      std::vector<int16_t> expected;
      uint64_t reads = 0;
      for (OpenField* field : fields) {
        expected.push_back(F4INT(field));
        reads += field != nullptr ? 1 : 0;
      }
      std::vector<int16_t> values(fields.size(), -7);
      const uint64_t before = counters().field_reads;
      IntegerFields(fields).read(values);
      EXPECT_EQ(values, expected) << "record " << record << ", " << fields.size() << " fields";
      EXPECT_EQ(counters().field_reads - before, reads);
      // Every other slot, as a table of pairs is filled.
      std::vector<int16_t> spaced(2 * fields.size(), -7);
      IntegerFields(fields).read(spaced, 2);
      for (size_t i = 0; i < fields.size(); ++i) {
        EXPECT_EQ(spaced[2 * i], expected[i]);
        EXPECT_EQ(spaced[2 * i + 1], -7);
      }
    }
  }
  // As many as the values have room for, and nothing past them.
  ASSERT_EQ(D4GO(table, 1), kFound);
  const std::vector<OpenField*> run = pick({0, 1, 2, 3});
  std::vector<int16_t> two = {-7, -7, -7};
  IntegerFields(run).read(std::span<int16_t>(two).first(2));
  EXPECT_EQ(two, (std::vector<int16_t>{16, 255, -7}));
  std::vector<int16_t> spaced(6, -7);
  IntegerFields(run).read(std::span<int16_t>(spaced).first(5), 3);  // room for two
  EXPECT_EQ(spaced, (std::vector<int16_t>{16, -7, -7, 255, -7, -7}));
}

TEST(OperationsWithNullHandles, GiveTheFailureResult) {
  EXPECT_EQ(D4OPEN(nullptr, "X"), nullptr);
  EXPECT_EQ(D4TOP(nullptr), kError);
  EXPECT_EQ(D4SEEK(nullptr, "X"), kError);
  EXPECT_EQ(D4SKIP(nullptr, 1), kError);
  EXPECT_NE(D4EOF(nullptr), 0);
  EXPECT_EQ(D4RECCOUNT(nullptr), 0);
  EXPECT_EQ(D4TAG(nullptr, "X"), nullptr);
  EXPECT_STREQ(F4STR(nullptr), "");
  EXPECT_STREQ(F4MEMO_STR(nullptr), "");
  double d = 1;
  F4DOUBLE2(nullptr, &d);
  EXPECT_EQ(d, 0.0);
  EXPECT_EQ(D4CLOSE(nullptr), 1);
}

}  // namespace
}  // namespace velk::engine
