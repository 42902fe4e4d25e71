// A table file really cut short by another program while the library has it mapped: touching a
// mapped page past the new end would raise SIGBUS. The library goes on (the lost pages read as
// zeros), the engine reports the file, and a new initialisation over a sound catalogue answers
// in full again.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "catalogue_fixture.h"
#include "engine/operations.h"
#include "frame/database.h"
#include "host_session.h"
#include "reference_catalogue.h"
#include "velk600.h"

namespace velk::reliability {
namespace {

// Another program cuts FILE down to SIZE bytes.
void cut_short_elsewhere(const std::filesystem::path& file, off_t size) {
  const pid_t pid = fork();
  if (pid == 0) std::_Exit(::truncate(file.c_str(), size) == 0 ? 0 : 1);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "truncate " << file;
}

class Truncation : public ::testing::TestWithParam<const char*> {
 protected:
  Truncation() {
    fill_reference_catalogue(cat_);
    // A model with 3,000 package options: POPTION.DBF and its index then span many pages.
    for (int i = 0; i < 3000; ++i) {
      char code[8];
      std::snprintf(code, sizeof code, "%c%03d", 'A' + i / 1000, i % 1000);
      cat_.row("POPTION", {"ZZZZ", "1SA", code, "100.00", "O"});
    }
    cat_.build();
    cwd_ = std::make_unique<testing::ScopedCwd>(cat_.dir());
    VDBINITVELKDB(0);
    baseline_ = run_host_session();
  }
  ~Truncation() override {
    VDBDEINITVELKDB();
    reset_library_state();
  }

  testing::CatalogueFixture cat_;
  std::unique_ptr<testing::ScopedCwd> cwd_;
  std::string baseline_;
};

TEST_P(Truncation, AFileCutShortWhileMappedIsReportedNotACrash) {
  const std::string cut = GetParam();
  auto* table = reinterpret_cast<engine::OpenTable*>(OPENDBFFILE("POPTION.DBF"));
  ASSERT_NE(table, nullptr);
  engine::D4TAG_SELECT(table, engine::D4TAG(table, "POPTION"));
  engine::OpenField* option = engine::D4FIELD(table, "OPT_CODE");
  ASSERT_EQ(engine::D4TOP(table), 0);
  ASSERT_EQ(std::string(engine::F4STR(option)), "AC01");

  cut_short_elsewhere(cat_.dir() / cut, 700);
  ::testing::internal::CaptureStderr();
  int records = 0;
  while (engine::D4EOF(table) == 0 && records < 10000) {
    engine::F4STR(option);
    engine::D4SKIP(table, 1);
    ++records;
  }
  const std::string reported = ::testing::internal::GetCapturedStderr();
  EXPECT_LT(records, 3066) << "the walk went through a table cut short";
  EXPECT_TRUE(frame::engine_context().error);
  // The lost pages read as zeros: a cut table is reported as cut short, a cut index as such
  // or as the corrupt node its zeros make, whichever the walk meets first.
  EXPECT_THAT(reported, ::testing::HasSubstr("POPTION.DBF: "));
  if (cut == "POPTION.DBF") {
    EXPECT_THAT(reported, ::testing::HasSubstr("cut short by another"));
  }
  engine::D4CLOSE_ALL(&frame::engine_context());

  // Sound files again, and a new initialisation: every answer is back.
  cat_.build();
  VDBDEINITVELKDB();
  reset_library_state();
  VDBINITVELKDB(0);
  EXPECT_EQ(run_host_session(), baseline_);
}

INSTANTIATE_TEST_SUITE_P(TableOrIndex, Truncation, ::testing::Values("POPTION.DBF", "POPTION.CDX"),
                         [](const auto& info) {
                           return std::string(info.param).substr(8) == "DBF" ? "Table" : "Index";
                         });

}  // namespace
}  // namespace velk::reliability
