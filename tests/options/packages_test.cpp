#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/memory.h"
#include "option_catalogue.h"
#include "velk600.h"

namespace {

// PREFIX followed by the number I ("P0" and 3 give "P03").
std::string numbered(const char* prefix, int i) {
  std::string text(prefix);
  text += std::to_string(i);
  return text;
}

using velk::testing::OptionCatalogueTest;
using Strings = std::vector<std::string>;

// M001 (model 0): three packages sharing F001; M002 (1): one package; M003 (2): seven
// packages; M004 (3): two packages without fixed-list entries.
class PackagesTest : public OptionCatalogueTest {
 protected:
  PackagesTest() {
    for (const char* code : {"M001", "M002", "M003", "M004"}) model(code);
    option("F001", " ", "Air bags");
    option("F002", " ", "Radio");
    option("F003", " ", "Clock");
    option("f001", " ", "Air bags (rear)");
    option("O001", "P", "Sunroof");
    package("M001", "P01", "BASE", "1000.00", "100.00");
    package("M001", "P02", "LUX", "2500.00", "300.00");
    package("M001", "P03", "SPRT", "1800.50", "0");
    package_option("M001", "P01", "F001", "0", "X");
    package_option("M001", "P01", "F002", "0", "X");
    package_option("M001", "P01", "O001", "450", "O");
    package_option("M001", "P02", "F001", "0", "X");
    package_option("M001", "P02", "f001", "0", "X");  // another code to the exact map
    package_option("M001", "P03", "F001", "0", "X");
    package_option("M001", "P03", "F003", "0", "X");
    package("M002", "P01", "ONE");
    package_option("M002", "P01", "F001", "0", "X");
    package_option("M002", "P01", "F002", "0", "X");
    for (int p = 1; p <= 7; ++p) {
      const std::string code = numbered("P0", p);
      package("M003", code, numbered("N", p));
      package_option("M003", code, "F001", "0", "X");
    }
    package("M004", "P01", "E1");
    package("M004", "P02", "E2");
    package_option("M004", "P01", "O001", "10", "O");
  }
};

TEST_F(PackagesTest, PackageNamesContentsAndPrices) {
  open();
  char buffer[256];
  EXPECT_EQ(IGETPEPS(0, 0, buffer), 3);
  EXPECT_STREQ(buffer, "BASE|LUX|SPRT|");

  double price = -1, savings = -1;
  EXPECT_EQ(IGETPEPITEMS(0, &price, &savings, buffer), 2);
  EXPECT_STREQ(buffer, "Air bags|Radio|");
  EXPECT_EQ(price, 1000.0);
  EXPECT_EQ(savings, 100.0);
  VGETPEPPRICE(2, &price, &savings);
  EXPECT_EQ(price, 1800.5);
  EXPECT_EQ(savings, 0.0);

  for (int16_t package : {-1, 3}) {
    price = savings = -1;
    EXPECT_EQ(IGETPEPITEMS(package, &price, &savings, buffer), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(price, 0.0);
    EXPECT_EQ(savings, 0.0);
    price = savings = -1;
    VGETPEPPRICE(package, &price, &savings);
    EXPECT_EQ(price, 0.0);
    EXPECT_EQ(savings, 0.0);
  }
  EXPECT_EQ(IGETPEPS(0, 9, buffer), 0);
  EXPECT_STREQ(buffer, "");
}

TEST_F(PackagesTest, ThePepMapListsEachCodeOnceWithAMarkPerPackage) {
  open();
  char items[256], map[256];
  EXPECT_EQ(IGETPEPMAP(0, 0, items, map), 4);
  EXPECT_STREQ(items, "Air bags|Radio|Air bags (rear)|Clock|");
  EXPECT_STREQ(map, "X\tX\tX|X\t-\t-|-\tX\t-|-\t-\tX|");

  int16_t distinct = -1;
  const PEPMAPITEM* pep = GETPEPMAP(&distinct);
  ASSERT_NE(pep, nullptr);
  EXPECT_EQ(distinct, 4);
  EXPECT_STREQ(pep[2].szOptCode, "f001");
  EXPECT_EQ(pep[0].pszText, GET_FIXED_LIST(0)[0]);  // points into the first package's list
  EXPECT_EQ(pep[4].pszText, nullptr);               // 6 entries, 4 items, the rest unused
  EXPECT_STREQ(pep[4].szOptCode, "");

  EXPECT_EQ(IGETPEPMAP(0, 1, items, map), 2);  // one package: no tabs
  EXPECT_STREQ(items, "Air bags|Radio|");
  EXPECT_STREQ(map, "X|X|");
}

TEST_F(PackagesTest, ModelsWithoutAMapGiveEmptyTexts) {
  open();
  char items[256] = "junk", map[256] = "junk", names[256];
  // Seven packages: more than a map record has marks for.
  EXPECT_EQ(IGETPEPS(0, 2, names), 7);
  EXPECT_EQ(IGETPEPMAP(0, 2, items, map), 0);
  EXPECT_STREQ(items, "");
  EXPECT_STREQ(map, "");
  EXPECT_EQ(logged(), (Strings{"Error too many packages for pep map of model code M003 (#16)."}));

  // Packages without fixed-list entries: one empty record.
  EXPECT_EQ(IGETPEPMAP(0, 3, items, map), 0);
  EXPECT_STREQ(items, "");
  EXPECT_STREQ(map, "");
  int16_t distinct = -1;
  const PEPMAPITEM* pep = GETPEPMAP(&distinct);
  ASSERT_NE(pep, nullptr);
  EXPECT_EQ(distinct, 0);
  EXPECT_STREQ(pep[0].szOptCode, "");
  EXPECT_EQ(IGETPEPS(0, 3, names), 2);
  EXPECT_STREQ(names, "E1|E2|");
  double price = -1, savings = -1;
  EXPECT_EQ(IGETPEPITEMS(1, &price, &savings, items), 0);
  EXPECT_STREQ(items, "");
  EXPECT_EQ(price, 1000.0);

  // A map that cannot be allocated (the model is loaded already).
  EXPECT_EQ(IGETPEPS(0, 0, names), 3);
  velk::frame::fail_nth_allocation(1);
  EXPECT_EQ(IGETPEPMAP(0, 0, items, map), 0);
  velk::frame::fail_nth_allocation(0);
  EXPECT_STREQ(items, "");
  EXPECT_STREQ(map, "");
  EXPECT_EQ(IGETPEPMAP(0, 0, items, map), 4);
}

// Six packages fill the marks of a map record exactly.
TEST_F(PackagesTest, SixPackagesStillGetAMap) {
  model("M005");
  for (int p = 1; p <= 6; ++p) {
    const std::string code = numbered("P0", p);
    package("M005", code, numbered("S", p));
    package_option("M005", code, "F002", "0", "X");
  }
  open();
  char items[256], map[256];
  EXPECT_EQ(IGETPEPMAP(0, 4, items, map), 1);
  EXPECT_STREQ(items, "Radio|");
  EXPECT_STREQ(map, "X\tX\tX\tX\tX\tX|");
  EXPECT_TRUE(logged().empty());
}

// The map is rebuilt on every call and survives a reload from the cache; the packages it
// points into are freed after it.
TEST_F(PackagesTest, TheMapIsRebuiltOnEveryCall) {
  open();
  char items[256], map[256];
  EXPECT_EQ(IGETPEPMAP(0, 0, items, map), 4);
  EXPECT_EQ(IHANDLEOPTIONSMENU(0, 0), 0);
  EXPECT_EQ(IGETPEPMAP(0, 0, items, map), 4);
  EXPECT_EQ(GET_SELECTED_MAP(0)[0], 1);  // the cached set was reused
  EXPECT_STREQ(map, "X\tX\tX|X\t-\t-|-\tX\t-|-\t-\tX|");
  KILL_GLOB_OPT_DATA();
  int16_t distinct = -1;
  const PEPMAPITEM* pep = GETPEPMAP(&distinct);  // nothing loaded: one empty record
  ASSERT_NE(pep, nullptr);
  EXPECT_EQ(distinct, 0);
}

// Releasing one of the package lists discards the whole loaded set: nothing is served from
// what is left, and the next request for the same model loads it again (its selection gone).
TEST_F(PackagesTest, ReleasingAPackageListDiscardsTheLoadedSet) {
  struct Kill {
    const char* name;
    bool (*returns_null)();
  };
  const Kill kills[] = {
      {"KILL_PACKAGE_NAMES", [] { return KILL_PACKAGE_NAMES() == nullptr; }},
      {"KILL_PACKAGE_PRICES", [] { return KILL_PACKAGE_PRICES() == nullptr; }},
      {"KILL_PACKAGE_SAVINGS", [] { return KILL_PACKAGE_SAVINGS() == nullptr; }},
  };
  open();
  char items[256], map[256];
  for (const Kill& kill : kills) {
    SCOPED_TRACE(kill.name);
    ASSERT_EQ(IGETPEPMAP(0, 0, items, map), 4);  // the map points into the fixed lists
    ASSERT_EQ(IHANDLEOPTIONSMENU(0, 0), 0);      // a selection that a reload resets
    ASSERT_EQ(GET_SELECTED_MAP(0)[0], 1);
    EXPECT_TRUE(kill.returns_null());

    EXPECT_EQ(GET_PACKAGE_NAMES(), nullptr);
    EXPECT_EQ(GET_PACKAGE_PRICES(), nullptr);
    EXPECT_EQ(GET_PACKAGE_SAVINGS(), nullptr);
    double price = -1, savings = -1;
    EXPECT_EQ(IGETPEPITEMS(0, &price, &savings, items), 0);
    EXPECT_STREQ(items, "");
    EXPECT_EQ(price, 0.0);
    EXPECT_EQ(savings, 0.0);
    price = savings = -1;
    VGETPEPPRICE(1, &price, &savings);
    EXPECT_EQ(price, 0.0);
    EXPECT_EQ(savings, 0.0);
    EXPECT_EQ(IGETOPTIONS(0, items), 0);
    EXPECT_EQ(GET_FIXED_LIST(0), nullptr);
    EXPECT_EQ(GET_OPTIONS_TOTAL(0), 0.0);
    int16_t distinct = -1;
    ASSERT_NE(GETPEPMAP(&distinct), nullptr);
    EXPECT_EQ(distinct, 0);

    // The same model again is loaded anew.
    EXPECT_EQ(IGETPEPS(0, 0, items), 3);
    EXPECT_STREQ(items, "BASE|LUX|SPRT|");
    EXPECT_EQ(GET_SELECTED_MAP(0)[0], 0);
    price = savings = -1;
    EXPECT_EQ(IGETPEPITEMS(1, &price, &savings, items), 2);
    EXPECT_STREQ(items, "Air bags|Air bags (rear)|");
    EXPECT_EQ(price, 2500.0);
    EXPECT_EQ(savings, 300.0);
  }
}

}  // namespace
