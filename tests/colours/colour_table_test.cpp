// The colour table of a model line: building it from COLORM.DBF and COLOR.DBF, the current
// colour state the host reads, and every way a build gives up.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "catalogue_fixture.h"
#include "colours/colour_table.h"
#include "frame/memory.h"
#include "library_session.h"
#include "velk600.h"

namespace velk::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Entry e of a colour with base B: red B + e, green B + 100 + e, blue -(B + e).
int red_of(int base, int e) {
  // The three channels never share a value within one colour, so a mix-up shows: for base 10,
  // entry 69 is red 79, green 179 and blue -79. The negative blue also checks that the sign
  // survives.
  return base + e;
}
int green_of(int base, int e) {
  return base + 100 + e;
}
int blue_of(int base, int e) {
  return -(base + e);
}

// The row holds all reds, then all greens, then all blues, while the built table is indexed by
// entry first and channel second. The comparisons below therefore also check that rearrangement.
std::vector<std::string> colorm_row(const std::string& line, const std::string& colour, int base) {
  std::vector<std::string> row = {line, colour};
  for (int e = 0; e < VELK_COLOR_ENTRIES; ++e) row.push_back(std::to_string(red_of(base, e)));
  for (int e = 0; e < VELK_COLOR_ENTRIES; ++e) row.push_back(std::to_string(green_of(base, e)));
  for (int e = 0; e < VELK_COLOR_ENTRIES; ++e) row.push_back(std::to_string(blue_of(base, e)));
  return row;
}

std::vector<std::string> model_line_row(const std::string& code, const std::string& name) {
  return {"VELK", code, name, "F", "12345.00", "15990.00", "450.00", "CLIP"};
}

// Two model lines, AR1 (two colours) and BX2 (one colour); model line CZ3 has none. The
// second colour of AR1 is stored as ar1: model line codes match whatever the case.
void two_model_lines(CatalogueFixture& cat) {
  // The order of these rows gives the line numbers used throughout: AR1 is 0, BX2 is 1 and CZ3 is
  // 2, so 3 is the first number out of range.
  cat.row("MODELLIN", model_line_row("AR1", "Arden"));
  cat.row("MODELLIN", model_line_row("BX2", "Bexley"));
  cat.row("MODELLIN", model_line_row("CZ3", "Corby"));
  cat.row("COLORM", colorm_row("AR1", "RED1", 10));
  cat.row("COLORM", colorm_row("ar1", "SLV2", 20));
  cat.row("COLORM", colorm_row("BX2", "BLU3", 30));
  // Blanks on both sides show which of them are trimmed.
  cat.row("COLOR", {"RED1", "  Deep Red   "});
  cat.row("COLOR", {"SLV2", "Silver"});
  cat.row("COLOR", {"BLU3", "Ocean Blue"});
}

// What VGETCOLORINFO wrote, from buffers first filled with garbage.
struct ColourInfo {
  std::array<char, VELK_COLOR_NAME_SIZE> name{};
  std::array<int16_t, VELK_COLOR_ENTRIES> red{};
  std::array<int16_t, VELK_COLOR_ENTRIES> green{};
  std::array<int16_t, VELK_COLOR_ENTRIES> blue{};

  // Reading can itself change the current colour state, since VGETCOLORINFO builds the table of
  // the line asked for when it is not held. Tests that check colour_state() must mind where they
  // call this.
  static ColourInfo of(int16_t line, int16_t index) {
    ColourInfo info;
    info.name.fill('#');
    info.red.fill(-7);
    info.green.fill(-7);
    info.blue.fill(-7);
    VGETCOLORINFO(line, index, info.name.data(), info.red.data(), info.green.data(),
                  info.blue.data());
    return info;
  }

  // The fill values are neither zero nor NUL, so this holds only if the library cleared every
  // entry and the name; buffers it left alone do not count as empty.
  bool empty() const {
    for (int e = 0; e < VELK_COLOR_ENTRIES; ++e) {
      if (red[e] != 0 || green[e] != 0 || blue[e] != 0) return false;
    }
    return name[0] == '\0';
  }
};

TEST(ColourTable, ColoursOfAModelLineInColourOrderWithTheirEntries) {
  CatalogueFixture cat;
  two_model_lines(cat);
  LibrarySession session(cat);

  char** names = nullptr;
  int16_t count = -1;
  // This returns a table and a name list that belong to the caller and are separate from the
  // current state. Both are released below, and the name list needs its count for that.
  COLORS_TABLE* table = GET_COLORS_TABLE(0, &names, &count);
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(count, 2);
  EXPECT_STREQ(names[0], "  Deep Red");  // trailing blanks go, leading blanks stay
  EXPECT_STREQ(names[1], "Silver");
  EXPECT_EQ(names[2], nullptr);  // one slot more than there are colours
  // The first two entries, one from the middle and the last are enough to show a shifted or
  // swapped column.
  for (int e : {0, 1, 35, 69}) {
    EXPECT_EQ(table[0].iColorValues[e][0], red_of(10, e)) << e;
    EXPECT_EQ(table[0].iColorValues[e][1], green_of(10, e)) << e;
    EXPECT_EQ(table[0].iColorValues[e][2], blue_of(10, e)) << e;
    EXPECT_EQ(table[1].iColorValues[e][0], red_of(20, e)) << e;
  }
  EXPECT_EQ(KILL_COLORS_TABLE(table), nullptr);
  EXPECT_EQ(KILL_CHAR_ARRAY(&names, count), nullptr);
  EXPECT_EQ(KILL_COLORS_TABLE(nullptr), nullptr);
  EXPECT_THAT(LibrarySession::error_log(), IsEmpty());
}

TEST(ColourTable, HostReadsTheCurrentTable) {
  CatalogueFixture cat;
  two_model_lines(cat);
  LibrarySession session(cat);

  // The return value is the number of colours, and the line becomes the current one that the reads
  // below use.
  EXPECT_EQ(IINITCOLORTABLE(0), 2);
  const ColourInfo silver = ColourInfo::of(0, 1);
  EXPECT_STREQ(silver.name.data(), "Silver");
  EXPECT_EQ(silver.red[0], red_of(20, 0));
  EXPECT_EQ(silver.green[0], green_of(20, 0));
  EXPECT_EQ(silver.blue[69], blue_of(20, 69));
  EXPECT_EQ(silver.red[69], red_of(20, 69));
}

TEST(ColourTable, AnotherModelLineRebuildsTheSameDoesNot) {
  CatalogueFixture cat;
  two_model_lines(cat);
  LibrarySession session(cat);
  ASSERT_EQ(IINITCOLORTABLE(0), 2);

  // Zero lets every allocation succeed and restarts the count, so the count afterwards tells
  // whether the read built a table or used the one held.
  frame::fail_nth_allocation(0);
  const ColourInfo blue = ColourInfo::of(1, 0);
  EXPECT_GT(frame::allocations_since_hook(), 0) << "model line 1 is built first";
  EXPECT_STREQ(blue.name.data(), "Ocean Blue");
  EXPECT_EQ(blue.red[5], red_of(30, 5));
  EXPECT_EQ(colours::colour_state().model_line, 1);
  EXPECT_EQ(colours::colour_state().count, 1);

  // Counting restarts here, so the allocations of the build above are not included.
  frame::fail_nth_allocation(0);
  EXPECT_STREQ(ColourInfo::of(1, 0).name.data(), "Ocean Blue");
  EXPECT_EQ(frame::allocations_since_hook(), 0) << "model line 1 is held already";
}

// The first read of a session builds the table itself, without IINITCOLORTABLE.
TEST(ColourTable, HostNeedNotInitialiseFirst) {
  CatalogueFixture cat;
  two_model_lines(cat);
  LibrarySession session(cat);
  EXPECT_STREQ(ColourInfo::of(0, 0).name.data(), "  Deep Red");
}

TEST(ColourTable, ModelLineWithoutColoursLogsTwo) {
  CatalogueFixture cat;
  two_model_lines(cat);
  LibrarySession session(cat);

  EXPECT_EQ(IINITCOLORTABLE(2), 0);
  EXPECT_THAT(
      LibrarySession::error_log(),
      HasSubstr("***\tError locating model line CZ3 in colorm.dbf for colors module (#2)."));
  EXPECT_EQ(colours::colour_state().table, nullptr);
  // The line is recorded even though it has no table, so the line number alone does not tell that
  // a table is held.
  EXPECT_EQ(colours::colour_state().model_line, 2);
  EXPECT_TRUE(ColourInfo::of(2, 0).empty());
}

// C001 and C002 have names and only C003 lacks one. The two good colours are dropped as well, so
// the host never sees a shortened table.
TEST(ColourTable, ThirdColourMissingFromColorGivesUpTheWholeTable) {
  CatalogueFixture cat;
  cat.row("MODELLIN", model_line_row("AR1", "Arden"));
  cat.row("COLORM", colorm_row("AR1", "C001", 1));
  cat.row("COLORM", colorm_row("AR1", "C002", 2));
  cat.row("COLORM", colorm_row("AR1", "C003", 3));
  cat.row("COLOR", {"C001", "One"});
  cat.row("COLOR", {"C002", "Two"});
  LibrarySession session(cat);

  EXPECT_EQ(IINITCOLORTABLE(0), 0);
  EXPECT_THAT(LibrarySession::error_log(),
              HasSubstr("Error locating color code C003 in color.dbf for colors module (#4)."));
  EXPECT_EQ(colours::colour_state().table, nullptr);
  EXPECT_EQ(colours::colour_state().names, nullptr);
  EXPECT_TRUE(ColourInfo::of(0, 0).empty());

  // The name pointer starts non-null and the count at 9, so the checks below pass only if a failed
  // build clears both.
  std::array<char*, 1> stale = {nullptr};
  char** names = stale.data();  // cleared by the build
  int16_t count = 9;
  EXPECT_EQ(GET_COLORS_TABLE(0, &names, &count), nullptr);
  EXPECT_EQ(names, nullptr);
  EXPECT_EQ(count, 0);
}

TEST(ColourTable, NothingOutsideTheModelLineTableOrTheColourCount) {
  CatalogueFixture cat;
  two_model_lines(cat);
  LibrarySession session(cat);
  ASSERT_EQ(IINITCOLORTABLE(0), 2);
  const COLORS_TABLE* held = colours::colour_state().table;

  for (int16_t line : {-1, 3, 32767}) {
    EXPECT_EQ(IINITCOLORTABLE(line), 0) << line;
    EXPECT_TRUE(ColourInfo::of(line, 0).empty()) << line;
    char** names = nullptr;
    int16_t count = 5;
    EXPECT_EQ(GET_COLORS_TABLE(line, &names, &count), nullptr) << line;
    EXPECT_EQ(count, 0);
  }
  // The current state is left as it was.
  EXPECT_EQ(colours::colour_state().table, held);
  EXPECT_EQ(colours::colour_state().model_line, 0);
  EXPECT_EQ(colours::colour_state().count, 2);

  for (int16_t index : {-1, 2, 300}) EXPECT_TRUE(ColourInfo::of(0, index).empty()) << index;
  EXPECT_THAT(LibrarySession::error_log(), IsEmpty());
}

TEST(ColourTable, NoMemoryGivesNoTableAndACountOfZero) {
  CatalogueFixture cat;
  two_model_lines(cat);
  LibrarySession session(cat);

  const long allocations =
      for_each_failing_allocation([] { return IINITCOLORTABLE(0); },
                                  [](int16_t count, long n) {
                                    EXPECT_EQ(count, 0) << n;
                                    EXPECT_EQ(colours::colour_state().table, nullptr) << n;
                                    EXPECT_EQ(colours::colour_state().names, nullptr) << n;
                                  });
  EXPECT_GE(allocations, 2);  // the table, the name list and its buffers
  // After all the failures a normal build still succeeds, so none of them left a state that blocks
  // the next one.
  EXPECT_EQ(IINITCOLORTABLE(0), 2);
}

TEST(ColourTable, AFailedBuildIsTriedAgainByTheNextRead) {
  CatalogueFixture cat;
  two_model_lines(cat);
  LibrarySession session(cat);

  frame::fail_nth_allocation(1);
  EXPECT_EQ(IINITCOLORTABLE(0), 0);
  frame::fail_nth_allocation(0);
  EXPECT_EQ(colours::colour_state().model_line, 0);
  EXPECT_STREQ(ColourInfo::of(0, 1).name.data(), "Silver");
}

TEST(ColourTable, TableThatCannotBeOpenedLogsNothing) {
  CatalogueFixture cat;
  two_model_lines(cat);
  // A table file that is absent altogether ends the build quietly, whereas a colour code missing
  // from a COLOR that opens is logged.
  cat.omit("COLOR");
  LibrarySession session(cat);

  EXPECT_EQ(IINITCOLORTABLE(0), 0);
  EXPECT_EQ(colours::colour_state().table, nullptr);
  EXPECT_THAT(LibrarySession::error_log(), IsEmpty());
}

TEST(ColourName, FoundNotFoundAndNoMemory) {
  CatalogueFixture cat;
  two_model_lines(cat);
  LibrarySession session(cat);

  // The text is a buffer of the caller's own, trimmed at the end like the names in the table, and
  // goes back through KILL_COLOR_DESC_BUFFER.
  char* name = GET_COLOR_DESC_BUFFER("RED1");
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name, "  Deep Red");
  EXPECT_EQ(KILL_COLOR_DESC_BUFFER(name), nullptr);

  EXPECT_EQ(GET_COLOR_DESC_BUFFER("NONE"), nullptr);
  EXPECT_THAT(LibrarySession::error_log(),
              HasSubstr("***\tError locating color code NONE in color.dbf (#1)."));

  // Null also stands for lack of memory here, so a caller cannot tell this from an unknown code by
  // the result alone.
  frame::fail_nth_allocation(1);
  EXPECT_EQ(GET_COLOR_DESC_BUFFER("RED1"), nullptr);
  frame::fail_nth_allocation(0);
}

TEST(ColourTable, NullPointersAreNeverWrittenThrough) {
  CatalogueFixture cat;
  two_model_lines(cat);
  LibrarySession session(cat);
  std::array<int16_t, VELK_COLOR_ENTRIES> values{};
  char** names = nullptr;
  int16_t count = 0;
  EXPECT_EQ(GET_COLORS_TABLE(0, nullptr, &count), nullptr);
  EXPECT_EQ(GET_COLORS_TABLE(0, &names, nullptr), nullptr);
  VGETCOLORINFO(0, 0, nullptr, values.data(), values.data(), values.data());
  EXPECT_EQ(GET_COLOR_DESC_BUFFER(nullptr), nullptr);
  EXPECT_EQ(colours::colour_state().table, nullptr) << "nothing was built";
}

}  // namespace
}  // namespace velk::testing
