// The model line table, the model line texts and the host's model line list.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "catalogue/model_tables.h"
#include "library_test.h"

namespace velk::testing {
namespace {

using ModelLines = LibraryTest;

// One MODELLIN record: make, code, name, style flag, low and high price, charge, picture.
std::vector<std::string> line(std::string make, std::string code, std::string name,
                              std::string flag = "F", std::string low = "12345.00",
                              std::string high = "15990.00", std::string charge = "450.00",
                              std::string picture = "PIC") {
  return {make, code, name, flag, low, high, charge, picture};
}

// The buffer starts full of 'X', so the text ends only where the call itself wrote a NUL. An empty
// result therefore shows that the first byte was set.
std::string model_lines_text(int16_t* count = nullptr) {
  std::vector<char> buffer(64 * 1024, 'X');
  const int16_t n = IGETMODELLINES(buffer.data());
  if (count != nullptr) *count = n;
  return buffer.data();
}

// The rows are stored as Baldivo, Velk, Sorante and expected as Velk, Sorante, Baldivo. Their
// prices cover the special cases as well: 0 shows as "n/a", -1 as "n/c" and -2 as "inc.", while
// 900.50 loses its fraction.
TEST_F(ModelLines, ListLayoutNumberingAndDestinationCharges) {
  // Stored out of order: the numbering follows the make list, then MLL_MAKE tag order.
  cat.row("MODELLIN", line("BALDIVO", "BA1", "Tourer", "T", "900.50", "0", "725.25", "TOURER"));
  cat.row("MODELLIN", line("VELK", "AR1", "Arden", "F", "12345.00", "15990.00", "450", "ARDEN"));
  // The double blank inside the name has to survive and the trailing blanks have to go: "City
  // Car".
  cat.row("MODELLIN", line("SORANTE", "SO1", "City  Car   ", "y", "-1", "-2", "0", "CITY"));
  ASSERT_EQ(load(), 0);

  int16_t count = 0;
  EXPECT_EQ(model_lines_text(&count),
            "Velk Arden\t 12,345 - 15,990     \tARDEN|"
            "Sorante City  Car\t   n/c -  inc.     \tCITY|"
            "Baldivo Tourer\t   900 -   n/a     \tTOURER|");
  EXPECT_EQ(count, 3);
  EXPECT_EQ(GET_NUM_MODEL_LINE_RECORDS(), 3);

  // Starts at a value no row holds, so a call that writes nothing would be noticed.
  double charge = -1;
  VGETDESTCHARGE(0, &charge);
  EXPECT_DOUBLE_EQ(charge, 450.0);
  // The number is the position in the sorted table: 2 is Baldivo with 725.25, although its row was
  // stored first.
  VGETDESTCHARGE(2, &charge);
  EXPECT_DOUBLE_EQ(charge, 725.25);
  EXPECT_DOUBLE_EQ(GET_DESTINATION_CHARGE(1), 0.0);

  const MODEL_LINE_RECORD* table = catalogue::model_line_table();
  ASSERT_NE(table, nullptr);
  EXPECT_STREQ(table[0].szModelLineCode, "AR1");
  EXPECT_STREQ(table[2].szModelLineCode, "BA1");
  EXPECT_EQ(table[0].iStyleFlag, 0);
  EXPECT_EQ(table[1].iStyleFlag, 1);  // "y"
  EXPECT_EQ(table[2].iStyleFlag, 1);  // "T"
}

// With one record only number 0 is valid. The loop tries the first number past the end, the one
// below the start and both limits of the 16-bit type.
TEST_F(ModelLines, NumbersOutsideTheTableGiveZero) {
  cat.row("MODELLIN", line("VELK", "AR1", "Arden", "F", "1", "2", "450"));
  ASSERT_EQ(load(), 0);
  for (const int16_t outside : {int16_t{1}, int16_t{-1}, int16_t{INT16_MAX}, int16_t{INT16_MIN}}) {
    // The output has to be overwritten with 0, not merely left alone.
    double charge = -1;
    VGETDESTCHARGE(outside, &charge);
    EXPECT_DOUBLE_EQ(charge, 0.0) << outside;
    EXPECT_DOUBLE_EQ(GET_DESTINATION_CHARGE(outside), 0.0) << outside;
  }
  VGETDESTCHARGE(0, nullptr);  // nothing to write into
  EXPECT_EQ(IGETMODELLINES(nullptr), 0);
}

// Numbers close up over a disabled make: with Sorante out, Baldivo follows the two Velk lines as
// number 2 and leaves no gap.
TEST_F(ModelLines, DisabledMakeInTheMiddleAndLetterCaseOfMake) {
  cat.makes(true, false, true);
  cat.row("MODELLIN", line("velk", "AR1", "Arden"));  // lower case belongs to make 0
  cat.row("MODELLIN", line("SORANTE", "SO1", "City"));
  cat.row("MODELLIN", line("BALDIVO", "BA1", "Tourer"));
  cat.row("MODELLIN", line("VELK", "AR2", "Brook"));
  ASSERT_EQ(load(), 0);
  int16_t count = 0;
  const auto records = records_of(model_lines_text(&count));
  ASSERT_EQ(count, 3);
  ASSERT_EQ(records.size(), 3U);
  EXPECT_EQ(records[0].substr(0, 10), "Velk Arden");
  EXPECT_EQ(records[1].substr(0, 10), "Velk Brook");
  EXPECT_EQ(records[2].substr(0, 14), "Baldivo Tourer");
  EXPECT_STREQ(catalogue::model_line(2)->szModelLineCode, "BA1");
}

TEST_F(ModelLines, AllMakesDisabledGivesAnEmptyList) {
  cat.makes(false, false, false);
  cat.row("MODELLIN", line("VELK", "AR1", "Arden"));
  ASSERT_EQ(load(), 0);
  // Starts at -1 so that the 0 expected below must come from the call.
  int16_t count = -1;
  EXPECT_EQ(model_lines_text(&count), "");
  EXPECT_EQ(count, 0);
  EXPECT_NE(catalogue::model_line_table(), nullptr);  // an empty table is still a table
  EXPECT_EQ(catalogue::model_line(0), nullptr);
}

// T and Y set the flag in either case; N, F and a blank leave it at 0.
TEST_F(ModelLines, StyleFlagValues) {
  const char* flags[] = {"T", "t", "Y", "y", "N", "F", "n", ""};
  const int16_t expected[] = {1, 1, 1, 1, 0, 0, 0, 0};
  for (int i = 0; i < 8; ++i) {
    // Codes L00 to L07 rise in the order the rows are stored, so table position i belongs to
    // flags[i].
    const std::string code = std::string("L0") + static_cast<char>('0' + i);
    cat.row("MODELLIN", line("VELK", code, "Name", flags[i]));
  }
  ASSERT_EQ(load(), 0);
  for (int16_t i = 0; i < 8; ++i) {
    ASSERT_NE(catalogue::model_line(i), nullptr);
    EXPECT_EQ(catalogue::model_line(i)->iStyleFlag, expected[i]) << "flag " << flags[i];
  }
}

// The columns are widened first because a value may not be wider than its field. The long values
// then reach the table build, where each is cut to its buffer.
TEST_F(ModelLines, WiderValuesAreCutToTheirBuffers) {
  cat.widen("MODELLIN", "MODLINENAM", 40).widen("MODELLIN", "CARCLIP", 30);
  cat.widen("MODELLIN", "MODLINECOD", 6).widen("MODELLIN", "HIBASEPRIC", 14);
  cat.widen("MODELLIN", "LOBASEPRIC", 14);
  cat.row("MODELLIN", line("BALDIVO", "ABCDEF", std::string(40, 'n'), "F", "-1234567", "123456789",
                           "1", std::string(30, 'p')));
  ASSERT_EQ(load(), 0);
  const auto records = records_of(model_lines_text());
  ASSERT_EQ(records.size(), 1U);
  // Make, blank and name stop at 31 characters, 8 for "Baldivo " and 23 of the 40 n's. -1234567 is
  // an ordinary number, not one of the special prices, and still fits; 123456789 does not and
  // becomes asterisks. The picture keeps 15 of its 30 characters.
  EXPECT_EQ(records[0], "Baldivo " + std::string(23, 'n') + "\t-1234567 -********     \t" +
                            std::string(15, 'p'));
  // The 1 added is for the "|" that ends a record in the list and is not part of the split text.
  EXPECT_LE(records[0].size() + 1, std::size_t{VELK_MODEL_LINE_RECORD_MAX});
  EXPECT_STREQ(catalogue::model_line(0)->szModelLineCode, "ABC");
}

TEST_F(ModelLines, TextArraysAreSizedByTheCountAndCloseWithNull) {
  cat.row("MODELLIN", line("VELK", "AR1", "Arden  ", "F", "1", "2", "3", "PIC  "));
  cat.row("MODELLIN", line("VELK", "AR2", "Brook"));
  ASSERT_EQ(load(), 0);
  EXPECT_EQ(take_texts(GET_MODEL_LINE_STRS(), 2),
            (std::vector<std::string>{"Velk Arden", "Velk Brook"}));
  // The first picture was stored with trailing blanks, which are cut; the second is the default of
  // line().
  EXPECT_EQ(take_texts(GET_MODEL_LINE_CLIP_STRS(0), 2), (std::vector<std::string>{"PIC", "PIC"}));
  // These texts end right after the high price, without the five blanks that follow it in the
  // list.
  EXPECT_EQ(take_texts(GET_MODEL_LINE_PRICE_STRS(), 2),
            (std::vector<std::string>{"     1 -     2", " 12,345 - 15,990"}));
}

// load() has already built a table, so this call builds over an existing one. Only the pointer it
// returns is used afterwards.
TEST_F(ModelLines, RebuildFreesTheOldTable) {
  cat.row("MODELLIN", line("VELK", "AR1", "Arden"));
  ASSERT_EQ(load(), 0);
  const MODEL_LINE_RECORD* first = BUILD_MODEL_LINE_TABLE();
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first[0].szModelLineCode, "AR1");
  KILL_MODEL_LINE_TABLE();
  EXPECT_EQ(catalogue::model_line_table(), nullptr);
  KILL_MODEL_LINE_TABLE();  // freeing an absent table does nothing
  // With no table at all, number 0 is handled like a number outside it.
  EXPECT_DOUBLE_EQ(GET_DESTINATION_CHARGE(0), 0.0);
}

// The initialisation is called directly, after the files are built and the folder entered, so that
// the failure is armed right before it.
TEST_F(ModelLines, NoMemoryForTheTableFailsTheInitialisation) {
  cat.row("MODELLIN", line("VELK", "AR1", "Arden"));
  cat.build();
  ScopedCwd cwd(cat.dir());
  frame::fail_nth_allocation(1);  // the model line table is the first block of the load
  EXPECT_EQ(VDBINITVELKDB(0), 1);
  EXPECT_EQ(catalogue::model_line_table(), nullptr);
  double charge = -1;
  VGETDESTCHARGE(0, &charge);
  EXPECT_DOUBLE_EQ(charge, 0.0);
}

// A first run counts the allocations of one list call; the loop then repeats the call and fails
// each of them in turn. Whichever fails, the host must get an empty text and a count of 0, not a
// partial list.
TEST_F(ModelLines, EveryAllocationFailureOfTheListGivesAnEmptyBuffer) {
  cat.row("MODELLIN", line("VELK", "AR1", "Arden"));
  cat.row("MODELLIN", line("SORANTE", "SO1", "City"));
  ASSERT_EQ(load(), 0);
  frame::fail_nth_allocation(0);
  model_lines_text();
  const long allocations = frame::allocations_since_hook();
  // Each of the three arrays takes one block for itself and one for each of the two model lines: 3
  // * (1 + 2) = 9. Another row would change the number.
  ASSERT_EQ(allocations, 9);  // three arrays of two texts each
  for (long n = 1; n <= allocations; ++n) {
    frame::fail_nth_allocation(n);
    int16_t count = -1;
    EXPECT_EQ(model_lines_text(&count), "") << n;
    EXPECT_EQ(count, 0) << n;
  }
  // A single array takes three of those blocks, itself and two texts, and must come back null if
  // one is missing.
  for (long n = 1; n <= 3; ++n) {
    frame::fail_nth_allocation(n);
    EXPECT_EQ(GET_MODEL_LINE_STRS(), nullptr) << n;
  }
}

// The tag list given here replaces the usual one, leaving a table with its row but without the tag
// the load walks. The list must then be empty, not in file order.
TEST_F(ModelLines, MissingTableOrTagGivesNoModelLines) {
  cat.row("MODELLIN", line("VELK", "AR1", "Arden"));
  cat.tags("MODELLIN", {{"MLL_CODE", "UPPER(MODLINECOD)"}});  // no MLL_MAKE
  ASSERT_EQ(load(), 1);  // the engine reported the missing tag: the catalogue was not read
  EXPECT_EQ(GET_NUM_MODEL_LINE_RECORDS(), 0);
  EXPECT_EQ(model_lines_text(), "");
}

}  // namespace
}  // namespace velk::testing
