// Counts beyond a 16-bit int: a table with more records than the library's counts can hold
// (model lines, labels, colours, packages, feature links, options of one package). The counts
// the library keeps are 16-bit, so such a table gives a bounded answer (lists stop at 32,767
// entries), never a negative size, a write past a list or a crash.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "catalogue_fixture.h"
#include "host_session.h"
#include "reference_catalogue.h"
#include "velk600.h"

namespace velk::reliability {
namespace {

constexpr int kHuge = 33000;  // past INT16_MAX

std::string code(const char* prefix, int n, int width) {
  char text[16];
  std::snprintf(text, sizeof text, "%s%0*d", prefix,
                width - static_cast<int>(std::string(prefix).size()), n);
  return text;
}

class HugeCounts : public ::testing::Test {
 protected:
  HugeCounts() { fill_reference_catalogue(cat_); }
  ~HugeCounts() override {
    VDBDEINITVELKDB();
    reset_library_state();
  }
  std::string session() {
    cwd_ = std::make_unique<testing::ScopedCwd>(cat_.build());
    VDBINITVELKDB(0);
    return run_host_session(SessionLimits{4, 3, 3, 3, 4});
  }
  testing::CatalogueFixture cat_;
  std::unique_ptr<testing::ScopedCwd> cwd_;
};

TEST_F(HugeCounts, ModelLines) {
  for (int i = 0; i < kHuge; ++i) {
    cat_.row("MODELLIN",
             {"VELK", code("Z", i % 100, 3), "Line", "F", "1.00", "2.00", "", "1.00", "C"});
  }
  // The count stops at the largest 16-bit number; the other makes' lines are past it.
  EXPECT_THAT(session(), ::testing::HasSubstr("IGETMODELLINES(0,0) -> 32767 [Velk Arden\t"));
}

TEST_F(HugeCounts, ProfileAndSpecificationLabels) {
  for (int i = 0; i < kHuge; ++i) {
    cat_.row("MODLILAB", {code("", 100 + i % 900, 3), "Label"});
    cat_.row("MODELLAB", {code("", 100 + i % 900, 3), "Label"});
  }
  cat_.columns("MODELLIN", testing::catalogue_layouts().at("MODELLIN").columns);
  cat_.columns("MODEL", testing::catalogue_layouts().at("MODEL").columns);
  cat_.rows("MODELLIN", {{{"VELK", "AR1", "Arden", "F", "1.00", "2.00", "3.00", "C"}}});
  cat_.rows("MODEL", {{{"AR1", "", "M001", "Arden", "10.00", "0", "0", "0"}}});
  // The label counts keep the low 16 bits of the record counts: negative, so no labels.
  const std::string transcript = session();
  EXPECT_THAT(transcript, ::testing::HasSubstr("IGETPROFILESTRINGS(0,0) -> 0 []"));
  EXPECT_THAT(transcript, ::testing::HasSubstr("IGETSPECS(0,0) -> 0 [] []"));
}

// 33,000 colours of 210 shades each take seconds to read (half a minute under the sanitizers):
// with VELK_FULL_PROPERTY=1 only.
TEST_F(HugeCounts, ColoursOfOneModelLine) {
  const char* full = std::getenv("VELK_FULL_PROPERTY");
  if (full == nullptr || std::string(full) != "1") GTEST_SKIP() << "VELK_FULL_PROPERTY=1 runs it";
  std::vector<std::string> shades = {"AR1", ""};
  for (int i = 0; i < 210; ++i) shades.push_back("1");
  for (int i = 0; i < kHuge; ++i) {
    shades[1] = code("", i % 10000, 4);
    cat_.row("COLORM", shades);
  }
  for (int i = 0; i < 10000; ++i) cat_.row("COLOR", {code("", i, 4), "Colour"});
  EXPECT_THAT(session(), ::testing::HasSubstr("IINITCOLORTABLE(0,0) -> 32767"));
}

TEST_F(HugeCounts, PackagesOfOneModel) {
  for (int i = 0; i < kHuge; ++i)
    cat_.row("OPTIONP", {"M001", code("", i % 1000, 3), "Pk", "1.00", "0"});
  EXPECT_THAT(session(), ::testing::HasSubstr("IGETPEPS(0,0) -> 32767 [Pk|Pk|"));
}

TEST_F(HugeCounts, FeatureLinksOfOneModel) {
  for (int i = 0; i < kHuge; ++i) cat_.row("FEATLINK", {"M001", "F001"});
  EXPECT_THAT(session(), ::testing::HasSubstr("IGETFEATURES(0,0) -> 32767 [Exterior|Mirrors:| |"));
}

TEST_F(HugeCounts, OptionsOfOnePackage) {
  for (int i = 0; i < kHuge; ++i) {
    cat_.row("POPTION", {"M001", "1SA", "WH01", "1.00", i % 2 == 0 ? "O" : "X"});
  }
  EXPECT_THAT(session(), ::testing::HasSubstr("IGETPEPITEMS(0,0) -> 16502 "));
}

}  // namespace
}  // namespace velk::reliability
