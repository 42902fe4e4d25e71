// The table writer: the bytes of the DBF and FPT it writes, and what it refuses.
#include "writer/table_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>

#include "catalogue_fixture.h"
#include "writer/key_expression.h"

namespace velk::writer {
namespace {

using ::testing::HasSubstr;

// A file that cannot be opened gives an empty vector, not an error, so the tests assert the size
// of a DBF or FPT before they index into it.
std::vector<unsigned char> read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The top byte is widened to unsigned before its shift: an unsigned char promotes to int, and 0x80
// or more shifted by 24 would reach the sign bit. Indexing is unchecked, so the caller must know
// that four bytes exist.
std::uint32_t le32(const std::vector<unsigned char>& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
}
// Memo block numbers and lengths are stored high byte first, unlike the DBF header. Read with
// le32, the next free block 11 would come out as 0x0B000000.
std::uint32_t be32(const std::vector<unsigned char>& b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3];
}
std::uint16_t le16(const std::vector<unsigned char>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

// The offsets and sizes in the test below follow from this definition. A record is the deletion
// mark at 0, NAME at 1, QTY at 11, OK at 19, NOTE at 20 and BORN at 30, 38 bytes in all, so a
// changed field moves those numbers.
TableDef people() {
  return {"PEOPLE",
          {{"NAME", 'C', 10}, {"QTY", 'N', 8, 2}, {"OK", 'L'}, {"NOTE", 'M'}, {"BORN", 'D'}},
          {{"NAME", "UPPER(NAME)"}, {"QTY", "QTY", true}}};
}

TEST(TableWriter, WritesFoxProTwoTableWithMemoAndIndex) {
  testing::TempDir dir;
  TableWriter writer;
  ASSERT_TRUE(TableWriter::Make(people(), &writer).ok());
  // The date is fixed so that header bytes 1 to 3 can be predicted; the year is stored less 1900,
  // giving 126 for 2026.
  writer.set_update_date({2026, 3, 4});
  // The three memos cover one that needs two blocks, an empty one that needs none and a short one
  // that needs one.
  ASSERT_TRUE(writer.Add({"Smith", "-4.5", "T", std::string(100, 'x'), "20200101"}).ok());
  ASSERT_TRUE(writer.Add({"Jones", "", "", "", ""}, /*deleted=*/true).ok());
  ASSERT_TRUE(writer.Add({"Brown", "12", "n", "short", ""}).ok());
  ASSERT_TRUE(writer.Write(dir.path()).ok());

  const auto dbf = read_bytes(dir.path() / "PEOPLE.DBF");
  ASSERT_GE(dbf.size(), 32u);
  EXPECT_EQ(dbf[0], 0xF5);
  EXPECT_EQ(dbf[1], 126);
  EXPECT_EQ(dbf[2], 3);
  EXPECT_EQ(dbf[3], 4);
  EXPECT_EQ(le32(dbf, 4), 3u);
  const std::size_t header = le16(dbf, 8);
  const std::size_t record = le16(dbf, 10);
  // The 32-byte file header, five 32-byte field descriptors and the 0x0D terminator make 193
  // bytes, which is also where the first record starts.
  EXPECT_EQ(header, 32u + 5 * 32 + 1);
  EXPECT_EQ(record, 1u + 10 + 8 + 1 + 10 + 8);
  EXPECT_EQ(dbf[28], 0x01);  // production index
  EXPECT_EQ(dbf[header - 1], 0x0D);
  EXPECT_EQ(std::string(dbf.begin() + 32, dbf.begin() + 36), "NAME");
  EXPECT_EQ(dbf[32 + 11], 'C');
  // QTY has the second descriptor, at byte 64. Its offset counts the deletion mark, so 1 + 10
  // bytes of NAME gives 11.
  EXPECT_EQ(le32(dbf, 32 + 32 + 12), 11u);  // QTY's offset in the record
  EXPECT_EQ(dbf[32 + 32 + 16], 8);
  EXPECT_EQ(dbf[32 + 32 + 17], 2);
  EXPECT_EQ(dbf.size(), header + 3 * record + 1);
  EXPECT_EQ(dbf.back(), 0x1A);

  // N counts from 1, as record numbers do. The slice includes the deletion mark, a blank or an
  // asterisk, as its first character.
  auto rec = [&](std::size_t n) {
    return std::string(dbf.begin() + static_cast<std::ptrdiff_t>(header + (n - 1) * record),
                       dbf.begin() + static_cast<std::ptrdiff_t>(header + n * record));
  };
  const std::string blank_memo(10, ' ');
  const std::string blank_date(8, ' ');
  // The memo field holds a right-aligned block number: 512 header bytes / 64 = block 8. That memo
  // takes 8 + 100 = 108 bytes, hence blocks 8 and 9, and the third record's memo starts at 10. The
  // empty memo leaves its field blank.
  EXPECT_EQ(rec(1), " Smith        -4.50T         820200101");
  EXPECT_EQ(rec(2), "*Jones     " + std::string(8, ' ') + " " + blank_memo + blank_date);
  EXPECT_EQ(rec(3), " Brown        12.00n        10" + blank_date);

  const auto fpt = read_bytes(dir.path() / "PEOPLE.FPT");
  ASSERT_EQ(fpt.size(), 512u + 2 * 64 + 64);
  // The file ends at 512 + 3 * 64 = 704 bytes, and 704 / 64 = 11.
  EXPECT_EQ(be32(fpt, 0), 11u);  // next free block
  EXPECT_EQ(fpt[6], 0);
  EXPECT_EQ(fpt[7], 64);
  // A memo starts with a four-byte type and a four-byte length, so its text begins 8 bytes into
  // the block, here at 520. The length counts the text without those 8 bytes or the padding.
  EXPECT_EQ(be32(fpt, 512), 1u);  // text memo
  EXPECT_EQ(be32(fpt, 516), 100u);
  EXPECT_EQ(fpt[520], 'x');
  EXPECT_EQ(be32(fpt, 640), 1u);
  EXPECT_EQ(be32(fpt, 644), 5u);
  EXPECT_EQ(std::string(fpt.begin() + 648, fpt.begin() + 653), "short");

  const auto cdx = read_bytes(dir.path() / "PEOPLE.CDX");
  EXPECT_EQ(cdx.size() % 512, 0u);
  EXPECT_EQ(cdx[14], 0xE0);  // the tag directory
  // The directory's keys are the tag names, blank-padded to 10 bytes.
  EXPECT_EQ(le16(cdx, 12), 10u);
}

TEST(TableWriter, TableWithoutMemoOrTagsHasNeitherFile) {
  testing::TempDir dir;
  // An index left by an earlier table of the same name must be gone after Write, since its entries
  // would not match the new records.
  std::ofstream(dir.path() / "PLAIN.CDX") << "stale";
  TableWriter writer;
  ASSERT_TRUE(TableWriter::Make({"plain", {{"A", 'C', 2}}, {}}, &writer).ok());
  ASSERT_TRUE(writer.Write(dir.path()).ok());
  const auto dbf = read_bytes(dir.path() / "PLAIN.DBF");
  // With no records the file is just the header, one descriptor, the terminator and the closing
  // 0x1A.
  ASSERT_EQ(dbf.size(), 32u + 32 + 1 + 1);
  EXPECT_EQ(dbf[0], 0x03);
  EXPECT_EQ(dbf[28], 0x00);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "PLAIN.CDX"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "PLAIN.FPT"));
}

TEST(TableWriter, NumbersAreStoredWithTheFieldsDecimals) {
  struct Case {
    const char* value;
    int width;
    int decimals;
    const char* stored;  // null: refused
  };
  // Digits are never rounded away: "1.250" loses only a zero and fits two decimals, while "1.255"
  // is refused. The width includes the point and decimals, so "12345678" would need 11 characters
  // as "12345678.00" and does not fit 8. Negative zero loses its sign, and an empty value becomes
  // blanks.
  const Case cases[] = {
      {"12", 8, 2, "   12.00"},    {"-4.5", 8, 2, "   -4.50"},     {".25", 6, 2, "  0.25"},
      {"+007", 4, 0, "   7"},      {"-0.00", 6, 2, "  0.00"},      {" 3.10 ", 6, 2, "  3.10"},
      {"", 5, 1, "     "},         {"1.250", 6, 2, "  1.25"},      {"1.255", 6, 2, nullptr},
      {"12345678", 8, 2, nullptr}, {"99999.99", 8, 2, "99999.99"}, {"1e5", 8, 0, nullptr},
      {"abc", 8, 0, nullptr},      {"-", 3, 0, nullptr},           {"1.5", 3, 0, nullptr},
      {"--1", 4, 0, nullptr},      {".", 4, 0, nullptr},
  };
  for (const Case& c : cases) {
    // Declared inside the loop so that a reason left by an earlier refusal cannot satisfy the
    // check for this one.
    std::string why;
    const auto stored = format_number(c.value, c.width, c.decimals, &why);
    if (c.stored == nullptr) {
      EXPECT_FALSE(stored) << c.value;
      EXPECT_FALSE(why.empty()) << c.value;
    } else {
      ASSERT_TRUE(stored) << c.value << ": " << why;
      EXPECT_EQ(*stored, c.stored) << c.value;
    }
  }
}

TEST(TableWriter, RefusesWhatItCannotWriteNamingTableFieldAndTag) {
  struct Case {
    TableDef def;
    std::vector<std::string_view> values;  // empty: the definition itself is refused
    std::vector<std::string> message;      // parts the message holds
    // Counted from 0, or -1 when the fault lies in a tag or in the number of values and not in one
    // field.
    int field;                             // the field index the status names
  };
  // Field names are compared without regard to case, so "a" repeats "A" and the second field is
  // the one named. Key length is the sum of the joined pieces: A+B is 200 + 50 = 250, over the
  // limit of 240.
  const std::vector<Case> cases = {
      {{"T", {{"WIDE", 'C', 255}}, {}}, {}, {"T", "WIDE", "254"}, 0},
      {{"T", {{"A", 'C', 2}, {"B", 'X', 2}}, {}}, {}, {"T", "B", "'X'"}, 1},
      {{"T", {{"A", 'C', 2}, {"a", 'C', 2}}, {}}, {}, {"T", "A", "twice"}, 1},
      {{"T", {{"N", 'N', 21}}, {}}, {}, {"T", "N", "20"}, 0},
      {{"T", {{"A", 'C', 200}, {"B", 'C', 50}}, {{"LONG", "A+B"}}},
       {},
       {"T", "LONG", "250", "240"},
       -1},
      {{"T", {{"A", 'C', 2}}, {{"SND", "SOUNDEX(A)"}}},
       {},
       {"T", "SND", "unknown function SOUNDEX"},
       -1},
      {{"T", {{"A", 'C', 2}}, {{"X", "A", false, "A = 'x'"}}},
       {},
       {"T", "tag X", "FOR A = 'x'", ".NOT.DELETED()"},
       -1},
      {{"T", {{"A", 'C', 2}}, {{"X", "A+NOPE"}}}, {}, {"T", "tag X", "no field NOPE"}, -1},
      {{"T", {{"A", 'C', 2}, {"N", 'N', 4}}, {{"X", "A+N"}}}, {}, {"T", "tag X", "'+'"}, -1},
      {{"T", {{"A", 'M'}}, {{"X", "A"}}}, {}, {"T", "tag X", "type M"}, -1},
      {{"T", {{"A", 'C', 2}}, {{"TOOLONGNAME", "A"}}}, {}, {"T", "TOOLONGNAME"}, -1},
      {{"T", {{"A", 'C', 2}}, {{"X", "UPPER(A"}}}, {}, {"T", "tag X", "')'"}, -1},
      {{"T", {{"A", 'C', 2}, {"B", 'C', 3}}, {}},
       {"ok", "four"},
       {"T", "record 1", "B", "wider than C(3)"},
       1},
      {{"T", {{"A", 'C', 2}, {"N", 'N', 5, 1}}, {}}, {"ok", "1x"}, {"T", "N", "not a number"}, 1},
      {{"T", {{"A", 'C', 2}, {"L", 'L'}}, {}}, {"ok", "yes"}, {"T", "L", "logical"}, 1},
      {{"T", {{"D", 'D'}}, {}}, {"20201301"}, {"T", "D", "date"}, 0},
      {{"T", {{"A", 'C', 2}, {"B", 'C', 2}}, {}}, {"ok"}, {"T", "1 values for 2 fields"}, -1},
  };
  for (const Case& c : cases) {
    TableWriter writer;
    Status status = TableWriter::Make(c.def, &writer);
    // A case with values needs a definition that Make accepts, so that the refusal being checked
    // comes from Add.
    if (!c.values.empty()) {
      ASSERT_TRUE(status.ok()) << status.message();
      status = writer.Add(std::span<const std::string_view>(c.values));
    }
    ASSERT_FALSE(status.ok()) << c.message.back();
    for (const auto& part : c.message) EXPECT_THAT(status.message(), HasSubstr(part));
    EXPECT_EQ(status.field(), c.field) << status.message();
  }
}

TEST(TableWriter, RefusedRecordLeavesTheTableAsItWas) {
  TableWriter writer;
  ASSERT_TRUE(
      TableWriter::Make({"T", {{"A", 'C', 2}, {"M", 'M'}, {"B", 'C', 1}}, {}}, &writer).ok());
  ASSERT_TRUE(writer.Add({"ab", "memo", "x"}).ok());
  // Two good values come before the bad one, eight characters for a C(1) field. The row is refused
  // as a whole, so the count stays at 1.
  ASSERT_FALSE(writer.Add({"cd", "memo", "too wide"}).ok());
  EXPECT_EQ(writer.record_count(), 1u);
}

TEST(KeyExpression, EvaluatesOnTheStoredRecord) {
  const TableDef def{"T",
                     {{"CODE", 'C', 3},
                      {"NAME", 'C', 5},
                      {"BORN", 'D'},
                      {"QTY", 'N', 6, 2},
                      {"SEQ", 'N', 3},
                      {"PAD", 'C', 6}},
                     {}};
  RecordLayout layout;
  ASSERT_TRUE(RecordLayout::Make(def, &layout).ok());
  // Starting from blanks leaves the deletion mark at byte 0 blank, as in a live record.
  std::string record(layout.record_length(), ' ');
  for (std::size_t f = 0; f < 6; ++f) {
    // The order must match the fields of the definition. PAD starts with a blank to give LTRIM
    // something to remove, and has bytes beyond ASCII to show that case changes leave them alone.
    const char* values[] = {"ab", "Smi", "20200101", "-1.5", "7", " \xC9t\xE9"};
    ASSERT_TRUE(encode_value(layout.fields()[f], values[f], record.data()).ok());
  }
  struct Case {
    const char* expression;
    std::string key;
    char filler;
  };
  // These expected keys come from the encoder itself; the KeyEncoding test below checks its output
  // against literal bytes.
  char minus_one_and_a_half[8];
  encode_double_key(-1.5, minus_one_and_a_half);
  char born[8];
  encode_double_key(2458850, born);
  // Expressions see the padded field, so CODE is "ab " and not "ab". STR(QTY,3,1) cannot fit
  // "-1.5" in 3 characters, so it drops the decimal and rounds to " -2"; in 1 character even "-2"
  // does not fit, which leaves "*". SUBSTR past the end of CODE adds nothing to the key.
  const Case cases[] = {
      {"CODE", "ab ", ' '},
      {"UPPER(CODE+NAME)", "AB SMI  ", ' '},
      {"Upper( code ) + name", "AB Smi  ", ' '},
      {"((CODE))+UPPER(NAME)", "ab SMI  ", ' '},
      {"DTOS(BORN)+CODE", "20200101ab ", ' '},
      {"QTY", std::string(minus_one_and_a_half, 8), '\0'},
      {"BORN", std::string(born, 8), '\0'},
      // FoxPro's STR(): 10 wide by default, rounded, fewer decimals or asterisks to fit.
      {"STR(SEQ,3)", "  7", ' '},
      {"STR(SEQ)+CODE", "         7ab ", ' '},
      {"STR(QTY,6,2)", " -1.50", ' '},
      {"STR(QTY,3,1)", " -2", ' '},
      {"STR(QTY,1)", "*", ' '},
      {"LEFT(NAME,2)+RIGHT(CODE,2)", "Smb ", ' '},
      {"SUBSTR(NAME,2,3)+SUBSTR(CODE,2)", "mi b ", ' '},
      {"SUBSTR(CODE,5)+NAME", "Smi  ", ' '},
      {"PADL(CODE,5)+PADR(NAME,2)", "  ab Sm", ' '},
      {"PADL(ALLTRIM(CODE),4,'0')+PADR(TRIM(NAME),4,\"_\")", "00abSmi_", ' '},
      {"PADR(LTRIM(PAD),6)", "\xC9t\xE9   ", ' '},
      // Letters beyond ASCII are kept as stored, whatever the code page.
      {"LOWER(PAD)+UPPER(PAD)", " \xC9t\xE9   \xC9T\xE9  ", ' '},
      {"lower(upper(Name))", "smi  ", ' '},
  };
  for (const Case& c : cases) {
    KeyExpression key;
    const Status status = KeyExpression::Parse(c.expression, layout, &key);
    ASSERT_TRUE(status.ok()) << c.expression << ": " << status.message();
    // The key length is known once the expression is parsed, before any record is read. The '?'
    // filling exposes a byte that Evaluate fails to write.
    std::string out(key.key_length(), '?');
    key.Evaluate(record.data(), out.data());
    EXPECT_EQ(out, c.key) << c.expression;
    EXPECT_EQ(key.filler(), c.filler) << c.expression;
  }
  // A key needs one fixed length for all records, so a TRIM result is refused unless something
  // such as PADR fixes its width, as in the cases above. The rest are wrong argument types, zero
  // widths or positions, and broken syntax.
  for (const char* bad :
       {"", "CODE+", "UPPER(BORN)", "DTOS(CODE)", "QTY+QTY", "CODE NAME", "TRIM(CODE)",
        "TRIM(CODE)+NAME", "LEFT(TRIM(CODE),2)", "LEFT(CODE)", "LEFT(CODE,x)", "STR(CODE)",
        "STR(SEQ,0)", "SUBSTR(CODE,0,1)", "LEFT(CODE,0)", "PADL(CODE,3,'ab')", "UPPER(QTY)",
        "STR(SEQ,3", "CODE+STR(SEQ,3,)"}) {
    KeyExpression key;
    EXPECT_FALSE(KeyExpression::Parse(bad, layout, &key).ok()) << bad;
  }
}

TEST(KeyEncoding, NumbersAndDatesSortAsBytes) {
  struct Case {
    double value;
    const char* key;
  };
  // Keys are the IEEE double with its high byte first. For zero and above the sign bit is flipped:
  // 1.5 goes from 3F F8 to BF F8. For negatives every bit is inverted: -4.5 goes from C0 12 to 3F
  // ED. Plain byte comparison then gives numeric order.
  const Case cases[] = {
      {-4.5, "\x3F\xED\xFF\xFF\xFF\xFF\xFF\xFF"},    {0.0, "\x80\x00\x00\x00\x00\x00\x00\x00"},
      {0.1, "\xBF\xB9\x99\x99\x99\x99\x99\x9A"},     {1.5, "\xBF\xF8\x00\x00\x00\x00\x00\x00"},
      {2458850, "\xC1\x42\xC2\x71\x00\x00\x00\x00"},
  };
  for (const Case& c : cases) {
    char key[8];
    encode_double_key(c.value, key);
    // The explicit length of 8 matters because keys contain zero bytes; as a C string, the key of
    // 0.0 would end after its first byte.
    EXPECT_EQ(std::string(key, 8), std::string(c.key, 8)) << c.value;
  }
  EXPECT_EQ(julian_day("20200101"), 2458850);
  EXPECT_EQ(julian_day("19700101"), 2440588);
  EXPECT_EQ(julian_day("20000101"), 2451545);
  // A blank date counts as day 0, so it sorts before the real dates above.
  EXPECT_EQ(julian_day("        "), 0);
}

}  // namespace
}  // namespace velk::writer
