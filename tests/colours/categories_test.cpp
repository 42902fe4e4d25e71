// Category tables read in record order into CATEGORIES.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue_fixture.h"
#include "frame/memory.h"
#include "library_session.h"
#include "velk600.h"

namespace velk::testing {
namespace {

// Runs GET_CATEGORIES against small tables and checks the CATEGORIES array and the count it hands
// back. A test fills its CatalogueFixture before it opens a LibrarySession on it, and passes a
// list it received to KILL_CATEGORIES. The cases cover record order, cutting and trimming of the
// two texts, a table without records, an absent table and a failed allocation.
TableLayout category_layout(int type_width, int text_width) {
  return {{{"TYPE", 'C', type_width}, {"TEXT", 'C', text_width}}, {}};
}

TEST(Categories, RecordOrderWithTrailingBlanksRemoved) {
  CatalogueFixture cat;
  // An index in another order does not change the record order the list follows.
  cat.table("GROUPS", {{{"TYPE", 'C', 4}, {"TEXT", 'C', 30}}, {{"GROUPS", "TYPE"}}},
            {{{"B", "Body   "}}, {{" C", "  Cabin"}}, {{"A", "Axles"}}});
  LibrarySession session(cat);

  int16_t count = 0;
  CATEGORIES* list = GET_CATEGORIES("GROUPS.DBF", &count);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(count, 3);
  EXPECT_STREQ(list[0].szType, "B");
  EXPECT_STREQ(list[0].szText, "Body");
  EXPECT_STREQ(list[1].szType, " C");  // leading blanks stay
  EXPECT_STREQ(list[1].szText, "  Cabin");
  EXPECT_STREQ(list[2].szType, "A");
  EXPECT_EQ(KILL_CATEGORIES(list), nullptr);
  EXPECT_EQ(KILL_CATEGORIES(nullptr), nullptr);
}

TEST(Categories, WiderFieldsAreCutToTheRecord) {
  CatalogueFixture cat;
  const std::string long_text(45, 'x');
  // The second type shows the order of the steps: AB, four blanks and CD is cut to AB and two
  // blanks first, then trimmed to AB. Trimming before the cut would leave the two blanks in.
  cat.table("WIDE", category_layout(8, 45), {{{"ABCDEFGH", long_text}}, {{"AB    CD", "T"}}});
  LibrarySession session(cat);

  int16_t count = 0;
  CATEGORIES* list = GET_CATEGORIES("WIDE.DBF", &count);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(count, 2);
  EXPECT_STREQ(list[0].szType, "ABCD");
  EXPECT_EQ(std::string(list[0].szText), std::string(30, 'x'));
  EXPECT_STREQ(list[1].szType, "AB");
  KILL_CATEGORIES(list);
}

TEST(Categories, EmptyOrMissingTableGivesNoList) {
  CatalogueFixture cat;
  cat.table("EMPTY", category_layout(4, 30));
  LibrarySession session(cat);

  // Starting from 7 shows that the zero is written by the call.
  int16_t count = 7;
  EXPECT_EQ(GET_CATEGORIES("EMPTY.DBF", &count), nullptr);
  EXPECT_EQ(count, 0);
  count = 7;
  EXPECT_EQ(GET_CATEGORIES("NOSUCH.DBF", &count), nullptr);
  EXPECT_EQ(count, 0);
}

TEST(Categories, NoMemoryGivesNoListButTheCount) {
  CatalogueFixture cat;
  cat.table("GROUPS", category_layout(4, 30), {{{"A", "Axles"}}, {{"B", "Body"}}});
  LibrarySession session(cat);

  int16_t count = 0;
  frame::fail_nth_allocation(1);
  EXPECT_EQ(GET_CATEGORIES("GROUPS.DBF", &count), nullptr);
  frame::fail_nth_allocation(0);
  // The count is 2 although there is no list, so a caller has to test the pointer before reading
  // entries.
  EXPECT_EQ(count, 2);
}

}  // namespace
}  // namespace velk::testing
