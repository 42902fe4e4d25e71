/*
 * Checks how option packages are loaded from catalogue tables and served through the exported
 * calls, including what happens when data is missing, too wide or too plentiful, or memory runs
 * out. Each test first describes table rows, then calls open(), requests a model by line, style
 * and model number, and compares the served lists, prices and logged messages with values worked
 * out from those rows. The loaded set is shared static state: a request for the model already held
 * keeps its selections, while another model, a refused request or an explicit discard drops them,
 * so the order of calls within a test matters. One fixture supplies a ready catalogue of two
 * models and the other leaves the rows to each test.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/memory.h"
#include "option_catalogue.h"
#include "velk600.h"

namespace {

// PREFIX followed by the number I ("P0" and 3 give "P03").
std::string numbered(const char* prefix, int i) {
  // The number is not padded, so the prefix must carry the zeros: "A00" and 7 give the
  // four-character code "A007", while a two-digit number would give five characters.
  std::string text(prefix);
  text += std::to_string(i);
  return text;
}

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using velk::testing::OptionCatalogueTest;
using velk::testing::texts;
using Strings = std::vector<std::string>;
using Ints = std::vector<int16_t>;

// Model M001 (model number 0) with packages P01 and P02, model M002 (1) with one package.
class LoaderTest : public OptionCatalogueTest {
 protected:
  // Only describes rows. Nothing is loaded until a test calls open(), so a test can still add rows
  // of its own before that, as the one with model M003 does.
  LoaderTest() {
    model("M001", "20000.00", "50", "55", "60");
    model("M002", "30000.00", "40", "45", "48");
    package("M001", "P01", "BASE", "1000.00", "100.00");
    package("M001", "P02", "LUX", "2500.00", "300.00");
    package("M002", "P01", "STD", "500.00", "0");
    // The trailing blanks are deliberate: the loaded text is expected to be "Air bags" without
    // them.
    option("F001", " ", "Air bags   ");
    option("F002", " ", "Radio");
    option("F003", " ", "Clock");
    option("O001", "P", "Sunroof");
    option("O002", "P", "Alloys");
    option("O003", "O", "Mats");
    option("A001", "Q", "Locks");
    option("A002", " ", "Hubs");
    // The last value decides the list: X puts the option in the fixed list, O in the variable
    // list, and a blank in neither. Both letters appear in lower case too, to show that case does
    // not count.
    package_option("M001", "P01", "F001", "0", "X");
    package_option("M001", "P01", "F002", "0", "x");
    package_option("M001", "P01", "F003", "0", "");
    package_option("M001", "P01", "O001", "450.00", "O");
    package_option("M001", "P01", "O002", "300.00", "o");
    package_option("M001", "P01", "O003", "200.50", "O");
    // Added options take entries of their own directly after their parent, so the variable list of
    // P01 becomes O001 (0), O002 (1), A001 (2), A002 (3), O003 (4). The index checks in the tests
    // rest on this order.
    added_option("M001", "P01", "O002", "A001", "75.00");
    added_option("M001", "P01", "O002", "A002", "80.00");
    // The third value is the option whose record this is, the fourth the option whose price
    // changes, and the last the amount.
    adjustment("M001", "P01", "O003", "A001", "-25.00");
    adjustment("M001", "P01", "O003", "o001", "-50.00");  // targets O001: case is ignored
    adjustment("M001", "P01", "O003", "ZZZZ", "-1.00");   // not in the list: passed over
    adjustment("M001", "P01", "A002", "O003", "-10.00");  // an added option adjusts too
    package_option("M001", "P02", "F001", "0", "X");
    package_option("M001", "P02", "O001", "500.00", "O");
    package_option("M002", "P01", "O001", "100.00", "O");
  }
};

TEST_F(LoaderTest, LoadsThePackagesOfAModel) {
  open();
  // Starts at a value no load can give, so the 2 below must have been written by the call.
  int16_t count = -1;
  OPTIONPACKAGE* packages = GET_OPTION_PACK_DATA(0, 0, 0, &count);
  ASSERT_NE(packages, nullptr);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(texts(GET_PACKAGE_NAMES(), 2), (Strings{"BASE", "LUX"}));
  // The name array is closed by a null slot after its two entries.
  EXPECT_EQ(GET_PACKAGE_NAMES()[2], nullptr);
  EXPECT_EQ(GET_PACKAGE_PRICES()[1], 2500.0);
  EXPECT_EQ(GET_PACKAGE_SAVINGS()[0], 100.0);
  EXPECT_EQ(GET_MSRP(), 20000.0);
  EXPECT_EQ(GET_LEASE_ADJ(0), 50.0);
  EXPECT_EQ(GET_LEASE_ADJ(2), 60.0);
  // Indexes 0 to 2 reach the three adjustments of the model; an index past them answers 0.0
  // instead of reading on.
  EXPECT_EQ(GET_LEASE_ADJ(3), 0.0);

  const OPTIONPACKAGE& p = packages[0];
  EXPECT_STREQ(p.szPkgCode, "P01");
  // Lower-case x counts as X; a blank AUTOSELECT is in no list.
  EXPECT_EQ(texts(p.ppszFixedList, p.iNumFixedList), (Strings{"Air bags", "Radio"}));
  EXPECT_EQ(texts(p.ppszFixedCodes, p.iNumFixedList), (Strings{"F001", "F002"}));
  EXPECT_EQ(p.ppszFixedList[2], nullptr);

  // O001, O002 with its added options A001 and A002, O003.
  ASSERT_EQ(p.iNumVariableList, 5);
  // File order of the options with each parent's added options inserted after it: Mats is the
  // third option of the package but entry 4 of the list.
  EXPECT_EQ(texts(p.ppszVariableList, 5), (Strings{"Sunroof", "Alloys", "Locks", "Hubs", "Mats"}));
  // The added option A001 has class Q in its option record, yet its entry shows a blank: an added
  // entry does not take part under its own class.
  EXPECT_EQ(std::string(p.pcClass, 5), "PP  O");
  // The zeros mark the two added options, which cannot be chosen from the menu themselves.
  EXPECT_EQ(Ints(p.piSelectableMap, p.piSelectableMap + 5), (Ints{1, 1, 0, 0, 1}));
  EXPECT_EQ(Ints(p.piSelectedMap, p.piSelectedMap + 5), (Ints{0, 0, 0, 0, 0}));
  EXPECT_EQ(std::vector<double>(p.pdOptionPrices, p.pdOptionPrices + 5),
            (std::vector<double>{450.0, 300.0, 75.0, 80.0, 200.5}));
  // The parent holds list indexes, not codes; unused slots among the five are -1.
  EXPECT_EQ(Ints(p.ppiAddedOptions[1], p.ppiAddedOptions[1] + 5), (Ints{2, 3, -1, -1, -1}));
  EXPECT_EQ(Ints(p.ppiAddedOptions[2], p.ppiAddedOptions[2] + 5), (Ints{-1, -1, -1, -1, -1}));
  // O003 adjusts the added option A001 and the option O001 (named o001), in OPTIONCC order.
  EXPECT_EQ(p.ppAdjustments[4][0].iOption, 2);
  EXPECT_EQ(p.ppAdjustments[4][0].dAmount, -25.0);
  // The lower-case o001 resolved to entry 0, the Sunroof option.
  EXPECT_EQ(p.ppAdjustments[4][1].iOption, 0);
  // ZZZZ takes up no slot: two of the three records found a target, so slot 2 is the first unused
  // one and holds -1.
  EXPECT_EQ(p.ppAdjustments[4][2].iOption, -1);
  EXPECT_EQ(p.ppAdjustments[0][0].iOption, -1);
  EXPECT_EQ(p.ppAdjustments[3][0].iOption, 4);  // A002 lowers O003
  EXPECT_EQ(p.ppAdjustments[3][0].dAmount, -10.0);

  char buffer[512];
  // Each record is a mark, a tab, the text, a tab, the price right-aligned in six columns and a
  // closing bar. The 200.50 of Mats shows as 200 here although the price array keeps 200.5.
  EXPECT_EQ(IGETOPTIONS(0, buffer), 5);
  EXPECT_STREQ(buffer,
               "-\tSunroof\t   450|-\tAlloys\t   300|-\tLocks\t    75|-\tHubs\t    80|"
               "-\tMats\t   200|");
  EXPECT_EQ(IGETOPTIONS(1, buffer), 1);
  EXPECT_STREQ(buffer, "-\tSunroof\t   500|");
  EXPECT_TRUE(logged().empty());
}

TEST_F(LoaderTest, TheAccessorsAnswerOnlyForLoadedPackages) {
  open();
  // The old content shows that the call writes an empty text even when no package is loaded.
  char buffer[64] = "junk";
  EXPECT_EQ(IGETOPTIONS(0, buffer), 0);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(GET_OPTIONS_TOTAL(0), 0.0);
  EXPECT_EQ(GET_MSRP(), 0.0);
  int16_t count = 0;
  ASSERT_NE(GET_OPTION_PACK_DATA(0, 0, 0, &count), nullptr);
  // Two packages are loaded, so 2 is the first index past the end; -1 and 100 cover the other side
  // and a distant value.
  for (int16_t package : {-1, 2, 100}) {
    EXPECT_EQ(GET_FIXED_LIST(package), nullptr);
    EXPECT_EQ(GET_VARIABLE_LIST(package), nullptr);
    EXPECT_EQ(GET_NUM_FIXED_LIST(package), 0);
    EXPECT_EQ(GET_NUM_VARIABLE_LIST(package), 0);
    EXPECT_EQ(GET_OPTION_PRICES(package), nullptr);
    EXPECT_EQ(GET_SELECTABLE_MAP(package), nullptr);
    EXPECT_EQ(GET_SELECTED_MAP(package), nullptr);
    EXPECT_EQ(GET_OPTIONS_TOTAL(package), 0.0);
    EXPECT_EQ(IGETOPTIONS(package, buffer), 0);
    EXPECT_STREQ(buffer, "");
  }
  // The last valid index still answers after all the refused ones.
  EXPECT_EQ(GET_NUM_VARIABLE_LIST(1), 1);
}

TEST_F(LoaderTest, ASecondLoadOfTheSameModelKeepsSelectionsAnotherModelResetsThem) {
  open();
  int16_t count = 0;
  OPTIONPACKAGE* first = GET_OPTION_PACK_DATA(0, 0, 0, &count);
  ASSERT_NE(first, nullptr);
  // Menu items count selectable entries only: O001 is 0, O002 is 1 and O003 is 2, although O003 is
  // entry 4 of the list. The result is 1 here, where the choice changes the price of other
  // entries, and 0 for O001, which adjusts nothing.
  EXPECT_EQ(IHANDLEOPTIONSMENU(0, 2), 1);  // O003 (menu item 2): lowers O001 by 50
  EXPECT_EQ(IHANDLEOPTIONSMENU(0, 0), 0);  // O001
  // O001 costs 450 - 50 = 400 once O003 is selected, and O003 itself adds 200.5. The lowered price
  // of A001 does not count, as its parent O002 is not selected.
  EXPECT_EQ(GET_OPTIONS_TOTAL(0), 400.0 + 200.5);

  count = 0;
  // The same pointer comes back: the held set is served again, with its selections and its
  // adjusted prices, rather than rebuilt.
  EXPECT_EQ(GET_OPTION_PACK_DATA(0, 0, 0, &count), first);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(GET_OPTIONS_TOTAL(0), 400.0 + 200.5);
  EXPECT_EQ(GET_OPTION_PRICES(0)[0], 400.0);
  char names[64];
  // This entry also goes through the held set, so asking for the package names must not reset the
  // selection either.
  EXPECT_EQ(IGETPEPS(0, 0, names), 2);
  EXPECT_EQ(GET_OPTIONS_TOTAL(0), 400.0 + 200.5);

  // Loading model 1 replaces the set of model 0. Going back to model 0 afterwards builds it anew,
  // with O001 at its table price of 450 and nothing selected.
  ASSERT_NE(GET_OPTION_PACK_DATA(0, 0, 1, &count), nullptr);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(GET_MSRP(), 30000.0);
  EXPECT_EQ(GET_OPTIONS_TOTAL(0), 0.0);
  ASSERT_NE(GET_OPTION_PACK_DATA(0, 0, 0, &count), nullptr);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(GET_OPTIONS_TOTAL(0), 0.0);
  EXPECT_EQ(GET_OPTION_PRICES(0)[0], 450.0);
  EXPECT_EQ(GET_SELECTED_MAP(0)[4], 0);
}

// Requests outside the style table are refused: nothing is served, nothing logged, and the
// last request and the model values stay.
TEST_F(LoaderTest, RequestsOutsideTheStyleTableAreRefused) {
  open();
  int16_t count = 0;
  ASSERT_NE(GET_OPTION_PACK_DATA(0, 0, 0, &count), nullptr);
  // Leaves a selection behind, so the last check of the test can tell a fresh load from the old
  // set.
  EXPECT_EQ(IHANDLEOPTIONSMENU(0, 0), 0);
  for (auto [line, style, model] : {std::tuple<int16_t, int16_t, int16_t>{0, 0, 2},
                                    {1, 0, 0},
                                    {-1, 0, 0},
                                    {0, 1, 0},
                                    {0, 0, -1}}) {
    // Set to a non-zero value each round, so the 0 below proves that a refused request writes the
    // count.
    count = 7;
    EXPECT_EQ(GET_OPTION_PACK_DATA(line, style, model, &count), nullptr);
    EXPECT_EQ(count, 0);
    // A refused request also takes away the set that was held before it; only the model values
    // survive.
    EXPECT_EQ(GET_PACKAGE_NAMES(), nullptr);
    EXPECT_EQ(GET_NUM_VARIABLE_LIST(0), 0);
    SET_MSRP_AND_ADJUSTMENT_VALUES(line, style, model);
    // The price of the last model that was accepted, even after a direct request to set the values
    // from a refused one.
    EXPECT_EQ(GET_MSRP(), 20000.0);
  }
  char buffer[64];
  EXPECT_EQ(IGETPEPS(0, 5, buffer), 0);
  EXPECT_STREQ(buffer, "");
  EXPECT_TRUE(logged().empty());
  // The same model again is loaded afresh.
  ASSERT_NE(GET_OPTION_PACK_DATA(0, 0, 0, &count), nullptr);
  // The selection made before the refused requests is gone, although the model is the same.
  EXPECT_EQ(GET_SELECTED_MAP(0)[0], 0);
}

TEST_F(LoaderTest, KillGlobOptDataEmptiesTheSetAndTheNextRequestReloads) {
  open();
  int16_t count = 0;
  ASSERT_NE(GET_OPTION_PACK_DATA(0, 0, 0, &count), nullptr);
  // The selection has to be lost with the discarded set, which the check after the reload
  // confirms.
  IHANDLEOPTIONSMENU(0, 0);
  KILL_GLOB_OPT_DATA();
  EXPECT_EQ(GET_PACKAGE_NAMES(), nullptr);
  EXPECT_EQ(GET_PACKAGE_PRICES(), nullptr);
  EXPECT_EQ(GET_PACKAGE_SAVINGS(), nullptr);
  EXPECT_EQ(GET_NUM_FIXED_LIST(0), 0);
  EXPECT_EQ(GET_MSRP(), 20000.0);  // the model values stay
  ASSERT_NE(GET_OPTION_PACK_DATA(0, 0, 0, &count), nullptr);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(GET_SELECTED_MAP(0)[0], 0);
  // Closing the database discards the set too.
  VDBDEINITVELKDB();
  EXPECT_EQ(GET_PACKAGE_NAMES(), nullptr);
  EXPECT_EQ(GET_NUM_VARIABLE_LIST(0), 0);
  ASSERT_EQ(VDBINITVELKDB(0), 0);
}

// Every allocation of a load can fail: the load returns null, nothing of it is served, and
// the next request for the same model loads it whole.
TEST_F(LoaderTest, ALoadThatRunsOutOfMemoryIsDiscarded) {
  open();
  int16_t count = 0;
  bool completed = false;
  long n = 1;
  // Each round makes the next allocation in turn fail, until a load needs fewer than n and
  // succeeds. The bound of 500 ends the loop if that never happens.
  for (; !completed && n < 500; ++n) {
    SCOPED_TRACE(numbered("failing allocation ", n));
    // Without this the held set of the previous round would be served, and no allocation would be
    // reached.
    KILL_GLOB_OPT_DATA();
    velk::frame::fail_nth_allocation(n);
    OPTIONPACKAGE* packages = GET_OPTION_PACK_DATA(0, 0, 0, &count);
    // The hook must be off before the checks and the second request, or that reload could fail as
    // well.
    velk::frame::fail_nth_allocation(0);
    if (packages != nullptr) {
      completed = true;
      continue;
    }
    EXPECT_EQ(count, 0);
    EXPECT_EQ(GET_PACKAGE_NAMES(), nullptr);
    EXPECT_EQ(GET_NUM_VARIABLE_LIST(0), 0);
    // A failed load must not count as the held model: this request has to build the whole set,
    // down to the last entry of the list.
    ASSERT_NE(GET_OPTION_PACK_DATA(0, 0, 0, &count), nullptr);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(GET_NUM_VARIABLE_LIST(0), 5);
    EXPECT_STREQ(GET_VARIABLE_LIST(0)[4], "Mats");
  }
  EXPECT_TRUE(completed);
  // The loop still adds one after the successful round, so n ends one above the count that let the
  // load through; more than 40 means at least 39 rounds failed first.
  EXPECT_GT(n, 40);  // every block of both packages was made to fail once
}

TEST_F(LoaderTest, AModelWithoutPackagesLogsAndLoadsNothing) {
  model("M003", "1.00", "1", "2", "3");
  open();
  int16_t count = 0;
  ASSERT_NE(GET_OPTION_PACK_DATA(0, 0, 0, &count), nullptr);
  count = 9;
  // Model number 2 is in the style table, so this is not a refused request: the model values are
  // taken over and a message is logged, although no package is found.
  EXPECT_EQ(GET_OPTION_PACK_DATA(0, 0, 2, &count), nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(GET_NUM_FIXED_LIST(0), 0);
  EXPECT_EQ(GET_PACKAGE_NAMES(), nullptr);
  EXPECT_EQ(GET_MSRP(), 1.0);
  EXPECT_EQ(GET_LEASE_ADJ(1), 2.0);
  EXPECT_EQ(logged(), (Strings{"Err model code M003 optionp.dbf options module#2"}));
}

// Adds no rows, so each test writes the whole catalogue it needs.
class LoaderMessagesTest : public OptionCatalogueTest {};

// Covers option codes missing from the option table and a package without options. Each missing
// code is logged twice under two different numbers, and the entry is left out of its list while
// the rest of the package loads.
TEST_F(LoaderMessagesTest, MissingKeysAreLoggedWithTheirNumbers) {
  model("M001", "20000.00");
  package("M001", "P01", "BASE");
  package("M001", "P02", "NONE");  // no POPTION records
  option("O001", "P", "Sunroof");
  option("O002", "P", "Alloys");
  package_option("M001", "P01", "F404", "0", "X");   // #13, #6
  package_option("M001", "P01", "O001", "10", "O");  // with a missing added option
  package_option("M001", "P01", "O404", "20", "O");  // #8, #11
  added_option("M001", "P01", "O001", "A404", "5");  // #9, #12
  added_option("M001", "P01", "O001", "O002", "6");
  open();
  int16_t count = 0;
  OPTIONPACKAGE* packages = GET_OPTION_PACK_DATA(0, 0, 0, &count);
  ASSERT_NE(packages, nullptr);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(packages[0].iNumFixedList, 0);
  // Records were found for this package but none could be used: the array exists with zero
  // entries. The package without any records has a null array instead, so the count must be read
  // before the array.
  ASSERT_NE(packages[0].ppszFixedList, nullptr);
  EXPECT_EQ(texts(packages[0].ppszVariableList, packages[0].iNumVariableList),
            (Strings{"Sunroof", "Alloys"}));
  // A404 uses up no slot: the next added option, O002, stands in slot 0 and is entry 1 of the
  // list.
  EXPECT_EQ(packages[0].ppiAddedOptions[0][0], 1);
  // The price 6 comes from the added-option record.
  EXPECT_EQ(packages[0].pdOptionPrices[1], 6.0);
  EXPECT_EQ(packages[1].iNumFixedList, 0);
  EXPECT_EQ(packages[1].ppszFixedList, nullptr);
  EXPECT_EQ(packages[1].iNumVariableList, 0);
  EXPECT_EQ(packages[1].ppszVariableList, nullptr);
  char buffer[64] = "junk";
  EXPECT_EQ(IGETOPTIONS(1, buffer), 0);
  EXPECT_STREQ(buffer, "");
  // The texts are compared whole and in order: the fixed lists of both packages come first, then
  // the variable lists, where #9 and #8 of P01 and #7 of P02 precede #12 and #11 of P01.
  EXPECT_EQ(logged(), (Strings{
                          "Error option code F404 option.dbf (#13).",
                          "Error option code F404 in option.dbf (#6).",
                          "Error model code M001 pkg code P02 poption.dbf (#4).",
                          "Error option code A404 options.dbf (#9).",
                          "Error option code O404 in options.dbf (#8).",
                          "Error model code M001 and pkg code P02poption.dbf#7).",
                          "Error option code A404 in options (#12).",
                          "Error option code O404 in options.dbf #11).",
                      }));
}

// A model code shorter than the OPTIONP MOD_CODE field matches no package (the field keeps its
// trailing blanks), and nothing is logged: the seek itself finds the record.
TEST_F(LoaderMessagesTest, AShortModelCodeMatchesNoPackage) {
  model("M1");
  package("M1", "P01", "BASE");
  open();
  int16_t count = 5;
  EXPECT_EQ(GET_OPTION_PACK_DATA(0, 0, 0, &count), nullptr);
  EXPECT_EQ(count, 0);
  // The model values are set even though no package of the model is served.
  EXPECT_EQ(GET_MSRP(), 20000.0);
  EXPECT_TRUE(logged().empty());
}

TEST_F(LoaderMessagesTest, AddedOptionsBeyondFiveAndAdjustmentsBeyondEightAreLeftOut) {
  model("M001");
  package("M001", "P01", "BASE");
  option("O001", "P", "Parent");
  package_option("M001", "P01", "O001", "10", "O");
  // Seven added options for five slots: the last two are left out and logged once each as #14.
  for (int i = 1; i <= 7; ++i) {
    const std::string code = numbered("A00", i);
    option(code, " ", numbered("Added ", i));
    added_option("M001", "P01", "O001", code, std::to_string(i));
  }
  // Ten adjustments for eight slots: 1 to 5 target the added options, 6 to 10 the parent itself.
  // The two left over are logged as #15.
  for (int i = 1; i <= 10; ++i) {
    adjustment("M001", "P01", "O001", i <= 5 ? numbered("A00", i) : "O001",
               std::to_string(i) + ".25");
  }
  open();
  int16_t count = 0;
  OPTIONPACKAGE* packages = GET_OPTION_PACK_DATA(0, 0, 0, &count);
  ASSERT_NE(packages, nullptr);
  const OPTIONPACKAGE& p = packages[0];
  // The parent and the five added options that fit; the two left out get no entry in the list
  // either.
  ASSERT_EQ(p.iNumVariableList, 6);
  EXPECT_EQ(Ints(p.ppiAddedOptions[0], p.ppiAddedOptions[0] + 5), (Ints{1, 2, 3, 4, 5}));
  EXPECT_STREQ(p.ppszVariableList[5], "Added 5");
  // OPTIONCC order is by OPT_ADJ: A001..A005 first, then O001 five times.
  Ints targets;
  for (int k = 0; k < 8; ++k) targets.push_back(p.ppAdjustments[0][k].iOption);
  EXPECT_EQ(targets, (Ints{1, 2, 3, 4, 5, 0, 0, 0}));
  EXPECT_EQ(logged(), (Strings{
                          "Error too many added options for option code O001 (#14).",
                          "Error too many added options for option code O001 (#14).",
                          "Error too many adjustments for option code O001 (#15).",
                          "Error too many adjustments for option code O001 (#15).",
                      }));
}

TEST_F(LoaderMessagesTest, AModelMissingFromModelDbfKeepsThePreviousValues) {
  model("M001", "20000.00", "50", "55", "60");
  model("M002", "30000.00", "40", "45", "48");
  package("M001", "P01", "BASE");
  package("M002", "P01", "STD");
  open();
  int16_t count = 0;
  // Loads M001 first, so there are previous values to keep.
  GET_OPTION_PACK_DATA(0, 0, 0, &count);
  EXPECT_EQ(GET_MSRP(), 20000.0);
  // MODEL.DBF loses M002 after the style table was built.
  cat.rows("MODEL", {{{"AR1", "", "M001", "Model M001", "20000.00", "50", "55", "60"}}});
  // Rewrites the tables on disk while the library stays open: model number 1 is still valid in the
  // style table, but its record can no longer be found.
  cat.build();
  ASSERT_NE(GET_OPTION_PACK_DATA(0, 0, 1, &count), nullptr);
  // The package of M002 loads all the same, so price and adjustments of M001 stand beside it.
  EXPECT_EQ(count, 1);
  EXPECT_EQ(GET_MSRP(), 20000.0);
  EXPECT_EQ(GET_LEASE_ADJ(1), 55.0);
  EXPECT_THAT(logged(), Contains("Err mod code AR1   M002 model.dbf options e#1."));
  EXPECT_THAT(logged(), Not(Contains(HasSubstr("M001 model.dbf"))));
}

TEST_F(LoaderMessagesTest, AMissingTableEndsTheLoadAndDiscardsTheHeldSet) {
  model("M001");
  model("M002");
  package("M001", "P01", "BASE");
  package("M002", "P01", "STD");
  option("O001", "P", "Sunroof");
  package_option("M001", "P01", "O001", "10", "O");
  open();
  int16_t count = 0;
  ASSERT_NE(GET_OPTION_PACK_DATA(0, 0, 0, &count), nullptr);
  // The files go only after a successful load, so the next request is the one that meets the
  // missing table. Table and index are both removed.
  std::filesystem::remove(cat.dir() / "OPTIONCC.DBF");
  std::filesystem::remove(cat.dir() / "OPTIONCC.CDX");
  count = 3;
  EXPECT_EQ(GET_OPTION_PACK_DATA(0, 0, 1, &count), nullptr);
  EXPECT_EQ(count, 0);
  // The earlier set of M001 is gone too: a load that fails does not fall back on the set it was to
  // replace.
  EXPECT_EQ(GET_PACKAGE_NAMES(), nullptr);
  EXPECT_EQ(GET_NUM_VARIABLE_LIST(0), 0);
  EXPECT_TRUE(logged().empty());
}

// Values wider than the fixed fields of the exported records are cut to fit; the wide option
// code is still used whole to find the option.
TEST_F(LoaderMessagesTest, WideCodesAndNamesAreCutToTheirFields) {
  // The code field is widened in both tables, so that F00123 is stored whole on each side and the
  // lookup can match.
  cat.widen("OPTIONP", "PKG_NAME", 6)
      .widen("POPTION", "OPT_CODE", 6)
      .widen("OPTION", "OPT_CODE", 6);
  model("M001");
  package("M001", "P01", "LUXURY");
  option("F00123", " ", "Long code");
  package_option("M001", "P01", "F00123", "0", "X");
  open();
  int16_t count = 0;
  OPTIONPACKAGE* packages = GET_OPTION_PACK_DATA(0, 0, 0, &count);
  ASSERT_NE(packages, nullptr);
  EXPECT_STREQ(GET_PACKAGE_NAMES()[0], "LUXU");
  // A lookup with the cut code F001 would find no option record and leave this list empty.
  ASSERT_EQ(packages[0].iNumFixedList, 1);
  EXPECT_STREQ(packages[0].ppszFixedCodes[0], "F001");
  EXPECT_STREQ(packages[0].ppszFixedList[0], "Long code");
  EXPECT_TRUE(logged().empty());
}

// A list holds every entry its counting walk found: no list stops at 100 entries.
TEST_F(LoaderMessagesTest, ListsHoldMoreThanAHundredEntries) {
  model("M001");
  package("M001", "P01", "BASE");
  // Numbers 100 to 214 give 115 options for the variable list, and 215 to 229 give 15 for the
  // fixed list, so only the first passes a hundred.
  for (int i = 100; i < 230; ++i) {
    const std::string code = numbered(i < 215 ? "O" : "F", i);
    option(code, "O", "Text " + code);
    package_option("M001", "P01", code, "1", i < 215 ? "O" : "X");
  }
  open();
  int16_t count = 0;
  ASSERT_NE(GET_OPTION_PACK_DATA(0, 0, 0, &count), nullptr);
  EXPECT_EQ(GET_NUM_VARIABLE_LIST(0), 115);
  EXPECT_STREQ(GET_VARIABLE_LIST(0)[114], "Text O214");
  EXPECT_EQ(GET_NUM_FIXED_LIST(0), 15);
  // Each record takes 19 characters here, 2185 in all with the closing null still to come, so 32
  // for each entry leaves ample room.
  std::string buffer(115 * 32, '#');
  EXPECT_EQ(IGETOPTIONS(0, buffer.data()), 115);
  // The leading bar belongs to the record before, which shows that the last entry starts cleanly
  // after it.
  EXPECT_THAT(std::string(buffer.c_str()), HasSubstr("|-\tText O214\t     1|"));
  EXPECT_TRUE(logged().empty());
}

// A package code or name cut to its field loses the blanks the cut leaves at its end: the
// exported texts never end in a blank.
TEST_F(LoaderMessagesTest, ACutCodeOrNameLosesTheBlanksBeforeTheCut) {
  // The wider fields hold the texts whole. The code "P1 23" is cut to three characters, "P1 ", and
  // the name "ABC DE" to four, "ABC "; each then loses its final blank.
  cat.widen("OPTIONP", "PKG_CODE", 5).widen("OPTIONP", "PKG_NAME", 6);
  model("M001");
  package("M001", "P1 23", "ABC DE");
  open();
  int16_t count = 0;
  OPTIONPACKAGE* packages = GET_OPTION_PACK_DATA(0, 0, 0, &count);
  ASSERT_NE(packages, nullptr);
  ASSERT_EQ(count, 1);
  EXPECT_STREQ(packages[0].szPkgCode, "P1");
  EXPECT_STREQ(GET_PACKAGE_NAMES()[0], "ABC");
}

// The payment figures follow the loaded model, its package price and the options selected.
TEST_F(LoaderTest, PaymentsPriceTheLoadedModelPackageAndSelection) {
  open();
  char names[64];
  // Asking for the package names is enough to load the model; no separate request for the option
  // data is made.
  ASSERT_EQ(IGETPEPS(0, 0, names), 2);
  EXPECT_EQ(IHANDLEOPTIONSMENU(0, 0), 0);  // O001, 450
  double tax = 0, financed = 0, payment = 0, total = 0, charge = 0, local = 0;
  EXPECT_EQ(SET_FINANCE_VALS(0, 0, 0, 100, 0, 0, 0, 0, 0, 0, 9, 48, &tax, &financed, &payment,
                             &total, &charge, &local),
            1);
  // The first amount passed in, the model price, the selected O001 and the package price of P01:
  // 100 + 20000 + 450 + 1000 = 21550.
  EXPECT_EQ(total, 100.0 + 20000.0 + 450.0 + 1000.0);
  double o[7] = {};
  EXPECT_EQ(SET_LEASE_VALS(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 36, &o[0], &o[1], &o[2], &o[3], &o[4],
                           &o[5], &o[6]),
            1);
  EXPECT_EQ(o[2], 20000.0 + 2500.0);           // package 1: nothing selected there
  // The second adjustment, 55, is applied as a percentage: 0.55 * 22500 = 12375.
  EXPECT_EQ(o[6], 0.55 * (20000.0 + 2500.0));  // LEASE_ADJ2 of M001
}

// A code that is in the variable list twice (an added option and an option of its own): an
// adjustment aimed at it targets the first occurrence; each occurrence has its own price.
TEST_F(LoaderMessagesTest, AnAdjustmentTargetsTheFirstOccurrenceOfItsCode) {
  model("M001");
  package("M001", "P01", "BASE");
  option("O001", "P", "Parent");
  option("O002", "Q", "Twice");
  package_option("M001", "P01", "O001", "10", "O");
  package_option("M001", "P01", "O002", "30", "O");
  // Puts O002 in the list as entry 1, right after its parent; its own record makes it entry 2.
  added_option("M001", "P01", "O001", "O002", "20");
  adjustment("M001", "P01", "O001", "O002", "-5");
  open();
  int16_t count = 0;
  OPTIONPACKAGE* packages = GET_OPTION_PACK_DATA(0, 0, 0, &count);
  ASSERT_NE(packages, nullptr);
  const OPTIONPACKAGE& p = packages[0];
  ASSERT_EQ(p.iNumVariableList, 3);
  // Only the occurrence with a record of its own carries class Q; the added one is blank.
  EXPECT_EQ(std::string(p.pcClass, 3), "P Q");
  EXPECT_EQ(std::vector<double>(p.pdOptionPrices, p.pdOptionPrices + 3),
            (std::vector<double>{10.0, 20.0, 30.0}));
  EXPECT_EQ(p.ppAdjustments[0][0].iOption, 1);
  EXPECT_EQ(p.ppAdjustments[0][1].iOption, -1);
  // Selecting O001 applies its -5 to entry 1 alone: 20 becomes 15, while entry 2 keeps its 30.
  EXPECT_EQ(IHANDLEOPTIONSMENU(0, 0), 1);
  EXPECT_EQ(GET_OPTION_PRICES(0)[1], 15.0);
  EXPECT_EQ(GET_OPTION_PRICES(0)[2], 30.0);
}

}  // namespace
