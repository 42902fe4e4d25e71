// Host misuse: null pointers for every buffer and output of every exported routine, negative
// and huge numbers for every numeric argument. No call may crash or write outside what it was
// given (every buffer is surrounded by guard bytes), and each returns 0 or does nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "catalogue_fixture.h"
#include "host_session.h"
#include "reference_catalogue.h"
#include "velk600.h"

namespace velk::reliability {
namespace {

// Indices tried for model lines, models, packages and entries. Besides the negatives and the
// int16_t limits, 3 is the first value past the model lines: IGETMODELLINES answers 3, so 0 to 2
// are in range. An index that is valid in some list has to be skipped by the test that uses it, as
// the menu test does.
constexpr int16_t kNumbers[] = {-1, -2, INT16_MIN, INT16_MAX, 3, 100};
// Values for prices, rates and terms. 1e308 is finite, but doubling it overflows to infinity. NaN
// makes every ordered comparison false, so a check such as x < 0 does not stop it. 0.5 becomes 0
// when converted to an integer.
constexpr double kDoubles[] = {-1.0,
                               -1e308,
                               1e308,
                               std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN(),
                               0.5,
                               -36.0};

// N elements of T handed to the library, with guard bytes before and after that a call must
// leave alone; the elements start filled with FILL.
template <typename T>
class Guarded {
 public:
  // One allocation holds guard, elements, guard. For 7 doubles that is 64 + 56 + 64 = 184 bytes,
  // with the elements at bytes 64 to 119.
  explicit Guarded(std::size_t n, unsigned char fill = 0xA5)
      : n_(n), bytes_(kGuard * 2 + n * sizeof(T)) {
    // The pattern goes over the whole block first and the fill over the middle second; in the
    // other order the pattern would wipe out the fill.
    std::memset(bytes_.data(), kPattern, bytes_.size());
    std::memset(bytes_.data() + kGuard, fill, n * sizeof(T));
  }
  T* get() { return reinterpret_cast<T*>(bytes_.data() + kGuard); }
  bool guards_intact() const {
    // Walks both guards inwards from the two ends of the block. With 184 bytes, the last step (i =
    // 63) compares bytes 63 and 120, the two that touch the elements.
    for (std::size_t i = 0; i < kGuard; ++i) {
      if (bytes_[i] != kPattern || bytes_[bytes_.size() - 1 - i] != kPattern) return false;
    }
    return true;
  }
  // True when the elements still hold FILL (the call wrote nothing).
  bool untouched(unsigned char fill = 0xA5) const {
    // Compares byte by byte, so FILL must be the value given to the constructor. The default does
    // not suit a TextBuffer, which is filled with '#'.
    for (std::size_t i = 0; i < n_ * sizeof(T); ++i) {
      if (bytes_[kGuard + i] != fill) return false;
    }
    return true;
  }

 private:
  // A multiple of 8, so that get() keeps the alignment of the allocation for the int16_t and
  // double elements used here.
  static constexpr std::size_t kGuard = 64;
  // Differs from the default fill 0xA5 and from '#', so element bytes that spill into a guard show
  // up.
  static constexpr unsigned char kPattern = 0xCD;
  std::size_t n_;
  std::vector<unsigned char> bytes_;
};

// A host text buffer of 64 KiB with guards; the library empties it first on every path.
struct TextBuffer : Guarded<char> {
  TextBuffer() : Guarded<char>(65536, '#') {}
  // Reads up to the first NUL. The '#' fill holds none, so call this only after the library has
  // written a terminator into the buffer.
  std::string text() { return get(); }
};

// Gives each test its own catalogue, makes its folder the working directory and initialises the
// library in full (mode 0). The destructor body runs before the members are destroyed, so the
// library shuts down while the catalogue still exists.
class Misuse : public ::testing::Test {
 protected:
  Misuse() : cwd_(build_reference_catalogue(cat_)) { VDBINITVELKDB(0); }
  ~Misuse() override {
    VDBDEINITVELKDB();
    reset_library_state();
  }
  // Loads the packages of model 0 of model line 0 (two packages, six variable entries).
  void load_model() {
    TextBuffer names;
    // A failed ASSERT leaves only this helper, not the test that called it; the test then goes on
    // without its packages and reports further failures.
    ASSERT_EQ(IGETPEPS(0, 0, names.get()), 2);
  }

  // Must stay declared before cwd_, whose initialiser builds the catalogue from it. Destruction
  // runs the other way round, so the working directory object goes first.
  testing::CatalogueFixture cat_;
  testing::ScopedCwd cwd_;
};

TEST_F(Misuse, NullTextBuffersOfTheHostEntryPoints) {
  // With packages loaded, a 0 below comes from the null pointer and not from a lack of data.
  load_model();
  TextBuffer other;
  EXPECT_EQ(IGETMODELLINES(nullptr), 0);
  EXPECT_EQ(IGETMODELS(0, nullptr), 0);
  EXPECT_EQ(IGETPROFILESTRINGS(nullptr), 0);
  EXPECT_EQ(IGETPROFILEDATA(0, nullptr), 0);
  // Routines with two text outputs are called with each one null in turn, so that a check on just
  // one of them does not pass.
  EXPECT_EQ(IGETSPECS(0, 0, nullptr, other.get()), 0);
  EXPECT_EQ(IGETSPECS(0, 0, other.get(), nullptr), 0);
  EXPECT_EQ(IGETFEATURES(0, 0, nullptr, other.get()), 0);
  EXPECT_EQ(IGETFEATURES(0, 0, other.get(), nullptr), 0);
  EXPECT_EQ(IGETPEPS(0, 1, nullptr), 0);
  EXPECT_EQ(IGETPEPMAP(0, 0, nullptr, other.get()), 0);
  EXPECT_EQ(IGETPEPMAP(0, 0, other.get(), nullptr), 0);
  EXPECT_EQ(IGETOPTIONS(0, nullptr), 0);
  double price = -7.0;
  double savings = -7.0;
  EXPECT_EQ(IGETPEPITEMS(0, &price, &savings, nullptr), 0);
  EXPECT_EQ(IGETPEPITEMS(0, nullptr, nullptr, other.get()), 0);
  EXPECT_TRUE(other.guards_intact());
  // These routines return no value, so the test here is that each call comes back at all.
  VGETPEPPRICE(0, nullptr, nullptr);
  VGETPEPPRICE(0, &price, nullptr);
  VGETPEPPRICE(0, nullptr, &savings);
  VGETDESTCHARGE(0, nullptr);
  VGETOPTIONSMAPS(0, nullptr, nullptr);
  VGETCOLORINFO(0, 0, nullptr, nullptr, nullptr, nullptr);
  // The library still answers in full afterwards.
  TextBuffer lines;
  EXPECT_EQ(IGETMODELLINES(lines.get()), 3);
}

TEST_F(Misuse, NumbersOutsideTheTablesGiveEmptyAnswersInEveryHostEntryPoint) {
  for (const int16_t n : kNumbers) {
    SCOPED_TRACE(n);
    // Loads afresh on each pass, so that no index starts from what the previous one left behind.
    load_model();
    TextBuffer a;
    TextBuffer b;
    EXPECT_EQ(IGETMODELS(n, a.get()), 0);
    EXPECT_EQ(a.text(), "");
    EXPECT_EQ(IGETPROFILEDATA(n, a.get()), 0);
    EXPECT_EQ(a.text(), "");
    EXPECT_EQ(IGETSPECS(n, 0, a.get(), b.get()), 0);
    EXPECT_EQ(IGETSPECS(0, n, a.get(), b.get()), 0);
    // The joined text is empty only if both buffers are, so one comparison covers the two outputs.
    EXPECT_EQ(a.text() + b.text(), "");
    EXPECT_EQ(IGETFEATURES(n, 0, a.get(), b.get()), 0);
    EXPECT_EQ(IGETFEATURES(0, n, a.get(), b.get()), 0);
    EXPECT_EQ(a.text() + b.text(), "");
    EXPECT_EQ(IGETPEPMAP(n, 0, a.get(), b.get()), 0);
    EXPECT_EQ(IGETPEPMAP(0, n, a.get(), b.get()), 0);
    EXPECT_EQ(a.text() + b.text(), "");
    // Loads again because the option and price calls below must meet loaded packages, whatever the
    // lookups above did to them.
    load_model();
    EXPECT_EQ(IGETOPTIONS(n, a.get()), 0);
    EXPECT_EQ(a.text(), "");
    Guarded<double> price(1);
    Guarded<double> savings(1);
    EXPECT_EQ(IGETPEPITEMS(n, price.get(), savings.get(), a.get()), 0);
    EXPECT_EQ(a.text(), "");
    // The element starts as 0xA5 bytes, which is not 0.0, so this holds only if the call really
    // wrote a zero.
    EXPECT_EQ(*price.get(), 0.0);
    VGETPEPPRICE(n, price.get(), savings.get());
    EXPECT_EQ(*savings.get(), 0.0);
    EXPECT_EQ(IHANDLEOPTIONSMENU(n, 0), 0);
    EXPECT_EQ(IHANDLEOPTIONSMENU(0, n), 0);
    Guarded<int16_t> selectable(64);
    Guarded<int16_t> selected(64);
    VGETOPTIONSMAPS(n, selectable.get(), selected.get());
    // The option maps follow another rule than the prices: for an index outside the tables they
    // are left as they were, not cleared.
    EXPECT_TRUE(selectable.untouched());
    EXPECT_TRUE(selected.untouched());
    Guarded<double> charge(1);
    VGETDESTCHARGE(n, charge.get());
    EXPECT_EQ(*charge.get(), 0.0);
    EXPECT_EQ(IINITCOLORTABLE(n), 0);
    Guarded<char> name(256);
    Guarded<int16_t> red(VELK_COLOR_ENTRIES);
    Guarded<int16_t> green(VELK_COLOR_ENTRIES);
    Guarded<int16_t> blue(VELK_COLOR_ENTRIES);
    VGETCOLORINFO(n, 0, name.get(), red.get(), green.get(), blue.get());
    VGETCOLORINFO(0, n, name.get(), red.get(), green.get(), blue.get());
    EXPECT_STREQ(name.get(), "");
    // Guards are checked once at the end of the pass, after every call that used the buffers. The
    // loops are separate because the element types differ.
    for (auto* guarded : {&price, &savings, &charge}) EXPECT_TRUE(guarded->guards_intact());
    for (auto* guarded : {&selectable, &selected, &red, &green, &blue}) {
      EXPECT_TRUE(guarded->guards_intact());
    }
    EXPECT_TRUE(name.guards_intact());
    EXPECT_TRUE(a.guards_intact());
    EXPECT_TRUE(b.guards_intact());
  }
  // Nothing of it was logged: numbers outside the tables are not "not found" failures.
  EXPECT_FALSE(std::filesystem::exists("ERRORS.LOG"));
}

TEST_F(Misuse, PaymentsWithNullOutputsWriteNothing) {
  load_model();
  // Shared by both routines: the finance call has six outputs and the lease call seven.
  double out[7];
  for (double& o : out) o = -7.0;
  for (const double term : {60.0, 0.0}) {
    // The null stands first in one call and last in the next. A routine that stored its results in
    // order and met the null only at the end would already have changed out[0], so all pointers
    // have to be checked before the first write.
    EXPECT_EQ(SET_FINANCE_VALS(0, 0, 0, 0, 0, 0, 0, 0, 0, 6.0, 7.9, term, nullptr, &out[1], &out[2],
                               &out[3], &out[4], &out[5]),
              0);
    EXPECT_EQ(SET_FINANCE_VALS(0, 0, 0, 0, 0, 0, 0, 0, 0, 6.0, 7.9, term, &out[0], &out[1], &out[2],
                               &out[3], &out[4], nullptr),
              0);
    EXPECT_EQ(SET_LEASE_VALS(0, 0, 0, 0, 0, 0, 0, 0, 0, 6.0, term, nullptr, &out[1], &out[2],
                             &out[3], &out[4], &out[5], &out[6]),
              0);
    EXPECT_EQ(SET_LEASE_VALS(0, 0, 0, 0, 0, 0, 0, 0, 0, 6.0, term, &out[0], &out[1], &out[2],
                             &out[3], &out[4], &out[5], nullptr),
              0);
  }
  VCALCPAYMENTS(20000, 0, 6, nullptr, 7.9, 48, &out[1], 36, &out[2], &out[3]);
  VCALCPAYMENTS(20000, 0, 6, &out[0], 7.9, 48, &out[1], 36, &out[2], nullptr);
  VCOMPUTEMONTHLYPAYMENTS(20000, 0, 6, &out[0], 7.9, 48, nullptr, 36, nullptr, &out[3]);
  // Nothing resets the array between calls, so this one check covers every call above.
  for (const double o : out) EXPECT_EQ(o, -7.0);
}

TEST_F(Misuse, PaymentsWithExtremeNumbersStayInsideTheirOutputs) {
  load_model();
  for (const double x : kDoubles) {
    for (const int16_t n : kNumbers) {
      SCOPED_TRACE(::testing::PrintToString(x) + " " + std::to_string(n));
      // The results themselves are not checked, since infinity or NaN may come out of such input;
      // only the guards count. The 8 doubles and 6 integers make 48 passes.
      Guarded<double> out(7);
      double* o = out.get();
      SET_FINANCE_VALS(n, x, x, x, x, x, x, x, x, x, x, x, &o[0], &o[1], &o[2], &o[3], &o[4],
                       &o[5]);
      // Here the leading arguments are ordinary and only the last two are extreme, so a refusal of
      // the package index cannot hide what the rate and term do.
      SET_FINANCE_VALS(0, 0, 0, 0, 0, 0, 0, 0, 0, 6.0, x, static_cast<double>(n), &o[0], &o[1],
                       &o[2], &o[3], &o[4], &o[5]);
      SET_LEASE_VALS(n, x, x, x, x, x, x, x, x, x, x, &o[0], &o[1], &o[2], &o[3], &o[4], &o[5],
                     &o[6]);
      SET_LEASE_VALS(0, 0, 0, 0, 0, 0, 0, 0, 0, x, static_cast<double>(n), &o[0], &o[1], &o[2],
                     &o[3], &o[4], &o[5], &o[6]);
      VCALCPAYMENTS(x, x, x, &o[0], x, n, &o[1], n, &o[2], &o[3]);
      VCOMPUTEMONTHLYPAYMENTS(x, 0, 6, &o[0], x, 48, &o[1], 36, &o[2], &o[3]);
      EXPECT_TRUE(out.guards_intact());
      // Takes no output pointers, so there are no guards to look at and only a crash could fail
      // it.
      GET_DEALER_LOCAL_CHARGES(x, x, x, x, x, x);
    }
  }
}

TEST_F(Misuse, MenuRoutinesRefuseNullPackagesAndEntriesOutsideTheLists) {
  load_model();
  int16_t count = -1;
  OPTIONPACKAGE* packages = GET_OPTION_PACK_DATA(0, 0, 0, &count);
  ASSERT_NE(packages, nullptr);
  ASSERT_EQ(count, 2);
  for (const int16_t n : kNumbers) {
    SCOPED_TRACE(n);
    // An index inside the first package's variable list is a legitimate choice and could change
    // the selection, so it is skipped. With four or more entries, for example, 3 would be valid.
    if (n >= 0 && n < packages[0].iNumVariableList) continue;
    EXPECT_EQ(SELECT_OPTION(&packages[0], n), 0);
    EXPECT_EQ(DESELECT_OPTION(&packages[0], n), 0);
    EXPECT_EQ(SELECT_OPTION_ADJUSTMENTS(&packages[0], n), 0);
    EXPECT_EQ(DESELECT_OPTION_ADJUSTMENTS(&packages[0], n), 0);
    EXPECT_EQ(HANDLE_OPTION_MENU_INTERACTION(0, n), 0);
    EXPECT_EQ(HANDLE_OPTION_MENU_INTERACTION(n, 0), 0);
  }
  EXPECT_EQ(SELECT_OPTION(nullptr, 0), 0);
  EXPECT_EQ(DESELECT_OPTION(nullptr, 0), 0);
  EXPECT_EQ(SELECT_OPTION_ADJUSTMENTS(nullptr, 0), 0);
  EXPECT_EQ(DESELECT_OPTION_ADJUSTMENTS(nullptr, 0), 0);
  EXPECT_EQ(GET_OPTIONS_TOTAL(0), 0.0);  // nothing was selected by any of it
}

TEST_F(Misuse, InternalRoutinesWithNullOutputsAndNumbersOutsideTheTables) {
  // Starts at -1 so that a 0 found later must have been written by a call.
  int16_t count = -1;
  for (const int16_t n : kNumbers) {
    SCOPED_TRACE(n);
    EXPECT_EQ(GET_DESTINATION_CHARGE(n), 0.0);
    EXPECT_EQ(GET_STYLE_STRS(n), nullptr);
    EXPECT_EQ(GET_MODEL_STRS(n, 0, &count), nullptr);
    EXPECT_EQ(GET_MODEL_STRS(0, n, &count), nullptr);
    EXPECT_EQ(GET_MODEL_PRICE_STRS(n, 0, &count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(GET_PROFILE_DATA(n), nullptr);
    Guarded<char> key(11);
    BUILD_MLL_STY_MOD_KEY(n, 0, 0, key.get());
    BUILD_MLL_STY_MOD_KEY(0, n, 0, key.get());
    BUILD_MLL_STY_MOD_KEY(0, 0, n, key.get());
    EXPECT_STREQ(key.get(), "");
    EXPECT_TRUE(key.guards_intact());
    // The result is not compared; whatever comes back, the matching KILL routine has to accept its
    // address.
    char** specs = GET_SPECIFICATION_DATA(n, 0, 0);
    KILL_SPECIFICATION_DATA(&specs);
    specs = GET_SPECIFICATION_DATA(0, n, n);
    KILL_SPECIFICATION_DATA(&specs);
    EXPECT_EQ(VDBGETFEATURES(n, 0, 0, &count), nullptr);
    EXPECT_EQ(VDBGETFEATURES(0, n, n, &count), nullptr);
    EXPECT_EQ(GET_OPTION_PACK_DATA(n, 0, 0, &count), nullptr);
    EXPECT_EQ(GET_OPTION_PACK_DATA(0, n, n, &count), nullptr);
    EXPECT_EQ(count, 0);
    SET_MSRP_AND_ADJUSTMENT_VALUES(n, n, n);
    EXPECT_EQ(GET_LEASE_ADJ(n), 0.0);
    EXPECT_EQ(GET_FIXED_LIST(n), nullptr);
    EXPECT_EQ(GET_VARIABLE_LIST(n), nullptr);
    EXPECT_EQ(GET_NUM_FIXED_LIST(n), 0);
    EXPECT_EQ(GET_NUM_VARIABLE_LIST(n), 0);
    EXPECT_EQ(GET_OPTION_PRICES(n), nullptr);
    EXPECT_EQ(GET_SELECTABLE_MAP(n), nullptr);
    EXPECT_EQ(GET_SELECTED_MAP(n), nullptr);
    EXPECT_EQ(GET_OPTIONS_TOTAL(n), 0.0);
    char** names = nullptr;
    EXPECT_EQ(GET_COLORS_TABLE(n, &names, &count), nullptr);
    EXPECT_EQ(names, nullptr);
  }
  // Null outputs: the result alone, or nothing.
  char** list = GET_MODEL_STRS(0, 0, nullptr);
  // With a null count output the caller is not told the length, so the test supplies the 2 itself.
  KILL_CHAR_ARRAY(&list, 2);
  list = GET_MODEL_PRICE_STRS(0, 0, nullptr);
  KILL_CHAR_ARRAY(&list, 2);
  BUILD_MLL_STY_MOD_KEY(0, 0, 0, nullptr);
  GET_OPTION_PACK_DATA(0, 0, 0, nullptr);
  int16_t pep_count = -1;
  GETPEPMAP(nullptr);
  GETPEPMAP(&pep_count);
  FEATURE_ENTRY* features = VDBGETFEATURES(0, 0, 0, nullptr);
  KILL_FEATURES(features);
  KILL_FEATURES(nullptr);
  // The colour table is refused when either output is missing, and in the last of these calls
  // names must stay null, so there is nothing to release.
  EXPECT_EQ(GET_COLORS_TABLE(0, nullptr, nullptr), nullptr);
  EXPECT_EQ(GET_COLORS_TABLE(0, nullptr, &count), nullptr);
  char** names = nullptr;
  EXPECT_EQ(GET_COLORS_TABLE(0, &names, nullptr), nullptr);
  EXPECT_EQ(names, nullptr);
  EXPECT_EQ(KILL_COLORS_TABLE(nullptr), nullptr);
  EXPECT_EQ(GET_COLOR_DESC_BUFFER(nullptr), nullptr);
  EXPECT_EQ(KILL_COLOR_DESC_BUFFER(nullptr), nullptr);
  EXPECT_EQ(GET_CATEGORIES(nullptr, &count), nullptr);
  EXPECT_EQ(count, 0);
  CATEGORIES* categories = GET_CATEGORIES("SPEC_CAT.DBF", nullptr);
  KILL_CATEGORIES(categories);
  EXPECT_EQ(KILL_CATEGORIES(nullptr), nullptr);
  EXPECT_EQ(KILL_SPECIFICATION_DATA(nullptr), 0);
  EXPECT_EQ(INVALID_FLD(nullptr), 1);
}

TEST_F(Misuse, FrameRoutinesWithNullTextsAndExtremeNumbers) {
  EXPECT_EQ(OPENDBFFILE(nullptr), nullptr);
  EXPECT_EQ(GET_NUM_RECORDS(nullptr), 0);
  EXPECT_EQ(REMOVE_TRAILING_SPACES(nullptr), nullptr);
  EXPECT_EQ(REMOVE_LEADING_SPACES(nullptr), nullptr);
  EXPECT_EQ(KILL_CHAR_ARRAY(nullptr, 5), nullptr);
  char** none = nullptr;
  EXPECT_EQ(KILL_CHAR_ARRAY(&none, INT16_MIN), nullptr);
  MAKE_COMMA_STRING(12345, nullptr);
  for (const int32_t amount : {INT32_MIN, INT32_MAX, -999999, -1000000, 99999999, -9999999}) {
    // Room for eight characters and the terminator. -999999 with its comma is "-999,999", exactly
    // eight; -1000000 would need ten ("-1,000,000"), so the larger amounts cannot fit in full.
    Guarded<char> text(9);
    MAKE_COMMA_STRING(amount, text.get());
    EXPECT_TRUE(text.guards_intact()) << amount;
    EXPECT_LE(std::strlen(text.get()), 8U) << amount;
  }
  // A long file name and names with folders: nothing opens outside the catalogue's folder.
  const std::string long_name(300, 'A');
  EXPECT_EQ(OPENDBFFILE(long_name.c_str()), nullptr);
  EXPECT_EQ(GET_NUM_RECORDS(long_name.c_str()), 0);
  EXPECT_EQ(FILE_APPEND_ERROR_MSG(long_name.c_str()), 0);
  EXPECT_EQ(VDBGETVER(), 200);
  // Any mode other than 0 is the reduced initialisation: no models, nothing loads.
  for (const int mode : {-1, INT16_MIN, INT16_MAX}) {
    // Each mode is set on top of the initialisation before it, with no shutdown in between.
    EXPECT_EQ(VDBINITVELKDB(static_cast<int16_t>(mode)), 0);
    TextBuffer buffer;
    EXPECT_EQ(IGETMODELLINES(buffer.get()), 3);
    EXPECT_EQ(IGETMODELS(0, buffer.get()), 0);
    EXPECT_EQ(IGETPEPS(0, 0, buffer.get()), 0);
  }
}

TEST_F(Misuse, NullLogMessageStillLeavesWholeEntries) {
  FILE_APPEND_ERROR_MSG(nullptr);
  FILE_APPEND_ERROR_MSG("after");
  std::string log;
  // If the log cannot be opened, the text stays empty and the expectation below fails. Binary mode
  // keeps the \r\n pairs as written.
  if (std::FILE* f = std::fopen("ERRORS.LOG", "rb")) {
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) log.append(chunk, n);
    std::fclose(f);
  }
  // Only the end of the log is pinned down: the entry that follows the null message must be
  // complete, up to its blank line.
  EXPECT_THAT(log, ::testing::EndsWith("***\tafter\r\n\r\n"));
}

TEST_F(Misuse, ExitFunctionWithNullMessageEndsTheProgramWithStatusOne) {
  // EXPECT_EXIT runs the call in a child process, so ending the program there leaves the test run
  // alive.
  EXPECT_EXIT(DBU_EXIT_FUNC(nullptr), ::testing::ExitedWithCode(1), "");
}

}  // namespace
}  // namespace velk::reliability

namespace velk::reliability {
namespace {

// Calls after the shutdown (done twice over): nothing crashes, what needs the tables built at
// load (models, packages, destination charges) answers nothing, and an initialisation brings
// every answer back.
TEST(MisuseOfTheLifecycle, EveryEntryPointAfterTheShutdown) {
  testing::CatalogueFixture cat;
  testing::ScopedCwd cwd(build_reference_catalogue(cat));
  ASSERT_EQ(VDBINITVELKDB(0), 0);
  const std::string full = run_host_session();
  VDBDEINITVELKDB();
  VDBDEINITVELKDB();
  const std::string after = run_host_session();
  EXPECT_THAT(after, ::testing::HasSubstr("IGETMODELS(0,0) -> 0 []"));
  EXPECT_THAT(after, ::testing::HasSubstr("VGETDESTCHARGE(1,0) 0\n"));
  EXPECT_THAT(after, ::testing::Not(::testing::HasSubstr("IGETPEPS(0,0) -> 2")));
  VDBDEINITVELKDB();
  reset_library_state();
  ASSERT_EQ(VDBINITVELKDB(0), 0);
  EXPECT_EQ(run_host_session(), full);
  VDBDEINITVELKDB();
  reset_library_state();
}

}  // namespace
}  // namespace velk::reliability
