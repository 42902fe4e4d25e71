// velk600.dll's export table, read from the file as the Windows loader reads it: WEP at 1, the
// host entry points at 2 to 18, the other routines at 19 to 84, every one also by its plain
// name; the routines of the header not among them by name at ordinals from 430 on; nothing at
// 85 to 429 and nothing else at all. And the DLL needs no DLL but Windows' own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "header_names.h"
#include "pe_exports.h"

namespace velk::testing {
namespace {

// The fixed ordinals, from 1 on.
const std::vector<std::string> kByOrdinal = {
    "WEP", "IGETMODELLINES", "IGETMODELS", "IINITCOLORTABLE", "VGETCOLORINFO", "IGETPROFILESTRINGS",
    "IGETPROFILEDATA", "IGETSPECS", "IGETFEATURES", "IGETPEPS", "IGETPEPITEMS", "IGETOPTIONS",
    "VCOMPUTEMONTHLYPAYMENTS", "IGETPEPMAP", "VGETPEPPRICE", "IHANDLEOPTIONSMENU",
    "VGETOPTIONSMAPS", "VGETDESTCHARGE",
    // 19 to 84
    "GET_DEALER_LOCAL_CHARGES", "SET_LEASE_VALS", "SET_FINANCE_VALS", "VCALCPAYMENTS",
    "GET_CATEGORIES", "KILL_CATEGORIES", "GET_COLORS_TABLE", "KILL_COLORS_TABLE",
    "GET_COLOR_DESC_BUFFER", "VDBDEINITVELKDB", "VDBGETVER", "VDBINITVELKDB", "DBU_EXIT_FUNC",
    "FILE_APPEND_ERROR_MSG", "GET_NUM_RECORDS", "OPENDBFFILE", "SET_DATABASE_CONFIGURATION",
    "KILL_CHAR_ARRAY", "REMOVE_TRAILING_SPACES", "REMOVE_LEADING_SPACES", "MAKE_COMMA_STRING",
    "VDBGETFEATURES", "BUILD_MODEL_LINE_TABLE", "GET_NUM_MODEL_LINE_RECORDS", "GET_MODEL_LINE_STRS",
    "KILL_MODEL_LINE_TABLE", "GET_DESTINATION_CHARGE", "GET_MODEL_LINE_CLIP_STRS",
    "GET_MODEL_LINE_PRICE_STRS", "GET_PROFILE_DATA", "GET_PROFILE_LABELS", "KILL_MODEL_STYLE_TABLE",
    "BUILD_MODEL_STYLE_TABLE", "GET_STYLE_STRS", "GET_MODEL_STRS", "GET_MODEL_PRICE_STRS",
    "BUILD_MLL_STY_MOD_KEY", "GET_PACKAGE_NAMES", "GET_PACKAGE_PRICES", "GET_PACKAGE_SAVINGS",
    "GET_MSRP", "GET_LEASE_ADJ", "GET_OPTION_PACK_DATA", "GET_OPTIONS_TOTAL", "GET_FIXED_LIST",
    "GET_NUM_FIXED_LIST", "GET_VARIABLE_LIST", "GET_NUM_VARIABLE_LIST", "GET_OPTION_PRICES",
    "GET_SELECTABLE_MAP", "GET_SELECTED_MAP", "KILL_PACKAGE_NAMES", "KILL_PACKAGE_PRICES",
    "KILL_PACKAGE_SAVINGS", "KILL_GLOB_OPT_DATA", "SET_MSRP_AND_ADJUSTMENT_VALUES",
    "HANDLE_OPTION_MENU_INTERACTION", "DESELECT_OPTION_ADJUSTMENTS", "DESELECT_OPTION",
    "SELECT_OPTION_ADJUSTMENTS", "SELECT_OPTION", "GETPEPMAP", "GET_SPECIFICATION_LABELS",
    "GET_SPECIFICATION_DATA", "INVALID_FLD", "KILL_SPECIFICATION_DATA"};

constexpr uint32_t kFirstFreeOrdinal = 430;

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

class DllExports : public ::testing::Test {
 protected:
  void SetUp() override {
    auto read = read_pe_exports(VELK_DLL);
    ASSERT_TRUE(read.has_value()) << "cannot read " << VELK_DLL;
    dll_ = *read;
  }
  PeExports dll_;
};

TEST_F(DllExports, FixedOrdinalsCarryTheirRoutinesByName) {
  ASSERT_EQ(kByOrdinal.size(), 84U);
  EXPECT_EQ(dll_.is_64_bit, sizeof(void*) == 8);
  EXPECT_EQ(dll_.ordinal_base, 1U);
  for (std::size_t i = 0; i < kByOrdinal.size(); ++i) {
    const auto found = dll_.ordinal_of.find(kByOrdinal[i]);
    ASSERT_NE(found, dll_.ordinal_of.end()) << kByOrdinal[i] << " is not exported by name";
    EXPECT_EQ(found->second, i + 1) << kByOrdinal[i];
  }
}

TEST_F(DllExports, ExtensionsByNameOnlyPastTheFixedRangeAndNothingElse) {
  const std::set<std::string> declared = declared_header_names();
  const std::set<std::string> fixed(kByOrdinal.begin(), kByOrdinal.end());
  ASSERT_TRUE(declared.count("KILL_COLOR_DESC_BUFFER") && declared.count("KILL_FEATURES"));
  std::set<uint32_t> expected_ordinals;
  for (uint32_t o = 1; o <= kByOrdinal.size(); ++o) expected_ordinals.insert(o);
  for (const std::string& name : declared) {
    if (fixed.count(name) != 0) continue;
    const auto found = dll_.ordinal_of.find(name);
    ASSERT_NE(found, dll_.ordinal_of.end()) << name << " is not exported";
    EXPECT_GE(found->second, kFirstFreeOrdinal) << name;
    expected_ordinals.insert(found->second);
  }
  for (const auto& [name, ordinal] : dll_.ordinal_of) {
    EXPECT_TRUE(fixed.count(name) != 0 || declared.count(name) != 0) << name << " is exported";
  }
  // No export without a name, none in 85 to 429 (plain names, undecorated: no NAME@bytes).
  EXPECT_EQ(dll_.ordinals, expected_ordinals);
  EXPECT_EQ(dll_.ordinal_of.size(), expected_ordinals.size());
}

TEST_F(DllExports, ImportsOnlyWindowsOwnDlls) {
  std::set<std::string> imported;
  for (const std::string& name : dll_.imported_dlls) imported.insert(lower(name));
  EXPECT_EQ(imported, (std::set<std::string>{"kernel32.dll", "msvcrt.dll"}));
}

}  // namespace
}  // namespace velk::testing
