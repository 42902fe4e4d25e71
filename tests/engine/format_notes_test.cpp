// The files the format notes decode, and the deep table the writer makes: each tag holds
// exactly the keys its expression gives for the table's records, in (key, record) order, and the
// small table reads as the notes show.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "catalogue_fixture.h"
#include "engine/operations.h"
#include "engine/table_files.h"
#include "engine/text.h"
#include "reference_files.h"

namespace velk::engine {
namespace {

// Rebuilds the content of each tag from the records alone and compares it with what the index
// holds. Expressions are first normalised here, by dropping blanks and raising case; key_of then
// builds a record's key and passes applies the tag's condition. The parameterized test sorts these
// (key, record) pairs and expects a cursor walk to give the same list. The last test reads the
// small table through the D4 operations, then closes it and reopens it with open_table_files to
// look at raw key bytes.
std::string without_blanks(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c != ' ') out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return out;
}

// Throws for an unknown field, so an expression that key_of cannot handle stops the test instead
// of producing a wrong key.
const FieldInfo& field_named(const Table& table, std::string_view name) {
  int i = table.find_field(name);
  if (i < 0) throw std::runtime_error("no field " + std::string(name));
  return table.fields()[static_cast<size_t>(i)];
}

// The key of RECORD for the expressions these files use: FIELD, UPPER(FIELD), A+B.
std::string key_of(const Table& table, Bytes record, const std::string& expression) {
  std::string expr = without_blanks(expression);
  std::string key;
  size_t start = 0;
  // Takes one term for each turn, split at the plus signs. For A+B the first turn finds the plus
  // at 1 and takes A, the second starts at 2, finds no plus, takes B and breaks.
  while (start <= expr.size()) {
    size_t plus = expr.find('+', start);
    std::string term =
        expr.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
    bool upper = term.starts_with("UPPER(");
    // Cuts the six characters of "UPPER(" and the closing bracket: UPPER(NAME) has 11 characters,
    // so substr(6, 4) leaves NAME.
    if (upper) term = term.substr(6, term.size() - 7);
    const FieldInfo& f = field_named(table, term);
    std::string_view text = as_text(Table::field_bytes(record, f));
    if (f.type == 'N' || f.type == 'D') {
      uint8_t out[8];
      // Numbers and dates both become eight-byte number keys, a date by way of its Julian day.
      encode_number_key(f.type == 'N' ? parse_decimal(text) : julian_day(text), out);
      // The length is given because the encoded bytes can contain zeros, which would end a C
      // string early.
      key.append(reinterpret_cast<const char*>(out), 8);
    } else {
      // Only a to z are raised; other bytes are kept as stored. The field goes in at its full
      // width, so trailing blanks are part of the key.
      for (char c : text) key += upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
    }
    if (plus == std::string::npos) break;
    start = plus + 1;
  }
  return key;
}

// FOR FIELD > 0, the only condition these files use.
bool passes(const Table& table, Bytes record, const std::string& condition) {
  if (condition.empty()) return true;
  std::string c = without_blanks(condition);
  size_t gt = c.find(">0");
  // The condition must end right after ">0": QTY>0 has it at 3 and a size of 5, and is accepted,
  // while QTY>0.5 has a size of 7 and throws.
  if (gt == std::string::npos || gt + 2 != c.size()) throw std::runtime_error("FOR " + condition);
  return parse_decimal(as_text(Table::field_bytes(record, field_named(table, c.substr(0, gt))))) >
         0;
}

// A table to check: its file in a fixture set (the large ones kept compressed and unpacked in
// the build tree), or the deep table the writer makes at test time (with the shape of a large
// table: trees of several levels, numeric, descending and upper-cased tags, duplicates and
// deleted records).
enum class Source { kCommitted, kUnpacked, kWritten };
struct CheckedTable {
  const char* file;
  Source source = Source::kCommitted;
};

// Names the case by its file, as test listings show it (not by the bytes of the struct, which
// hold a pointer).
void PrintTo(const CheckedTable& table, std::ostream* out) {
  *out << ::testing::PrintToString(table.file);
}

std::filesystem::path folder_of(Source source) {
  switch (source) {
    case Source::kUnpacked:
      return testing::unpacked_fixture_dir("format-notes");
    case Source::kWritten:
      return testing::deep_table_dir();
    case Source::kCommitted:
      break;
  }
  return testing::fixture_dir("format-notes");
}

class FormatNotesTable : public ::testing::TestWithParam<CheckedTable> {};

TEST_P(FormatNotesTable, EveryTagHoldsTheKeysOfItsRecordsInOrder) {
  testing::TempDir dir;
  std::filesystem::path from = folder_of(GetParam().source) / GetParam().file;
  testing::copy_table_files(from.parent_path(), from.stem().string(), dir.path());
  auto files = open_table_files(dir.path() / from.filename(), {});
  ASSERT_TRUE(files.ok()) << files.status().message();
  const Table& table = files->table;
  ASSERT_TRUE(files->index.has_value());
  ASSERT_FALSE(files->index->tags().empty());
  for (const Tag& tag : files->index->tags()) {
    std::vector<std::pair<std::string, uint32_t>> expected;
    for (uint32_t r = 1; r <= table.record_count(); ++r) {
      if (passes(table, table.record(r), tag.for_expression())) {
        expected.emplace_back(key_of(table, table.record(r), tag.expression()), r);
      }
    }
    std::sort(expected.begin(), expected.end());
    if (tag.descending()) std::reverse(expected.begin(), expected.end());
    std::vector<std::pair<std::string, uint32_t>> walked;
    Cursor cursor(tag);
    Status s = cursor.top();
    for (; s.ok() && !cursor.at_end(); s = cursor.next()) {
      walked.emplace_back(std::string(as_text(cursor.key())), cursor.record());
    }
    ASSERT_TRUE(s.ok()) << s.message();
    EXPECT_TRUE(walked == expected) << tag.name() << ": " << walked.size() << " keys walked, "
                                    << expected.size() << " expected";
  }
  // Every memo reads inside the memo file.
  for (uint32_t r = 1; r <= table.record_count(); ++r) {
    for (const FieldInfo& f : table.fields()) {
      if (f.is_memo()) {
        EXPECT_TRUE(files->memo_bytes(table.record(r), f).ok()) << r;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Files, FormatNotesTable,
                         ::testing::Values(CheckedTable{"small.dbf"}, CheckedTable{"edge.dbf"},
                                           CheckedTable{"empty.dbf"}, CheckedTable{"upd.dbf"},
                                           CheckedTable{"big.dbf", Source::kUnpacked},
                                           CheckedTable{"freelist/big.dbf", Source::kUnpacked},
                                           CheckedTable{"deep.dbf", Source::kWritten}),
                         [](const auto& info) {
                           std::string name = info.param.file;
                           std::replace(name.begin(), name.end(), '/', '_');
                           return name.substr(0, name.size() - 4);
                         });

TEST(FormatNotes, SmallReadsAsTheNotesShowIt) {
  testing::TempDir dir;
  testing::copy_table_files(testing::fixture_dir("format-notes"), "small", dir.path());
  testing::ScopedCwd cwd(dir.path());
  Context context;
  D4INIT(&context);
  context.exclusive_open = 1;
  OpenTable* table = D4OPEN(&context, "SMALL.DBF");
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(D4RECCOUNT(table), 8);
  OpenField* note = D4FIELD(table, "NOTE");
  OpenField* qty = D4FIELD(table, "QTY");
  D4GO(table, 3);
  EXPECT_STREQ(F4STR(note), "        17");
  EXPECT_EQ(std::string(F4MEMO_STR(note)).size(), 200u);
  D4GO(table, 1);
  double value = 0;
  F4DOUBLE2(qty, &value);
  EXPECT_EQ(value, -4.5);
  EXPECT_EQ(F4INT(qty), -4);

  struct Seek {
    const char* tag;
    const char* text;
    int result;
    int record;
  };
  for (const Seek& s : {Seek{"NAME", "SMITH", kFound, 1}, Seek{"NAME", "SMI", kFound, 1},
                        Seek{"NAME", "SMITHS", kFound, 5}, Seek{"NAME", "SMITH     ", kFound, 1},
                        Seek{"NAME", "C", kAfter, 2}, Seek{"NAME", "ZZ", kEof, 9},
                        Seek{"NAMED", "SMITH", kFound, 5}, Seek{"NAMED", "C", kAfter, 7},
                        Seek{"QTY", "-4.5", kFound, 1}, Seek{"QTY", "-4.49", kAfter, 2},
                        Seek{"BORN", "20200101", kFound, 1}}) {
    D4TAG_SELECT(table, D4TAG(table, s.tag));
    EXPECT_EQ(D4SEEK(table, s.text), s.result) << s.tag << " " << s.text;
    EXPECT_EQ(D4RECNO(table), s.record) << s.tag << " " << s.text;
  }
  // The QTY key of -4.5 and the BORN key of 2020-01-01, as the notes print them.
  auto files = open_table_files("small.dbf", {});
  EXPECT_FALSE(files.ok());  // held exclusively by the context
  D4CLOSE_ALL(&context);
  files = open_table_files("small.dbf", {});
  ASSERT_TRUE(files.ok());
  Cursor qty_keys(*files->index->find_tag("QTY"));
  ASSERT_TRUE(qty_keys.top().ok());
  const std::vector<uint8_t> minus_four_half = {0x3F, 0xED, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_TRUE(std::ranges::equal(qty_keys.key(), minus_four_half));
  Cursor born_keys(*files->index->find_tag("BORN"));
  ASSERT_TRUE(born_keys.top().ok());
  const std::vector<uint8_t> new_year_2020 = {0xC1, 0x42, 0xC2, 0x71, 0, 0, 0, 0};
  EXPECT_TRUE(std::ranges::equal(born_keys.key(), new_year_2020));
}

}  // namespace
}  // namespace velk::engine
