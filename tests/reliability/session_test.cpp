// The host session over the reference catalogue: what the other reliability tests compare.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "catalogue_fixture.h"
#include "host_session.h"
#include "reference_catalogue.h"
#include "velk600.h"

namespace velk::reliability {
namespace {

using ::testing::HasSubstr;

TEST(HostSession, ReachesEveryPartOfTheReferenceCatalogue) {
  testing::CatalogueFixture cat;
  testing::ScopedCwd cwd(build_reference_catalogue(cat));
  ASSERT_EQ(VDBINITVELKDB(0), 0);
  const std::string first = run_host_session();
  const std::string second = run_host_session();
  VDBDEINITVELKDB();
  reset_library_state();

  EXPECT_THAT(first, HasSubstr("IGETMODELLINES(0,0) -> 3"));
  EXPECT_THAT(first, HasSubstr("IGETMODELS(1,0) -> 2"));
  EXPECT_THAT(first, HasSubstr("IGETSPECS(0,0) -> 3"));
  EXPECT_THAT(first, HasSubstr("IGETFEATURES(0,0) -> 5"));
  EXPECT_THAT(first, HasSubstr("IGETPEPS(2,0) -> 2"));
  EXPECT_THAT(first, HasSubstr("IGETOPTIONS(0,0) -> 6"));
  EXPECT_THAT(first, HasSubstr("IHANDLEOPTIONSMENU(0,2) -> 1"));
  EXPECT_THAT(first, HasSubstr("IGETPEPMAP(0,0) -> 3"));
  EXPECT_THAT(first, HasSubstr("IINITCOLORTABLE(1,0) -> 2"));
  EXPECT_THAT(first, HasSubstr("[Ocean Blue]"));
  EXPECT_THAT(first, HasSubstr("SET_FINANCE_VALS(0,60) -> 1"));
  EXPECT_FALSE(std::filesystem::exists(cat.dir() / "ERRORS.LOG"));
  // Every model is loaded afresh (each visit asks for another model than the one before), so
  // a second session gives the same answers.
  EXPECT_EQ(first, second);
}

}  // namespace
}  // namespace velk::reliability
