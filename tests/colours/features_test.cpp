// Feature lists: a model's features grouped by FEAT_CAT.DBF category and the two host columns
// with their label rules.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue_fixture.h"
#include "frame/memory.h"
#include "library_session.h"
#include "velk600.h"

namespace velk::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Checks the features of a model in two forms: the FEATURE_ENTRY list of VDBGETFEATURES and the
// label and text columns of IGETFEATURES, where a bar ends each line. A feature reaches a model
// through a FEATLINK row, takes its type and text from FEATTEXT and its heading from the FEAT_CAT
// row of that type. catalogue_with writes these rows and must run before the LibrarySession opens.
// columns_of_list applies the label rules to a list, so that the two forms can be compared. Lists
// go back through KILL_FEATURES; the column buffers belong to the caller.
struct Feature {
  std::string code;
  std::string type;
  std::string text;
};

// Model line AR1 (no styles) with the models M001 and M002; M001 links to FEATURES in the order
// given (their codes sort in that order), FEAT_CAT.DBF lists CATEGORIES in record order.
void catalogue_with(CatalogueFixture& cat, const std::vector<Feature>& features,
                    const std::vector<std::pair<std::string, std::string>>& categories) {
  cat.row("MODELLIN", {"VELK", "AR1", "Arden", "F", "12345.00", "15990.00", "450.00", "CLIP"});
  cat.row("MODEL", {"AR1", "", "M001", "Arden GL", "14000.00", "0", "0", "0"});
  // M002 is model number 1 and gets no links from this function; the test for a model without
  // links relies on that.
  cat.row("MODEL", {"AR1", "", "M002", "Arden GT", "15000.00", "0", "0", "0"});
  for (const auto& [type, text] : categories) cat.row("FEAT_CAT", {type, text});
  // A feature takes two rows, the link from M001 to its code and the text under that code. Tests
  // that need a broken or differently written link add their own row afterwards.
  for (const Feature& f : features) {
    cat.row("FEATLINK", {"M001", f.code});
    cat.row("FEATTEXT", {f.code, f.type, f.text});
  }
}

const std::vector<std::pair<std::string, std::string>> kExteriorInterior = {{"EXT", "Exterior"},
                                                                            {"INT", "Interior"}};

// The two host columns of model M001, from buffers filled with garbage first.
struct Columns {
  // No valid result is negative, so -1 cannot be mistaken for the 0 of an empty answer.
  int16_t lines = -1;
  std::string labels;
  std::string texts;
};

// IGETFEATURES is not told how large the buffers are, so they must be big enough for the longest
// case: the 60 long features need 5454 characters of text column and a terminator. The strings are
// then read up to the terminator the call writes.
Columns features_of(int16_t model) {
  std::vector<char> labels(8192, '#');
  std::vector<char> texts(8192, '#');
  Columns columns;
  columns.lines = IGETFEATURES(0, model, labels.data(), texts.data());
  columns.labels = labels.data();
  columns.texts = texts.data();
  return columns;
}

TEST(Features, WorkedExample) {
  CatalogueFixture cat;
  catalogue_with(cat,
                 {{"F001", "INT", "Seats - Cloth bucket"},
                  {"F002", "EXT", "Mirrors - Dual power"},
                  {"F003", "EXT", "Mirrors - Heated"},
                  {"F004", "EXT", "Tinted glass"}},
                 kExteriorInterior);
  LibrarySession session(cat);

  int16_t count = 0;
  FEATURE_ENTRY* list = VDBGETFEATURES(0, 0, 0, &count);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(count, 4);
  // F002 comes first although F001 is linked first: the order of FEAT_CAT decides between
  // categories, and the link order counts only within one. EXT gives F002, F003 and F004, then INT
  // gives F001.
  EXPECT_STREQ(list[0].szCode, "F002");
  EXPECT_STREQ(list[0].szText, "Mirrors - Dual power");
  EXPECT_STREQ(list[0].szCatType, "EXT");
  EXPECT_STREQ(list[0].szCatText, "Exterior");
  EXPECT_STREQ(list[2].szCode, "F004");
  EXPECT_STREQ(list[3].szCode, "F001");
  EXPECT_STREQ(list[3].szCatText, "Interior");
  EXPECT_STREQ(list[4].szCode, "");  // the room for one more entry stays zero-filled
  EXPECT_EQ(KILL_FEATURES(list), nullptr);

  const Columns columns = features_of(0);
  // Four features and two category headings make six lines.
  EXPECT_EQ(columns.lines, 6);
  // In Mirrors - Dual power the hyphen is at position 8, so the label is the first seven
  // characters and a colon. F003 repeats that label and shows a blank, and F004 has no label and
  // shows a dot.
  EXPECT_EQ(columns.labels, "Exterior|Mirrors:| |.|Interior|Seats:|");
  EXPECT_EQ(columns.texts, " | Dual power| Heated|Tinted glass| | Cloth bucket|");
  EXPECT_THAT(LibrarySession::error_log(), IsEmpty());
}

// A case holds the columns without their heading line, which the test puts in front, because the
// features share the category EXT.
struct LabelCase {
  const char* name;
  std::vector<std::string> texts;  // features of one category, in link order
  const char* labels;              // after the heading line "Exterior|"
  const char* texts_column;        // after the heading line " |"
};

// GoogleTest finds this function by its name and argument type and prints the case name in
// messages instead of the bytes of the struct.
void PrintTo(const LabelCase& label_case, std::ostream* out) {
  *out << label_case.name;
}

class FeatureLabels : public ::testing::TestWithParam<LabelCase> {};

TEST_P(FeatureLabels, Column) {
  CatalogueFixture cat;
  std::vector<Feature> features;
  for (const std::string& text : GetParam().texts) {
    // The codes run F100, F101, F102 and so on. Starting at 100 keeps them at three digits, so
    // sorting them as text keeps the order of the list.
    features.push_back(
        {std::string("F").append(std::to_string(100 + features.size())), "EXT", text});
  }
  catalogue_with(cat, features, kExteriorInterior);
  LibrarySession session(cat);

  const Columns columns = features_of(0);
  EXPECT_EQ(columns.lines, static_cast<int16_t>(GetParam().texts.size() + 1));
  EXPECT_EQ(columns.labels, std::string("Exterior|") + GetParam().labels);
  EXPECT_EQ(columns.texts, std::string(" |") + GetParam().texts_column);
}

// A label needs a blank right after the first hyphen; otherwise the whole text stays and the label
// is a dot. For Roof- Sun the hyphen is at position 4, the label takes the three characters Roo
// and a colon, and the text goes on after the hyphen with its blank. A leading hyphen gives an
// empty label: after Mirrors: it differs and is written as nothing, but straight after a heading
// it equals the cleared label and shows as a blank.
INSTANTIATE_TEST_SUITE_P(
    Hyphens, FeatureLabels,
    ::testing::Values(
        LabelCase{"HyphenWithoutBlankKeepsTheWholeText", {"4-wheel drive"}, ".|", "4-wheel drive|"},
        LabelCase{"HyphenAtTheEnd", {"Trim -"}, ".|", "Trim -|"},
        LabelCase{"OnlyTheFirstHyphenCounts", {"4-wheel - drive"}, ".|", "4-wheel - drive|"},
        LabelCase{"CharacterBeforeTheHyphenBecomesTheColon", {"Roof- Sun"}, "Roo:|", " Sun|"},
        LabelCase{"SameLabelAgainShowsABlank",
                  {"Mirrors - Dual power", "Mirrors - Heated", "Mirrors - Folding"},
                  "Mirrors:| | |",
                  " Dual power| Heated| Folding|"},
        LabelCase{"SameLabelAfterAFeatureWithoutLabelIsShownAgain",
                  {"Mirrors - Dual power", "Tinted glass", "Mirrors - Heated"},
                  "Mirrors:|.|Mirrors:|",
                  " Dual power|Tinted glass| Heated|"},
        LabelCase{"LeadingHyphenGivesTheEmptyLabel",
                  {"Mirrors - Heated", "- Chrome trim"},
                  "Mirrors:||",
                  " Heated| Chrome trim|"},
        LabelCase{"LeadingHyphenAfterAHeadingEqualsTheClearedLabel",
                  {"- Chrome trim"},
                  " |",
                  " Chrome trim|"}),
    [](const auto& info) { return std::string(info.param.name); });

// The columns as the feature list of VDBGETFEATURES gives them: a heading where the entry's
// category type differs from the one before (starting from the empty type), then the label
// ("." without one, " " for a repeat) and the rest of the text.
Columns columns_of_list(const FEATURE_ENTRY* list, int16_t count) {
  Columns columns;
  columns.lines = 0;
  std::string previous_type;
  std::string previous_label;
  for (int i = 0; i < count; ++i) {
    const FEATURE_ENTRY& entry = list[i];
    // An exact comparison is enough, because the type in an entry is spelled as in its category: a
    // feature stored as int under the category INT must not start a second heading.
    if (entry.szCatType != previous_type) {
      previous_type = entry.szCatType;
      columns.labels.append(entry.szCatText).append("|");
      columns.texts += " |";
      // Forgetting the label here makes the first feature under a heading show its label again,
      // even if the last one of the category before had the same.
      previous_label.clear();
      ++columns.lines;
    }
    const std::string text = entry.szText;
    const std::size_t hyphen = text.find('-');
    std::string rest = text;
    // Only the first hyphen is examined. In 4-wheel - drive it is followed by w, so the later one
    // with a blank after it does not count.
    if (hyphen != std::string::npos && hyphen + 1 < text.size() && text[hyphen + 1] == ' ') {
      std::string label;
      // The character before the hyphen is dropped, usually a blank: Seats - Cloth has its hyphen
      // at 6 and keeps the five letters of Seats. With the hyphen at 0 the subtraction would wrap
      // round to the largest size and take in the whole text, so the label stays empty.
      if (hyphen > 0) label.append(text, 0, hyphen - 1).append(":");
      columns.labels += label == previous_label ? " " : label;
      // The real label is remembered even when a blank was shown for it, so a third feature in a
      // row with that label shows a blank too.
      previous_label = label;
      // The text starts right after the hyphen, so the blank that follows it stays in front.
      rest = text.substr(hyphen + 1);
    } else {
      columns.labels += ".";
      // A feature without a label breaks the run, so the next label is written out even if it was
      // the last one seen.
      previous_label.clear();
    }
    columns.labels += "|";
    columns.texts.append(rest).append("|");
    ++columns.lines;
  }
  return columns;
}

// IGETFEATURES writes its columns from the links without building the list: they are the
// columns of the list, with categories interleaved in the links, a type listed twice (the
// second time in lower case), a category of the empty type first (no heading: it equals the
// empty type columns start from), one without features and labels repeating across them.
TEST(Features, ColumnsAreThoseOfTheFeatureList) {
  CatalogueFixture cat;
  catalogue_with(cat,
                 {{"F001", "INT", "Seats - Cloth"},
                  {"F002", "", "Spare wheel"},
                  {"F003", "EXT", "Lights - Fog"},
                  {"F004", "int", "Seats - Heated"},
                  {"F005", "EXT", "Lights - Fog"},
                  {"F006", "", "- Jack"},
                  {"F007", "OTH", "Lights - Roof"}},
                 {{"", "No category"},
                  {"EXT", "Exterior"},
                  {"NON", "Nothing here"},
                  {"ext", "Exterior again"},
                  {"INT", "Interior"},
                  {"OTH", "Other"}});
  LibrarySession session(cat);
  int16_t count = 0;
  FEATURE_ENTRY* list = VDBGETFEATURES(0, 0, 0, &count);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(count, 7);
  const Columns expected = columns_of_list(list, count);
  KILL_FEATURES(list);
  const Columns columns = features_of(0);
  EXPECT_EQ(columns.lines, expected.lines);
  EXPECT_EQ(columns.labels, expected.labels);
  EXPECT_EQ(columns.texts, expected.texts);
  // The literal pins the result down apart from the rules in columns_of_list. The empty type comes
  // first without a heading: F002 gives the dot, and the empty label of F006 equals the cleared
  // one and gives the blank. NON and the second ext add no line, since one has no features and
  // those of the other are already listed.
  EXPECT_EQ(columns.labels, ".| |Exterior|Lights:| |Interior|Seats:| |Other|Lights:|");
}

TEST(Features, SameLabelAfterACategoryHeadingIsShownAgain) {
  CatalogueFixture cat;
  catalogue_with(cat, {{"F001", "EXT", "Lights - Fog"}, {"F002", "INT", "Lights - Reading"}},
                 kExteriorInterior);
  LibrarySession session(cat);
  const Columns columns = features_of(0);
  EXPECT_EQ(columns.lines, 4);
  // Both labels are the same, but the heading of the second category stands between them, so no
  // blank replaces the second one.
  EXPECT_EQ(columns.labels, "Exterior|Lights:|Interior|Lights:|");
  EXPECT_EQ(columns.texts, " | Fog| | Reading|");
}

TEST(Features, TypeInNoCategoryIsLeftOut) {
  CatalogueFixture cat;
  catalogue_with(
      cat,
      {{"F001", "EXT", "Tinted glass"}, {"F002", "ZZZ", "Nowhere"}, {"F003", "ext", "Roof rails"}},
      kExteriorInterior);
  LibrarySession session(cat);

  int16_t count = 0;
  FEATURE_ENTRY* list = VDBGETFEATURES(0, 0, 0, &count);
  // F002 is dropped because no category has the type ZZZ, and the other two features are still
  // listed. An unknown type costs one feature, whereas a link without a text costs the whole list.
  EXPECT_EQ(count, 2);  // types compare without regard to case
  KILL_FEATURES(list);
  const Columns columns = features_of(0);
  EXPECT_EQ(columns.lines, 3);
  EXPECT_EQ(columns.texts, " |Tinted glass|Roof rails|");
}

// FEAT_CAT.DBF and FEATTEXT.DBF keep a short type padded with blanks; both sides lose them.
TEST(Features, ShortTypeCodesMatchWithoutTheirBlanks) {
  CatalogueFixture cat;
  catalogue_with(cat, {{"F001", "EX", "Tinted glass"}}, {{"EX", "Exterior"}});
  LibrarySession session(cat);

  int16_t count = 0;
  FEATURE_ENTRY* list = VDBGETFEATURES(0, 0, 0, &count);
  ASSERT_EQ(count, 1);
  EXPECT_STREQ(list[0].szCatType, "EX");
  KILL_FEATURES(list);
}

TEST(Features, RepeatedCategoryTypeListsItsFeaturesOnce) {
  CatalogueFixture cat;
  catalogue_with(cat, {{"F001", "EXT", "Tinted glass"}, {"F002", "INT", "Cloth seats"}},
                 {{"EXT", "Exterior"}, {"INT", "Interior"}, {"ext", "Outside again"}});
  LibrarySession session(cat);

  int16_t categories = 0;
  CATEGORIES* list = GET_CATEGORIES("FEAT_CAT.DBF", &categories);
  EXPECT_EQ(categories, 3);  // the category list itself keeps every record
  KILL_CATEGORIES(list);

  int16_t count = 0;
  FEATURE_ENTRY* features = VDBGETFEATURES(0, 0, 0, &count);
  ASSERT_EQ(count, 2);
  // The first record of a repeated type supplies the heading text; Outside again does not appear.
  EXPECT_STREQ(features[0].szCatText, "Exterior");
  EXPECT_STREQ(features[1].szCatText, "Interior");
  // The entry after the second is still empty, so the repeated category did not write F001 there
  // once more.
  EXPECT_STREQ(features[2].szCode, "");
  KILL_FEATURES(features);
  EXPECT_EQ(features_of(0).labels, "Exterior|.|Interior|.|");
}

TEST(Features, LongLabelIsKeptWhole) {
  CatalogueFixture cat;
  const std::string label(220, 'L');
  catalogue_with(cat, {{"F001", "EXT", label + " - rest"}}, kExteriorInterior);
  // The label and the seven characters after it make 227, so the field has to be widened before it
  // can hold the text.
  cat.widen("FEATTEXT", "TEXT", 250);
  LibrarySession session(cat);

  const Columns columns = features_of(0);
  EXPECT_EQ(columns.labels, "Exterior|" + label + ":|");
  EXPECT_EQ(columns.texts, " | rest|");
}

// More links and text than a model usually has: every feature keeps its own text and place.
TEST(Features, ManyLongFeaturesKeepTheirTextsAndOrder) {
  CatalogueFixture cat;
  std::vector<Feature> features;
  std::string exterior = "Exterior|";
  std::string interior = "Interior|";
  std::string exterior_texts = " |";
  std::string interior_texts = " |";
  for (int i = 0; i < 60; ++i) {
    std::string text = "Feature ";
    text.append(std::to_string(i)).append(80, static_cast<char>('a' + i % 26));
    // Numbers divisible by three go to INT, the others to EXT. The links therefore alternate
    // between the categories, 20 features against 40, and the expected columns are gathered
    // separately for each and joined with Exterior first.
    const bool outside = i % 3 != 0;
    std::string code = "F";
    code += std::to_string(100 + i);
    features.push_back({code, outside ? "EXT" : "INT", text});
    (outside ? exterior : interior) += ".|";
    (outside ? exterior_texts : interior_texts).append(text).push_back('|');
  }
  catalogue_with(cat, features, kExteriorInterior);
  cat.widen("FEATTEXT", "TEXT", 100);
  LibrarySession session(cat);

  const Columns columns = features_of(0);
  // 60 features and two headings.
  EXPECT_EQ(columns.lines, 62);
  EXPECT_EQ(columns.labels, exterior + interior);
  EXPECT_EQ(columns.texts, exterior_texts + interior_texts);
}

TEST(Features, LinksMatchTheModelCodeWhateverTheCase) {
  CatalogueFixture cat;
  catalogue_with(cat, {{"F001", "EXT", "Tinted glass"}}, kExteriorInterior);
  // The second link spells the model code in lower case, so F002 shows up only if the search and
  // the comparison of links both ignore case.
  cat.row("FEATLINK", {"m001", "F002"});
  cat.row("FEATTEXT", {"F002", "EXT", "Roof rails"});
  LibrarySession session(cat);

  const Columns columns = features_of(0);
  EXPECT_EQ(columns.lines, 3);
  EXPECT_EQ(columns.texts, " |Tinted glass|Roof rails|");
}

TEST(Features, ModelWithoutLinksLogsItsCode) {
  CatalogueFixture cat;
  catalogue_with(cat, {{"F001", "EXT", "Tinted glass"}}, kExteriorInterior);
  LibrarySession session(cat);

  const Columns columns = features_of(1);
  // A model without links is an empty answer: no lines, and both buffers emptied although they
  // were filled with garbage before the call.
  EXPECT_EQ(columns.lines, 0);
  EXPECT_THAT(columns.labels, IsEmpty());
  EXPECT_THAT(columns.texts, IsEmpty());
  EXPECT_THAT(LibrarySession::error_log(),
              HasSubstr("***\tError locating mod code M002 featlink.dbf (#1)."));
}

TEST(Features, ModelCodeFoundOnlyAsThePrefixOfALongerCodeHasNoLinks) {
  CatalogueFixture cat;
  cat.row("MODELLIN", {"VELK", "AR1", "Arden", "F", "12345.00", "15990.00", "450.00", "CLIP"});
  cat.row("MODEL", {"AR1", "", "M01", "Arden GL", "14000.00", "0", "0", "0"});
  cat.row("FEAT_CAT", {"EXT", "Exterior"});
  // M01X begins with the code M01 without being equal to it. The link must not be taken over, and
  // unlike the model without links above this case writes nothing to the error log.
  cat.row("FEATLINK", {"M01X", "F001"});
  cat.row("FEATTEXT", {"F001", "EXT", "Tinted glass"});
  LibrarySession session(cat);

  int16_t count = 5;
  EXPECT_EQ(VDBGETFEATURES(0, 0, 0, &count), nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_THAT(LibrarySession::error_log(), IsEmpty());
}

TEST(Features, LinkedCodeMissingFromFeatTextDiscardsTheList) {
  CatalogueFixture cat;
  catalogue_with(cat, {{"F001", "EXT", "Tinted glass"}}, kExteriorInterior);
  // F999 has no row in FEATTEXT. F001 alone would make a valid list, but one code that cannot be
  // resolved discards it all and sets the count to 0.
  cat.row("FEATLINK", {"M001", "F999"});
  LibrarySession session(cat);

  int16_t count = 5;
  EXPECT_EQ(VDBGETFEATURES(0, 0, 0, &count), nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(features_of(0).lines, 0);
  EXPECT_THAT(LibrarySession::error_log(), IsEmpty());
}

TEST(Features, MissingTagGivesNoList) {
  CatalogueFixture cat;
  catalogue_with(cat, {{"F001", "EXT", "Tinted glass"}}, kExteriorInterior);
  // The FEATTEXT table keeps its records but is written without index tags, and its texts cannot
  // be looked up.
  cat.tags("FEATTEXT", {});
  LibrarySession session(cat);

  EXPECT_EQ(features_of(0).lines, 0);
  EXPECT_THAT(LibrarySession::error_log(), IsEmpty());
}

TEST(Features, NoCategoriesOrAModelOutsideTheTableGiveNothing) {
  CatalogueFixture cat;
  // The feature is linked and has a text, yet with FEAT_CAT empty there is no category to list it
  // under.
  catalogue_with(cat, {{"F001", "EXT", "Tinted glass"}}, {});
  LibrarySession session(cat);

  EXPECT_EQ(features_of(0).lines, 0);
  for (auto [line, style, model] : std::vector<std::array<int16_t, 3>>{
           {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, 0, 2}, {0, 0, -1}}) {
    int16_t count = 5;
    EXPECT_EQ(VDBGETFEATURES(line, style, model, &count), nullptr);
    EXPECT_EQ(count, 0);
  }
  EXPECT_EQ(features_of(7).lines, 0);
  EXPECT_THAT(LibrarySession::error_log(), IsEmpty());
}

TEST(Features, NoMemoryGivesNoList) {
  CatalogueFixture cat;
  catalogue_with(cat, {{"F001", "EXT", "Tinted glass"}, {"F002", "INT", "Cloth seats"}},
                 kExteriorInterior);
  LibrarySession session(cat);

  const long allocations = for_each_failing_allocation(
      [] {
        int16_t count = -1;
        FEATURE_ENTRY* list = VDBGETFEATURES(0, 0, 0, &count);
        // Whether there was a list is noted before the release, because the pointer must not be
        // used afterwards. Runs without memory pass null to KILL_FEATURES.
        const bool got = list != nullptr;
        KILL_FEATURES(list);
        return std::make_pair(got, count);
      },
      [](std::pair<bool, int16_t> result, long n) {
        EXPECT_FALSE(result.first) << n;
        EXPECT_EQ(result.second, 0) << n;
      });
  EXPECT_GE(allocations, 2);  // the category list and the feature list
  // Two features and two headings: with memory available again the same request works after the
  // failed runs.
  EXPECT_EQ(features_of(0).lines, 4);
}

TEST(Features, NullPointersAreNeverWrittenThrough) {
  CatalogueFixture cat;
  catalogue_with(cat, {{"F001", "EXT", "Tinted glass"}}, kExteriorInterior);
  LibrarySession session(cat);
  std::vector<char> buffer(64, '#');
  EXPECT_EQ(VDBGETFEATURES(0, 0, 0, nullptr), nullptr);
  EXPECT_EQ(IGETFEATURES(0, 0, buffer.data(), nullptr), 0);
  EXPECT_EQ(buffer[0], '\0');  // the buffer given is still emptied
  // The buffer is filled again so that the next check sees what the second call wrote and not the
  // terminator left by the first.
  buffer[0] = '#';
  EXPECT_EQ(IGETFEATURES(0, 0, nullptr, buffer.data()), 0);
  EXPECT_EQ(buffer[0], '\0');
  int16_t count = 0;
  EXPECT_EQ(GET_CATEGORIES(nullptr, &count), nullptr);
  EXPECT_EQ(GET_CATEGORIES("FEAT_CAT.DBF", nullptr), nullptr);
}

}  // namespace
}  // namespace velk::testing
