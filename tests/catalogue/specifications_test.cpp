// The specifications of a model: codes from MODEL.DBF resolved through SPEC.DBF, labelled by
// MODELLAB.DBF and ordered by the categories of SPEC_CAT.DBF.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../colours/library_session.h"
#include "catalogue/specifications.h"
#include "catalogue_fixture.h"
#include "frame/memory.h"
#include "velk600.h"

namespace velk::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Model line AR1 (no styles) with model M001 whose five specification fields hold CODES; the
// labels are Engine, "Transmission:", Brakes, Seats, Wheels.
void catalogue_with(CatalogueFixture& cat, const std::vector<std::string>& codes,
                    const std::vector<std::pair<std::string, std::string>>& categories = {
                        {"A", "Mechanical"}, {"B", "Comfort"}}) {
  cat.row("MODELLIN", {"VELK", "AR1", "Arden", "F", "12345.00", "15990.00", "450.00", "CLIP"});
  std::vector<std::string> model = {"AR1", "", "M001", "Arden GL", "14000.00", "0", "0", "0"};
  // The codes follow eight leading fields, so the first code is field 9 of the record, counted
  // from 1. Labels go by position: the first code field takes label 001, the second 002, and so
  // on.
  model.insert(model.end(), codes.begin(), codes.end());
  cat.row("MODEL", model);
  int seq = 1;
  for (const char* label : {"Engine", "Transmission:", "Brakes", "Seats", "Wheels"}) {
    cat.row("MODELLAB", {"00" + std::to_string(seq++), label});
  }
  cat.row("SPEC", {"E1", "B", "2.0 litre"});
  cat.row("SPEC", {"T1", "A", "Five-speed manual"});
  // The lower-case type must match category A, and the trailing blanks of the text must be
  // trimmed. Z1 and E0 below are found in the table but cannot be listed: one has a type outside
  // the default categories, the other has no text.
  cat.row("SPEC", {"BR", "a", "Disc   "});
  cat.row("SPEC", {"Z1", "Z", "In no category"});
  cat.row("SPEC", {"E0", "A", ""});
  for (const auto& [type, text] : categories) cat.row("SPEC_CAT", {type, text});
}

// One answer of IGETSPECS. Labels and values run in parallel, each entry closed by '|', so the nth
// label belongs to the nth value.
struct Listing {
  int16_t count = -1;
  std::string labels;
  std::string values;
};

Listing specs_of(int16_t line, int16_t model) {
  std::vector<char> labels(4096, '#');
  std::vector<char> values(4096, '#');
  Listing listing;
  listing.count = IGETSPECS(line, model, labels.data(), values.data());
  listing.labels = labels.data();
  listing.values = values.data();
  return listing;
}

TEST(Specifications, OrderedByCategoryWhateverTheFieldOrder) {
  CatalogueFixture cat;
  // The fields hold types B, A and a. Category A comes first and takes T1 and BR in field order,
  // then B takes E1, so the first field is listed last. Each entry keeps the label of its own
  // field, wherever it ends up.
  catalogue_with(cat, {"E1", "T1", "BR", "ppp", ""});
  LibrarySession session(cat);

  char** data = GET_SPECIFICATION_DATA(0, 0, 0);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(catalogue::specification_count(), 3);
  EXPECT_STREQ(data[0], "Transmission:\tFive-speed manual");  // no second colon
  EXPECT_STREQ(data[1], "Brakes:\tDisc");
  EXPECT_STREQ(data[2], "Engine:\t2.0 litre");
  // The array has one entry for each of the five labels, whatever the count. Unused entries are
  // empty strings, not null, and a null pointer closes the array.
  EXPECT_STREQ(data[3], "");
  EXPECT_STREQ(data[4], "");
  EXPECT_EQ(data[5], nullptr);
  EXPECT_EQ(KILL_SPECIFICATION_DATA(&data), 0);
  EXPECT_EQ(data, nullptr);

  const Listing listing = specs_of(0, 0);
  EXPECT_EQ(listing.count, 3);
  EXPECT_EQ(listing.labels, "Transmission:|Brakes:|Engine:|");
  EXPECT_EQ(listing.values, "Five-speed manual|Disc|2.0 litre|");
  EXPECT_THAT(LibrarySession::error_log(), IsEmpty());

  // The first (specification count) labels of MODELLAB.DBF.
  char** labels = GET_SPECIFICATION_LABELS();
  ASSERT_NE(labels, nullptr);
  EXPECT_STREQ(labels[0], "Engine");
  EXPECT_STREQ(labels[1], "Transmission:");
  EXPECT_STREQ(labels[2], "Brakes");
  EXPECT_EQ(labels[3], nullptr);
  KILL_CHAR_ARRAY(&labels, 3);
}

TEST(Specifications, InvalidCodes) {
  struct Case {
    const char* code;
    int16_t invalid;
  };
  // A code is invalid when it is null, blank, or exactly three times the same letter out of D, E,
  // F and P, in either letter case. Trailing blanks are ignored but leading ones count: "PPP  " is
  // invalid while " PPP" is an ordinary code. Four letters, mixed letters and other tripled
  // letters such as GGG are ordinary too.
  for (const Case& c :
       {Case{"DDD", 1}, Case{"eee", 1}, Case{"FfF", 1}, Case{"PPP  ", 1}, Case{"", 1},
        Case{"     ", 1}, Case{"DDDD", 0}, Case{" PPP", 0}, Case{"ABC", 0}, Case{"PP", 0},
        Case{"DDE", 0}, Case{"PDD", 0}, Case{"dDd ", 1}, Case{"GGG", 0}, Case{"E\tE", 0}}) {
    EXPECT_EQ(INVALID_FLD(c.code), c.invalid) << '"' << c.code << '"';
  }
}

TEST(Specifications, InvalidCodesAreSkippedSilently) {
  CatalogueFixture cat;
  catalogue_with(cat, {"DDD", "eee", "FfF", "pPp", ""});
  LibrarySession session(cat);

  // These codes mean that a field holds no specification, so nothing is written to the log. An
  // ordinary code that SPEC.DBF lacks is logged instead.
  const Listing listing = specs_of(0, 0);
  EXPECT_EQ(listing.count, 0);
  EXPECT_THAT(listing.labels, IsEmpty());
  EXPECT_THAT(listing.values, IsEmpty());
  EXPECT_EQ(catalogue::specification_count(), 0);
  EXPECT_THAT(LibrarySession::error_log(), IsEmpty());
}

TEST(Specifications, CodeMissingFromSpecIsLoggedAndTheWalkGoesOn) {
  CatalogueFixture cat;
  catalogue_with(cat, {"X9", "T1", "DDD", "NOPE", "E1"});
  LibrarySession session(cat);

  const Listing listing = specs_of(0, 0);
  EXPECT_EQ(listing.count, 2);
  // T1 sits in the second code field and E1 in the fifth, hence Transmission and Wheels. The codes
  // skipped in between do not shift the labels.
  EXPECT_EQ(listing.labels, "Transmission:|Wheels:|");
  const std::string log = LibrarySession::error_log();
  // The code is padded to five characters in the message, and the field number counts from the
  // start of the MODEL record: X9 is in the first code field, 9, and NOPE in the fourth, 12.
  EXPECT_THAT(log, HasSubstr("***\tError locating specification data for X9   , field==9 (#2)."));
  EXPECT_THAT(log, HasSubstr("***\tError locating specification data for NOPE , field==12 (#2)."));
}

TEST(Specifications, UncategorisedAndEmptySpecificationsAreCountedNotListed) {
  CatalogueFixture cat;
  catalogue_with(cat, {"Z1", "E0", "T1", "", ""});
  LibrarySession session(cat);

  const Listing listing = specs_of(0, 0);
  // The two counts differ on purpose. specification_count() includes every code found in SPEC.DBF,
  // here Z1, E0 and T1, while IGETSPECS returns the number of entries it wrote, here only T1.
  EXPECT_EQ(catalogue::specification_count(), 3);
  EXPECT_EQ(listing.count, 1);
  EXPECT_EQ(listing.labels, "Brakes:|");  // the label of the field that held T1
  EXPECT_EQ(listing.values, "Five-speed manual|");
}

TEST(Specifications, RepeatedCategoryTypeListsItsSpecificationsOnce) {
  CatalogueFixture cat;
  // The third category, "a", matches type A again because letter case is ignored. T1 and BR were
  // already listed under the first category and must not appear a second time.
  catalogue_with(cat, {"E1", "T1", "BR", "", ""},
                 {{"A", "Mechanical"}, {"B", "Comfort"}, {"a", "Mechanical again"}});
  LibrarySession session(cat);

  char** data = GET_SPECIFICATION_DATA(0, 0, 0);
  ASSERT_NE(data, nullptr);
  EXPECT_STREQ(data[0], "Transmission:\tFive-speed manual");
  EXPECT_STREQ(data[1], "Brakes:\tDisc");
  EXPECT_STREQ(data[2], "Engine:\t2.0 litre");
  EXPECT_STREQ(data[3], "");
  KILL_SPECIFICATION_DATA(&data);
  EXPECT_EQ(specs_of(0, 0).count, 3);
}

// A category type is compared whole: AB (in a table whose TYPE is wider than usual) lists no
// specification of type A, and the empty type lists those whose type is blank.
TEST(Specifications, CategoryTypesAreComparedWhole) {
  CatalogueFixture cat;
  cat.widen("SPEC_CAT", "TYPE", 2);
  // Categories are taken in the order of their records, not by letter. AB takes nothing, B takes
  // E1, the empty type takes U1 and A comes last with T1. Comparing only the first letter would
  // let AB take T1 and put it first.
  catalogue_with(cat, {"E1", "T1", "U1", "", ""},
                 {{"AB", "Two letters"}, {"B", "Comfort"}, {"", "Untyped"}, {"A", "Mechanical"}});
  cat.row("SPEC", {"U1", "", "Untyped thing"});
  LibrarySession session(cat);

  char** data = GET_SPECIFICATION_DATA(0, 0, 0);
  ASSERT_NE(data, nullptr);
  EXPECT_STREQ(data[0], "Engine:\t2.0 litre");
  EXPECT_STREQ(data[1], "Brakes:\tUntyped thing");
  EXPECT_STREQ(data[2], "Transmission:\tFive-speed manual");
  EXPECT_STREQ(data[3], "");
  KILL_SPECIFICATION_DATA(&data);
}

TEST(Specifications, ModelKeyNotFoundGivesNoSpecifications) {
  CatalogueFixture cat;
  // A model code stored in lower case is held as stored but indexed upper case, so its key is
  // not found; the failed seek leaves the next model (of BX2) current.
  cat.row("MODELLIN", {"VELK", "AR1", "Arden", "F", "12345.00", "15990.00", "450.00", "CLIP"});
  cat.row("MODELLIN", {"VELK", "BX2", "Bexley", "F", "12345.00", "15990.00", "450.00", "CLIP"});
  cat.row("MODEL", {"AR1", "", "m001", "Arden GL", "14000.00", "0", "0", "0", "T1"});
  cat.row("MODEL", {"BX2", "", "B001", "Bexley", "14000.00", "0", "0", "0", "T1"});
  cat.row("MODELLAB", {"001", "Transmission"});
  cat.row("SPEC", {"T1", "A", "Five-speed manual"});
  cat.row("SPEC_CAT", {"A", "Mechanical"});
  LibrarySession session(cat);
  // The model of BX2 does list T1, so the empty result for AR1 below comes from its missing key
  // and not from the other tables. It also leaves a count of 1, which the next call has to set
  // back to 0.
  ASSERT_EQ(specs_of(1, 0).count, 1);

  char** data = GET_SPECIFICATION_DATA(0, 0, 0);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(catalogue::specification_count(), 0);
  // The record left current by the failed seek holds T1 as well. Reading it without checking the
  // seek would list the specification of BX2 under AR1.
  EXPECT_STREQ(data[0], "");
  KILL_SPECIFICATION_DATA(&data);
  EXPECT_THAT(LibrarySession::error_log(),
              HasSubstr("***\tError locating specification data for mll==0, sty==0, mod==0 in "
                        "model.dbf (#1)."));
  const Listing listing = specs_of(0, 0);
  EXPECT_EQ(listing.count, 0);
  EXPECT_THAT(listing.labels, IsEmpty());
  EXPECT_THAT(listing.values, IsEmpty());
}

TEST(Specifications, ModelOutsideTheTableGivesNothing) {
  CatalogueFixture cat;
  catalogue_with(cat, {"E1", "T1", "BR", "", ""});
  LibrarySession session(cat);

  // Each pair has one number just outside the table or far beyond it. Such numbers are turned away
  // without a log line, whereas a valid number whose key is not found is logged.
  for (auto [line, model] :
       std::vector<std::pair<int16_t, int16_t>>{{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {0, 32767}}) {
    const Listing listing = specs_of(line, model);
    EXPECT_EQ(listing.count, 0);
    EXPECT_THAT(listing.labels, IsEmpty());
    EXPECT_THAT(listing.values, IsEmpty());
    EXPECT_EQ(catalogue::specification_count(), 0);
  }
  EXPECT_THAT(LibrarySession::error_log(), IsEmpty());
}

TEST(Specifications, NoMemoryOrNoCategoryLeavesTheCountAsItWas) {
  CatalogueFixture cat;
  catalogue_with(cat, {"E1", "T1", "BR", "", ""});
  LibrarySession session(cat);
  // This sets the count to 3 first, so that the checks below can tell a count left alone from one
  // reset to 0.
  ASSERT_EQ(specs_of(0, 0).count, 3);

  const long allocations = for_each_failing_allocation(
      [] {
        char** data = GET_SPECIFICATION_DATA(0, 0, 0);
        // The result is noted before the release, because KILL_SPECIFICATION_DATA sets the pointer
        // to null.
        const bool got = data != nullptr;
        KILL_SPECIFICATION_DATA(&data);
        return got;
      },
      [](bool got, long n) {
        EXPECT_FALSE(got) << n;
        EXPECT_EQ(catalogue::specification_count(), 3) << n;
      });
  EXPECT_GE(allocations, 3);  // the result array, the working entries, the category list

  frame::fail_nth_allocation(1);
  const Listing listing = specs_of(0, 0);
  // Zero switches the failure off again, so that it cannot reach later allocations.
  frame::fail_nth_allocation(0);
  EXPECT_EQ(listing.count, 0);
  EXPECT_THAT(listing.labels, IsEmpty());
  EXPECT_THAT(listing.values, IsEmpty());
}

TEST(Specifications, MissingTagGivesEveryEntryEmpty) {
  CatalogueFixture cat;
  catalogue_with(cat, {"E1", "T1", "BR", "", ""});
  cat.tags("MODELLAB", {});
  LibrarySession session(cat);

  char** data = GET_SPECIFICATION_DATA(0, 0, 0);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(catalogue::specification_count(), 0);
  // Without its tag MODELLAB yields no specification, yet the array still has its five entries, so
  // a caller can walk it as usual. Nothing is logged.
  for (int i = 0; i < 5; ++i) EXPECT_STREQ(data[i], "") << i;
  KILL_SPECIFICATION_DATA(&data);
  EXPECT_THAT(LibrarySession::error_log(), IsEmpty());
}

TEST(Specifications, NoCategoryGivesNoResult) {
  CatalogueFixture cat;
  catalogue_with(cat, {"E1", "T1", "BR", "", ""}, {});
  LibrarySession session(cat);
  // With no category there is no array at all, unlike a model without specifications, which gives
  // an array of empty strings. A caller has to check for null, as IGETSPECS does when it returns 0
  // here.
  EXPECT_EQ(GET_SPECIFICATION_DATA(0, 0, 0), nullptr);
  EXPECT_EQ(specs_of(0, 0).count, 0);
}

TEST(Specifications, NullPointersAreNeverWrittenThrough) {
  CatalogueFixture cat;
  catalogue_with(cat, {"E1", "T1", "BR", "", ""});
  LibrarySession session(cat);
  std::vector<char> buffer(64, '#');
  // One missing buffer makes the whole request return 0, although the model has three
  // specifications.
  EXPECT_EQ(IGETSPECS(0, 0, buffer.data(), nullptr), 0);
  EXPECT_EQ(buffer[0], '\0');  // the buffer given is still emptied
  // The mark is put back so that the next check cannot pass on the NUL written by the call before.
  buffer[0] = '#';
  EXPECT_EQ(IGETSPECS(0, 0, nullptr, buffer.data()), 0);
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_EQ(KILL_SPECIFICATION_DATA(nullptr), 0);
  // A null code is treated like an empty one, so a caller skips it as invalid.
  EXPECT_EQ(INVALID_FLD(nullptr), 1);
}

}  // namespace
}  // namespace velk::testing
