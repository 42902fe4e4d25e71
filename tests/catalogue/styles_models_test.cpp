// The model style table, the model key, model names and prices and the host's model list.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "catalogue/model_tables.h"
#include "library_test.h"

namespace velk::testing {
namespace {

class StylesModels : public LibraryTest {
 protected:
  // A model line with a style flag; its code; one MODEL record.
  void model_line(const std::string& code, const std::string& flag) {
    // Flag "F" gives the line one blank style that takes its models; flag "T" takes the styles
    // from STYLE instead. The tests below depend on this difference.
    cat.row("MODELLIN", {"VELK", code, "Line " + code, flag, "1", "2", "10", "PIC"});
  }
  void model(const std::string& line, const std::string& style, const std::string& code,
             const std::string& name, const std::string& msrp = "19990.00") {
    // The default price 19990.00 is listed as " 19,990", which is why that text recurs in the
    // expected lists.
    cat.row("MODEL", {line, style, code, name, msrp, "0", "0", "0"});
  }
  void style(const std::string& line, const std::string& code, const std::string& name) {
    cat.row("STYLE", {line, code, name});
  }
};

std::string models_text(int16_t line, int16_t* count = nullptr) {
  // The 'X' fill keeps an untouched buffer from passing as an empty list. The size has to cover
  // the longest list asked for here: 300 models whose names average about 26 characters. Raise it
  // together with kModels.
  std::vector<char> buffer(16 * 1024, 'X');
  const int16_t n = IGETMODELS(line, buffer.data());
  if (count != nullptr) *count = n;
  return buffer.data();
}

std::string key(int16_t line, int16_t style, int16_t model) {
  char text[16];
  // A full key is 3 + 3 + 4 = 10 characters and its NUL takes index 10, so index 11 must still
  // hold the 'X' afterwards.
  std::memset(text, 'X', sizeof text);
  BUILD_MLL_STY_MOD_KEY(line, style, model, text);
  EXPECT_EQ(text[11], 'X');
  return text;
}

// The style count is 0, yet the list holds one record with an empty code, so style number 0 can
// still be used to reach the models. Trailing blanks of a name go while the double blank inside it
// stays, and a price of 0 is shown as n/a.
TEST_F(StylesModels, LineWithoutStylesHasTheBlankStyleWithAllItsModels) {
  model_line("ABC", "F");
  model("ABC", "   ", "12", "Base");
  model("ABC", "   ", "A200", "Grand  Tourer   ", "0");
  model("XYZ", "   ", "Z100", "Other line");
  ASSERT_EQ(load(), 0);
  EXPECT_EQ(catalogue::style_count(0), 0);
  ASSERT_NE(catalogue::style_list(0), nullptr);
  EXPECT_STREQ(catalogue::style_list(0)[0].szStyleCode, "");
  EXPECT_EQ(catalogue::style_list(0)[0].iNumModels, 2);
  int16_t count = 0;
  EXPECT_EQ(models_text(0, &count), "Base\t 19,990|Grand  Tourer\t   n/a|");
  EXPECT_EQ(count, 2);
  // The blank style still fills its three places, so "ABC", three blanks and "12" make the key;
  // the model code is not padded at the end.
  EXPECT_EQ(key(0, 0, 0), "ABC   12");
  EXPECT_EQ(key(0, 0, 1), "ABC   A200");
  EXPECT_EQ(take_texts(GET_STYLE_STRS(0), 0), std::vector<std::string>{});
}

// The STYLE rows are added as XYZ, UVW, RST but are numbered by code: RST is 0, UVW is 1 and XYZ
// is 2. Every style number used below follows from that order.
TEST_F(StylesModels, LineWithThreeStyles) {
  model_line("ABC", "T");
  style("ABC", "XYZ", "Saloon");
  style("abc", "UVW", "Estate   ");  // letter case of MLL_CODE does not matter
  style("ABC", "RST", "Coupe");
  style("ABD", "XYZ", "Not this line");
  model("ABC", "RST", "R1", "Coupe one", "31000");
  model("ABC", "UVW", "U1", "Estate one", "25000");
  model("ABC", "XYZ", "12", "Saloon twelve", "21000");
  model("ABC", "XYZ", "13", "Saloon thirteen", "22000.75");
  ASSERT_EQ(load(), 0);
  EXPECT_EQ(catalogue::style_count(0), 3);
  // Styles in STY_MLL order (by style code within the model line).
  EXPECT_STREQ(catalogue::style_list(0)[0].szStyleCode, "RST");
  EXPECT_STREQ(catalogue::style_list(0)[1].szStyleCode, "UVW");
  EXPECT_STREQ(catalogue::style_list(0)[2].szStyleCode, "XYZ");
  EXPECT_EQ(take_texts(GET_STYLE_STRS(0), 3),
            (std::vector<std::string>{"Coupe", "Estate", "Saloon"}));
  for (long n = 1; n <= 4; ++n) {  // the array and its three buffers
    frame::fail_nth_allocation(n);
    EXPECT_EQ(GET_STYLE_STRS(0), nullptr) << n;
  }
  // Zero makes no allocation fail, so the calls below run normally again.
  frame::fail_nth_allocation(0);

  // The host lists style 0 only.
  EXPECT_EQ(models_text(0), "Coupe one\t 31,000|");
  // Starting from -1 shows that the call really writes the count.
  int16_t n = -1;
  EXPECT_EQ(take_texts(GET_MODEL_STRS(0, 2, &n), 2),
            (std::vector<std::string>{"Saloon twelve", "Saloon thirteen"}));
  EXPECT_EQ(n, 2);
  // The fraction is dropped and not rounded: 22000.75 gives " 22,000".
  EXPECT_EQ(take_texts(GET_MODEL_PRICE_STRS(0, 2, &n), 2),
            (std::vector<std::string>{" 21,000", " 22,000"}));
  EXPECT_EQ(key(0, 2, 0), "ABCXYZ12");
  EXPECT_EQ(key(0, 1, 0), "ABCUVWU1");
}

// The host list joins the names and prices as the two string arrays hold them, also for a
// style of more models than the list keeps the lengths of (the rest are measured).
TEST_F(StylesModels, TheHostListJoinsTheTwoArraysForManyModels) {
  model_line("ABC", "F");
  // The eight prices repeat through the models, so model 4 has 1234567, which comes back without a
  // thousands separator.
  const char* prices[] = {"19990.00", "0", "-1", "-2", "1234567", "-123456", "7.50", "999"};
  std::vector<std::string> expected;
  constexpr int kModels = 300;
  for (int i = 0; i < kModels; ++i) {
    // Zero-padded codes, M000 to M299, sort in the order they are added, so position i in the
    // results is model i.
    char code[8];
    std::snprintf(code, sizeof code, "M%03d", i);
    // Names of every length up to the field's 50 characters, some ending in blanks.
    std::string name = "Model " + std::string(static_cast<std::size_t>(i % 42), 'x');
    // Model 3 is stored as "Model xxx" with three blanks after it and must come back without them.
    if (i % 3 == 0) name += "   ";
    model("ABC", "   ", code, name, prices[i % 8]);
  }
  ASSERT_EQ(load(), 0);
  int16_t n = 0;
  char** name_array = GET_MODEL_STRS(0, 0, &n);
  const std::vector<std::string> names = take_texts(name_array, n);
  char** price_array = GET_MODEL_PRICE_STRS(0, 0, &n);
  const std::vector<std::string> texts = take_texts(price_array, n);
  ASSERT_EQ(names.size(), static_cast<std::size_t>(kModels));
  ASSERT_EQ(texts.size(), static_cast<std::size_t>(kModels));
  EXPECT_EQ(names[3], "Model xxx");
  EXPECT_EQ(texts[4], "1234567");
  // Both lists are indexed up to kModels here, so the two size assertions have to come first.
  for (int i = 0; i < kModels; ++i) expected.push_back(names[i] + '\t' + texts[i]);
  int16_t count = 0;
  EXPECT_EQ(records_of(models_text(0, &count)), expected);
  EXPECT_EQ(count, kModels);
}

TEST_F(StylesModels, StyleWithoutModelsAndFlaggedLineWithoutStyles) {
  model_line("ABC", "T");
  model_line("DEF", "T");  // no STYLE.DBF record
  style("ABC", "XYZ", "Saloon");
  ASSERT_EQ(load(), 0);
  int16_t n = -1;
  EXPECT_EQ(GET_MODEL_STRS(0, 0, &n), nullptr);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(models_text(0), "");

  EXPECT_EQ(catalogue::style_count(1), 0);
  EXPECT_EQ(catalogue::style_list(1), nullptr);
  EXPECT_EQ(take_texts(GET_STYLE_STRS(1), 0), std::vector<std::string>{});
  n = -1;
  EXPECT_EQ(GET_MODEL_PRICE_STRS(1, 0, &n), nullptr);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(models_text(1), "");
  EXPECT_EQ(key(1, 0, 0), "");
}

TEST_F(StylesModels, AStyleSeekThatFindsAnotherLinesKeyLeavesOneBlankRecord) {
  // STY_MLL keyed by the style code alone: the seek of "ABC" lands on a style of line XYZ,
  // so the count is 0, yet the model pass reads style record 0, which must exist.
  cat.tags("STYLE", {{"STY_MLL", "STY_CODE"}, {"STY_COD", "UPPER(STY_CODE+MLL_CODE)"}});
  model_line("ABC", "T");
  style("XYZ", "ABC", "Other line's style");
  // Under an "F" line the blank style code would match this model. Here it is not counted, so the
  // blank record ends with 0 models.
  model("ABC", "   ", "A100", "Blank style model");
  ASSERT_EQ(load(), 0);
  EXPECT_EQ(catalogue::style_count(0), 0);
  ASSERT_NE(catalogue::style_list(0), nullptr);
  EXPECT_STREQ(catalogue::style_list(0)[0].szStyleCode, "");
  EXPECT_EQ(catalogue::style_list(0)[0].iNumModels, 0);  // style text "" matches no STY_CODE
  EXPECT_EQ(take_texts(GET_STYLE_STRS(0), 0), std::vector<std::string>{});
  EXPECT_EQ(models_text(0), "");
}

TEST_F(StylesModels, NumbersOutsideTheTableGiveTheEmptyResult) {
  model_line("ABC", "T");
  style("ABC", "XYZ", "Saloon");
  model("ABC", "XYZ", "12", "Saloon twelve");
  ASSERT_EQ(load(), 0);
  // The table holds one line, so 1 is the first number past its end; the others cover negative
  // numbers and both ends of the type.
  const int16_t outside_lines[] = {1, -1, INT16_MAX, INT16_MIN};
  for (const int16_t line : outside_lines) {
    int16_t n = -1;
    EXPECT_EQ(GET_MODEL_STRS(line, 0, &n), nullptr);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(GET_STYLE_STRS(line), nullptr);
    EXPECT_EQ(models_text(line), "");
    EXPECT_EQ(key(line, 0, 0), "");
    EXPECT_EQ(catalogue::style_count(line), 0);
  }
  int16_t n = -1;
  EXPECT_EQ(GET_MODEL_STRS(0, 1, &n), nullptr);  // style past the style count
  EXPECT_EQ(n, 0);
  EXPECT_EQ(GET_MODEL_PRICE_STRS(0, -1, &n), nullptr);
  EXPECT_EQ(key(0, 1, 0), "");
  // The style has one model, number 0, so 1 is the first model number out of range.
  EXPECT_EQ(key(0, 0, 1), "");  // model past the model count
  EXPECT_EQ(key(0, 0, -1), "");
  EXPECT_EQ(key(0, 0, 0), "ABCXYZ12");
  BUILD_MLL_STY_MOD_KEY(0, 0, 0, nullptr);  // no buffer: nothing written
  EXPECT_EQ(IGETMODELS(0, nullptr), 0);
}

// The key for "1" is also the beginning of the key for "12". The names differ so that a seek
// landing on the wrong one of the two records would show in the list.
TEST_F(StylesModels, AShortModelCodeFindsTheFirstModelItBegins) {
  model_line("ABC", "F");
  model("ABC", "   ", "1", "One");
  model("ABC", "   ", "12", "Twelve");
  ASSERT_EQ(load(), 0);
  // The tag order puts "1   " before "12  "; both keys are found.
  EXPECT_EQ(models_text(0), "One\t 19,990|Twelve\t 19,990|");
}

// The loaded table still counts two models, but the names and prices are looked up in MODEL at
// each request. A100 is still found and A200 is not, and the callers get nothing at all, not a
// list of one.
TEST_F(StylesModels, AModelKeyNotFoundFailsTheWholeRequest) {
  model_line("ABC", "F");
  model("ABC", "   ", "A100", "First");
  model("ABC", "   ", "A200", "Second");
  ASSERT_EQ(load(), 0);
  // The catalogue loses a model after the load.
  cat.rows("MODEL", {{{"ABC", "   ", "A100", "First", "1", "0", "0", "0"}, false}});
  cat.build();
  int16_t n = -1;
  EXPECT_EQ(GET_MODEL_STRS(0, 0, &n), nullptr);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(GET_MODEL_PRICE_STRS(0, 0, &n), nullptr);
  EXPECT_EQ(n, 0);
  int16_t count = -1;
  EXPECT_EQ(models_text(0, &count), "");
  EXPECT_EQ(count, 0);
}

TEST_F(StylesModels, WiderValuesAreCutAndEntriesKeepTheirMaximum) {
  // The columns are made wider than the values the library keeps, so each value below has to be
  // cut and must not run over its field.
  cat.widen("MODEL", "MODEL_NAME", 80).widen("MODEL", "MOD_CODE", 6).widen("MODEL", "MSRP", 14);
  cat.widen("STYLE", "STY_CODE", 5).widen("STYLE", "STY_NAME", 40);
  model_line("ABC", "T");
  style("ABC", "XYZWV", std::string(40, 's'));
  // The model's style "XYZ" still matches the style stored as "XYZWV", because that code is cut to
  // three characters. The price has nine characters with its sign and is replaced by eight
  // asterisks.
  model("ABC", "XYZ", "A1234Z", std::string(80, 'm'), "-12345678");
  ASSERT_EQ(load(), 0);
  EXPECT_STREQ(catalogue::style_list(0)[0].szStyleCode, "XYZ");  // cut to the record's field
  EXPECT_EQ(take_texts(GET_STYLE_STRS(0), 1), std::vector<std::string>{std::string(30, 's')});
  EXPECT_STREQ(catalogue::model_code(0, 0, 0), "A123");
  EXPECT_EQ(key(0, 0, 0), "ABCXYZA123");  // the working key keeps its 10 characters
  const auto records = records_of(models_text(0));
  ASSERT_EQ(records.size(), 1U);
  EXPECT_EQ(records[0], std::string(50, 'm') + "\t********");
  // The split record lacks its closing '|', hence the 1: 50 + 1 + 8 characters and the separator
  // make 60.
  EXPECT_LE(records[0].size() + 1, std::size_t{VELK_MODEL_RECORD_MAX});
}

TEST_F(StylesModels, RebuildAndKillLeaveNoTable) {
  model_line("ABC", "F");
  model("ABC", "   ", "A100", "First");
  ASSERT_EQ(load(), 0);
  ASSERT_NE(BUILD_MODEL_STYLE_TABLE(), nullptr);  // frees the old table first
  EXPECT_STREQ(catalogue::model_code(0, 0, 0), "A100");
  KILL_MODEL_STYLE_TABLE();
  // The second call finds no table and must do nothing.
  KILL_MODEL_STYLE_TABLE();
  EXPECT_EQ(catalogue::style_list(0), nullptr);
  EXPECT_EQ(models_text(0), "");
}

// Without the tags the lookups find nothing: the "T" line gets no style list, while the "F" line
// keeps its blank style but with 0 models, although D1 exists.
TEST_F(StylesModels, MissingTablesGiveNoStylesAndNoModels) {
  model_line("ABC", "T");
  model_line("DEF", "F");
  style("ABC", "XYZ", "Saloon");
  model("DEF", "   ", "D1", "Def one");
  cat.tags("STYLE", {{"STY_COD", "UPPER(STY_CODE+MLL_CODE)"}});  // no STY_MLL
  cat.tags("MODEL", {});
  // The result is not asserted; only the table left behind is checked.
  load();
  EXPECT_EQ(catalogue::style_count(0), 0);
  EXPECT_EQ(catalogue::style_list(0), nullptr);
  ASSERT_NE(catalogue::style_list(1), nullptr);
  EXPECT_EQ(catalogue::style_list(1)[0].iNumModels, 0);
  EXPECT_EQ(models_text(1), "");
}

TEST_F(StylesModels, EveryAllocationFailureOfTheHostListGivesAnEmptyBuffer) {
  model_line("ABC", "F");
  model("ABC", "   ", "A100", "First");
  model("ABC", "   ", "A200", "Second");
  ASSERT_EQ(load(), 0);
  frame::fail_nth_allocation(0);
  EXPECT_EQ(models_text(0), "First\t 19,990|Second\t 19,990|");
  const long allocations = frame::allocations_since_hook();
  // The number is fixed for two models, so a change that adds or removes an allocation in this
  // path fails here and needs the figure updated.
  ASSERT_EQ(allocations, 6);
  // Each of the six allocations fails once in turn. Whatever was already built must be given up,
  // leaving an empty text and a count of 0 and never a partial list.
  for (long n = 1; n <= allocations; ++n) {
    frame::fail_nth_allocation(n);
    int16_t count = -1;
    EXPECT_EQ(models_text(0, &count), "") << n;
    EXPECT_EQ(count, 0) << n;
  }
  frame::fail_nth_allocation(1);
  int16_t n = -1;
  EXPECT_EQ(GET_MODEL_STRS(0, 0, &n), nullptr);
  EXPECT_EQ(n, 0);
}

}  // namespace
}  // namespace velk::testing
