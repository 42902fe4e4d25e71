// The model line profile: labels, values and the two host lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library_test.h"

namespace velk::testing {
namespace {

using Profile = LibraryTest;

// As the buffer is filled with 'X', the text can end only at a NUL written by the call.
std::string labels_text(int16_t* count = nullptr) {
  std::vector<char> buffer(8 * 1024, 'X');
  const int16_t n = IGETPROFILESTRINGS(buffer.data());
  if (count != nullptr) *count = n;
  return buffer.data();
}

// LINE is a position in the model line table, counted from 0.
std::string values_text(int16_t line, int16_t* count = nullptr) {
  std::vector<char> buffer(8 * 1024, 'X');
  const int16_t n = IGETPROFILEDATA(line, buffer.data());
  if (count != nullptr) *count = n;
  return buffer.data();
}

// Four labels: the two base prices, then PROF3 and PROF4.
void four_labels(CatalogueFixture& cat) {
  cat.row("MODLILAB", {"001", "Base price from"}).row("MODLILAB", {"002", "Base price to:"});
  cat.row("MODLILAB", {"003", ""}).row("MODLILAB", {"004", "Seats  "});
}

// Covers the four forms a label can have: without a colon it gains one, with a colon it is kept,
// an empty one becomes a lone ":", and "Seats  " loses its blanks before the colon is added.
TEST_F(Profile, LabelsGetAColonWhereMissing) {
  four_labels(cat);
  ASSERT_EQ(load(), 0);
  int16_t count = 0;
  EXPECT_EQ(labels_text(&count), "Base price from:|Base price to:|:|Seats:|");
  EXPECT_EQ(count, 4);
}

// The first two values are prices and get a "$": 12345 becomes "$12,345", 999.99 is cut to "$999",
// 0 gives "$n/a" and -1 "$n/c". The others are shown as stored without trailing blanks, so " 5 "
// keeps its leading one.
TEST_F(Profile, AmountValuesAndValuesAsStored) {
  four_labels(cat);
  // MAKE, code, name, flag, LOBASEPRIC, HIBASEPRIC, PROF3, PROF4, DESTCHRG, CARCLIP
  cat.row("MODELLIN", {"VELK", "AR1", "Arden", "F", "12345", "0", "1234.50  ", " 5 ", "1", "P"});
  cat.row("MODELLIN", {"VELK", "AR2", "Brook", "F", "999.99", "-1", "", "", "1", "P"});
  ASSERT_EQ(load(), 0);
  int16_t count = 0;
  EXPECT_EQ(values_text(0, &count), "$12,345|$n/a|1234.50| 5|");
  EXPECT_EQ(count, 4);
  // Empty values still get their "|", so the host can match values to labels by position.
  EXPECT_EQ(values_text(1), "$999|$n/c|||");
  EXPECT_EQ(take_texts(GET_PROFILE_DATA(1), 4), (std::vector<std::string>{"$999", "$n/c", "", ""}));
}

TEST_F(Profile, ModelLineOutsideTheTableGivesTheEmptyResult) {
  four_labels(cat);
  cat.row("MODELLIN", {"VELK", "AR1", "Arden", "F", "1", "2", "x", "y", "1", "P"});
  ASSERT_EQ(load(), 0);
  for (const int16_t line : {int16_t{1}, int16_t{-1}, int16_t{INT16_MAX}}) {
    int16_t count = -1;
    EXPECT_EQ(values_text(line, &count), "") << line;
    EXPECT_EQ(count, 0) << line;
    EXPECT_EQ(GET_PROFILE_DATA(line), nullptr) << line;
  }
  EXPECT_EQ(IGETPROFILEDATA(0, nullptr), 0);
  EXPECT_EQ(IGETPROFILESTRINGS(nullptr), 0);
}

// The table in memory still lists AR1 as number 0, but its values are read from the rebuilt files,
// where the code is gone. The count stays at four, hence four empty values.
TEST_F(Profile, CodeNotFoundGivesEmptyValuesWithTheCount) {
  four_labels(cat);
  cat.row("MODELLIN", {"VELK", "AR1", "Arden", "F", "1", "2", "x", "y", "1", "P"});
  cat.row("MODELLIN", {"VELK", "AR2", "Brook", "F", "1", "2", "x", "y", "1", "P"});
  ASSERT_EQ(load(), 0);
  // The catalogue loses model line AR1 after the load.
  cat.rows("MODELLIN", {{{"VELK", "AR2", "Brook", "F", "1", "2", "x", "y", "1", "P"}, false}});
  cat.build();
  int16_t count = 0;
  EXPECT_EQ(values_text(0, &count), "||||");
  EXPECT_EQ(count, 4);
  // AR2 is now the only record in the file but keeps number 1, because the table was not rebuilt.
  EXPECT_EQ(values_text(1), "$1|$2|x|y|");
}

// The number of labels was fixed at four by the load. The three that no longer have a record come
// out as empty labels with their colon.
TEST_F(Profile, FewerLabelRecordsThanCountedAreListedAsColons) {
  four_labels(cat);
  ASSERT_EQ(load(), 0);
  cat.rows("MODLILAB", {{{"001", "Only one"}, false}});
  cat.build();
  int16_t count = 0;
  EXPECT_EQ(labels_text(&count), "Only one:|:|:|:|");
  EXPECT_EQ(count, 4);
}

TEST_F(Profile, MissingTablesGiveEmptyTexts) {
  four_labels(cat);
  cat.row("MODELLIN", {"VELK", "AR1", "Arden", "F", "1", "2", "x", "y", "1", "P"});
  ASSERT_EQ(load(), 0);
  // Drops the tags only after the load has counted the labels, so the four places remain but no
  // label text is found.
  cat.tags("MODLILAB", {});
  cat.build();
  EXPECT_EQ(labels_text(), ":|:|:|:|");
}

// With three labels the row holds a single profile value after the prices. A label keeps 30
// characters and then gets its colon; a value keeps 45.
TEST_F(Profile, WiderValuesAndLabelsAreCut) {
  cat.widen("MODELLIN", "PROF3", 60).widen("MODLILAB", "LABEL", 40);
  cat.rows("MODLILAB",
           {{{"001", "a"}, false}, {{"002", "b"}, false}, {{"003", std::string(40, 'L')}, false}});
  cat.row("MODELLIN", {"VELK", "AR1", "Arden", "F", "1", "2", std::string(60, 'v'), "1", "P"});
  ASSERT_EQ(load(), 0);
  EXPECT_EQ(labels_text(), "a:|b:|" + std::string(30, 'L') + ":|");
  EXPECT_EQ(values_text(0), "$1|$2|" + std::string(45, 'v') + "|");
  // The cut records are as long as the header lets hosts expect, "|" included.
  EXPECT_EQ(records_of(labels_text())[2].size() + 1, std::size_t{VELK_PROFILE_LABEL_RECORD_MAX});
  EXPECT_EQ(records_of(values_text(0))[2].size() + 1, std::size_t{VELK_PROFILE_VALUE_RECORD_MAX});
}

// Four labels need five blocks, and the values call needs as many. The failure is armed anew
// before each call because the count starts from there.
TEST_F(Profile, EveryAllocationFailureGivesAnEmptyBufferAndZero) {
  four_labels(cat);
  cat.row("MODELLIN", {"VELK", "AR1", "Arden", "F", "1", "2", "x", "y", "1", "P"});
  ASSERT_EQ(load(), 0);
  for (long n = 1; n <= 5; ++n) {  // the array and its four buffers
    frame::fail_nth_allocation(n);
    int16_t count = -1;
    EXPECT_EQ(labels_text(&count), "") << n;
    EXPECT_EQ(count, 0) << n;
    frame::fail_nth_allocation(n);
    EXPECT_EQ(values_text(0, &count), "") << n;
    EXPECT_EQ(count, 0) << n;
  }
  // The sixth allocation is never reached, so the call succeeds; this shows that the loop above
  // covered them all.
  frame::fail_nth_allocation(6);
  EXPECT_EQ(labels_text(), "Base price from:|Base price to:|:|Seats:|");
}

}  // namespace
}  // namespace velk::testing
