// The catalogue fixture: every table of the layout, CONFIG's record, the positional fields.
#include "catalogue_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace velk::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The field names of a DBF and its records (deletion flag first), read straight from the bytes.
struct DbfContents {
  // fields and widths run in parallel: the same index in both means the same field.
  std::vector<std::string> fields;
  std::vector<int> widths;
  std::vector<std::string> records;
};

// Reads the file without the library's own table code, so a mistake shared by the writer and the
// reader cannot hide here.
DbfContents read_dbf(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string b{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // at() throws when a file is missing or cut short, instead of reading past the end. The cast
  // keeps bytes above 127 from turning negative in the shifts below.
  auto byte = [&](std::size_t at) { return static_cast<unsigned char>(b.at(at)); };
  DbfContents contents;
  // The header numbers are stored low byte first: bytes 2C 01 00 00 give 44 + 256 = 300 records.
  const std::size_t count = byte(4) | (byte(5) << 8) | (byte(6) << 16) | (byte(7) << 24);
  const std::size_t header = byte(8) | (byte(9) << 8);
  const std::size_t length = byte(10) | (byte(11) << 8);
  // Field descriptors are 32 bytes each and follow the 32-byte file header until a 0D byte. With
  // two fields the loop reads at 32 and 64 and stops at 96.
  for (std::size_t at = 32; byte(at) != 0x0D; at += 32) {
    // The name is padded with zero bytes, so building the string from a C pointer ends it at the
    // first of them.
    contents.fields.emplace_back(b.c_str() + at);
    contents.widths.push_back(byte(at + 16));
  }
  for (std::size_t r = 0; r < count; ++r)
    contents.records.push_back(b.substr(header + r * length, length));
  return contents;
}

TEST(CatalogueFixture, WritesEveryTableWithConfigEnabled) {
  CatalogueFixture cat;
  cat.build();
  for (const auto& [name, layout] : catalogue_layouts()) {
    EXPECT_TRUE(std::filesystem::exists(cat.dir() / (name + ".DBF"))) << name;
    // Comparing the two booleans checks both directions: a table with tags has an index file and a
    // table without tags has none.
    EXPECT_EQ(std::filesystem::exists(cat.dir() / (name + ".CDX")), !layout.tags.empty()) << name;
  }
  EXPECT_TRUE(std::filesystem::exists(cat.dir() / "OPTION.FPT"));
  const DbfContents config = read_dbf(cat.dir() / "CONFIG.DBF");
  EXPECT_THAT(config.fields, ElementsAre("VELK", "SORANTE", "BALDIVO"));
  // The leading space is the mark of a record that is not deleted; the three one-character
  // logicals follow it.
  EXPECT_THAT(config.records, ElementsAre(" TTT"));
  EXPECT_EQ(catalogue_layouts().size(), 18u);
}

TEST(CatalogueFixture, MakesAndMissingConfigRecord) {
  CatalogueFixture cat;
  cat.makes(true, false, true).build();
  EXPECT_THAT(read_dbf(cat.dir() / "CONFIG.DBF").records, ElementsAre(" TFT"));
  cat.no_config_record().build();
  EXPECT_TRUE(read_dbf(cat.dir() / "CONFIG.DBF").records.empty());
  // The record list is empty after no_config_record(), so this row becomes the only record and the
  // fixture's default one does not come back.
  cat.row("CONFIG", {"F", "F", "T"}).build();
  EXPECT_THAT(read_dbf(cat.dir() / "CONFIG.DBF").records, ElementsAre(" FFT"));
}

TEST(CatalogueFixture, PositionalFieldsFollowTheLabelTables) {
  CatalogueFixture cat;
  // The first two MODLILAB records add no field, so four of them give PROF3 and PROF4. The row
  // below therefore has "V8" and "Sun roof" between the high base price and the destination
  // charge.
  for (const char* seq : {"001", "002", "003", "004"}) cat.row("MODLILAB", {seq, "Label"});
  cat.row("MODELLAB", {"001", "Engine"}).row("MODELLAB", {"002", "Doors"});
  cat.row("MODELLIN",
          {"VELK", "AR1", "Arden", "F", "12345", "15990", "V8", "Sun roof", "450", "ARDEN"});
  cat.row("MODEL", {"AR1", "S01", "A100", "Arden S", "15990", "1.5", "", "-2", "E1", "D4"});
  cat.widen("MODEL", "MODEL_NAME", 60);
  cat.build();
  const DbfContents lines = read_dbf(cat.dir() / "MODELLIN.DBF");
  EXPECT_THAT(lines.fields,
              ElementsAre("MAKE", "MODLINECOD", "MODLINENAM", "STYLEFLAG", "LOBASEPRIC",
                          "HIBASEPRIC", "PROF3", "PROF4", "DESTCHRG", "CARCLIP"));
  EXPECT_EQ(lines.widths[6], 45);
  ASSERT_EQ(lines.records.size(), 1u);
  EXPECT_THAT(lines.records[0], HasSubstr("V8"));
  const DbfContents models = read_dbf(cat.dir() / "MODEL.DBF");
  EXPECT_THAT(models.fields,
              ElementsAre("MLL_CODE", "STY_CODE", "MOD_CODE", "MODEL_NAME", "MSRP", "LEASE_ADJ1",
                          "LEASE_ADJ2", "LEASE_ADJ3", "SPEC1", "SPEC2"));
  EXPECT_EQ(models.widths[3], 60);
}

TEST(CatalogueFixture, OwnLayoutsOmittedTablesAndDeletedRows) {
  CatalogueFixture cat;
  cat.table("CATS", {{{"TYPE", 'C', 1}, {"TEXT", 'C', 30}}, {{"CATS", "TYPE", false}}},
            {{{"A", "First"}, false}, {{"B", "Second"}, true}});
  cat.omit("COLOR");
  // The tags are replaced together with the columns, so that the key expression names a field the
  // one-column layout still has.
  cat.columns("MODEL", {{"MOD_CODE", 'C', 4}});
  cat.tags("MODEL", {{"MODEL", "MOD_CODE", false}});
  cat.row("MODEL", {"A100"});
  cat.build();
  EXPECT_FALSE(std::filesystem::exists(cat.dir() / "COLOR.DBF"));
  EXPECT_FALSE(std::filesystem::exists(cat.dir() / "COLOR.CDX"));
  // C(30) pads "First" with 25 spaces and "Second" with 24, and the star marks the second record
  // as deleted.
  EXPECT_THAT(read_dbf(cat.dir() / "CATS.DBF").records,
              ElementsAre(" AFirst" + std::string(25, ' '), "*BSecond" + std::string(24, ' ')));
  EXPECT_THAT(read_dbf(cat.dir() / "MODEL.DBF").fields, ElementsAre("MOD_CODE"));
}

TEST(CatalogueFixture, BadRowsThrowWithTheWritersMessage) {
  CatalogueFixture cat;
  // row() takes the value as it is; the width is checked only in build(), which is why only that
  // call stands in the try block.
  cat.row("STYLE", {"AR1", "TOOLONG", "Name"});
  try {
    cat.build();
    FAIL() << "build() accepted a value wider than its field";
  } catch (const std::runtime_error& error) {
    EXPECT_THAT(error.what(), HasSubstr("STYLE"));
    EXPECT_THAT(error.what(), HasSubstr("STY_CODE"));
  }
  // A second fixture is needed because the first still holds the bad row and would throw for that
  // reason.
  CatalogueFixture other;
  other.widen("STYLE", "NOPE", 9);
  EXPECT_THROW(other.build(), std::runtime_error);
}

}  // namespace
}  // namespace velk::testing
