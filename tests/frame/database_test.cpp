// The database state: initialisation in both modes, the make list from CONFIG.DBF, the
// record counts, the table handle and the shutdown.
#include <fcntl.h>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/file.h>
#endif
#include <unistd.h>

#include <string>
#include <vector>

#include "catalogue/model_tables.h"
#include "engine/operations.h"
#include "library_test.h"

namespace velk::testing {
namespace {

using Database = LibraryTest;

// Builds one MODELLIN row whose fields other than make and line code are fixed, so two rows differ
// just where a test needs them to.
std::vector<std::string> line(std::string make, std::string code) {
  return {make, code, "Name", "F", "100", "200", "10", "PIC"};
}

TEST_F(Database, VersionIsAlways200) {
  EXPECT_EQ(VDBGETVER(), 200);
  ASSERT_EQ(load(), 0);
  EXPECT_EQ(VDBGETVER(), 200);
  VDBDEINITVELKDB();
  EXPECT_EQ(VDBGETVER(), 200);
}

TEST_F(Database, FullInitialisationTakesTheCountsAndBuildsBothTables) {
  cat.row("MODLILAB", {"001", "Base price"}).row("MODLILAB", {"002", "Top price"});
  cat.row("MODLILAB", {"003", "Engine"});
  cat.row("MODELLAB", {"001", "Length"}).row("MODELLAB", {"002", "Width"});
  cat.row("MODELLIN", {"VELK", "AR1", "Arden", "F", "1", "2", "V8", "10", "PIC"});
  // The blank style code ties the model to its line alone. It is then found at indexes 0, 0, 0,
  // with no STYLE row in the catalogue.
  cat.row("MODEL", {"AR1", "   ", "A100", "Arden 100", "19990", "0", "0", "0", "L1", "W1"});
  ASSERT_EQ(load(0), 0);
  EXPECT_EQ(frame::database().profile_label_count, 3);
  EXPECT_EQ(frame::database().specification_label_count, 2);
  EXPECT_EQ(catalogue::model_line_count(), 1);
  EXPECT_STREQ(catalogue::model_code(0, 0, 0), "A100");
}

TEST_F(Database, ReducedInitialisationBuildsNoStyleTable) {
  cat.row("MODLILAB", {"001", "Base price"});
  cat.row("MODELLAB", {"001", "Length"});
  cat.row("MODELLIN", line("VELK", "AR1"));
  cat.row("MODEL", {"AR1", "   ", "A100", "Arden 100", "19990", "0", "0", "0", "L1"});
  ASSERT_EQ(load(1), 0);
  EXPECT_EQ(frame::database().specification_label_count, 0);  // never taken
  EXPECT_EQ(frame::database().profile_label_count, 1);
  // The reduced mode still builds the model line table; it is the style table, and with it the
  // model codes, that stays unbuilt.
  EXPECT_NE(catalogue::model_line(0), nullptr);
  EXPECT_EQ(catalogue::style_list(0), nullptr);
  // The buffer starts as "x" so that the empty string below proves the call wrote a terminator,
  // not that it left the buffer alone.
  char buffer[256] = "x";
  EXPECT_EQ(IGETMODELS(0, buffer), 0);
  EXPECT_STREQ(buffer, "");

  // After a full one, a reduced initialisation keeps the specification label count and
  // releases the style table.
  ASSERT_EQ(VDBINITVELKDB(0), 0);
  EXPECT_EQ(frame::database().specification_label_count, 1);
  EXPECT_NE(catalogue::style_list(0), nullptr);
  // A second label makes a fresh count 2, so the 1 expected after the reduced initialisation can
  // come only from the earlier full one.
  cat.row("MODELLAB", {"002", "Width"});
  cat.rows("MODEL", {{{"AR1", "   ", "A100", "Arden 100", "19990", "0", "0", "0", "L1", "W1"}}});
  // Changes to the catalogue reach the library once the tables are written again, so the build has
  // to come before the initialisation.
  cat.build();
  ASSERT_EQ(VDBINITVELKDB(1), 0);
  EXPECT_EQ(frame::database().specification_label_count, 1);
  EXPECT_EQ(catalogue::style_list(0), nullptr);
  EXPECT_EQ(catalogue::model_code(0, 0, 0), nullptr);
}

TEST_F(Database, ConfigurationDisablesMakes) {
  struct Case {
    std::vector<std::string> config;
    bool enabled[3];
  };
  // T and Y enable a make in either case of letter; N, F and an empty field disable it.
  const Case cases[] = {
      {{"F", "T", "T"}, {false, true, true}},
      {{"y", "t", "Y"}, {true, true, true}},
      {{"N", "F", ""}, {false, false, false}},
      {{"T", "N", "T"}, {true, false, true}},
  };
  for (const auto& c : cases) {
    // Each case needs a fresh start, because a make once disabled stays null through later
    // initialisations of the same load.
    reset();
    cat.rows("CONFIG", {{c.config, false}});
    ASSERT_EQ(load(), 0);
    for (int make = 0; make < 3; ++make) {
      EXPECT_EQ(frame::database().makes[make] != nullptr, c.enabled[make])
          << c.config[0] << c.config[1] << c.config[2] << " make " << make;
    }
  }
  // The last case, T N T, leaves makes 0 and 2 set. Names are padded with blanks to eight
  // characters: "VELK" gets four, "BALDIVO" one.
  EXPECT_STREQ(frame::database().makes[0], "VELK    ");
  EXPECT_STREQ(frame::database().makes[2], "BALDIVO ");
}

TEST_F(Database, FirstEnabledMakeAfterADisabledOneIsNumberedFromZero) {
  cat.makes(false, true, true);
  cat.row("MODELLIN", line("VELK", "AR1")).row("MODELLIN", line("SORANTE", "SO1"));
  ASSERT_EQ(load(), 0);
  EXPECT_EQ(catalogue::model_line_count(), 1);
  EXPECT_STREQ(catalogue::model_line(0)->szModelLineCode, "SO1");
}

TEST_F(Database, NoConfigurationRecordDisablesEveryMake) {
  cat.no_config_record();
  cat.row("MODELLIN", line("VELK", "AR1"));
  // The result is left unchecked; what counts is the state afterwards, with three null makes and
  // no lines although MODELLIN holds one.
  load();
  for (int make = 0; make < 3; ++make) EXPECT_EQ(frame::database().makes[make], nullptr);
  EXPECT_EQ(catalogue::model_line_count(), 0);
}

TEST_F(Database, ADisabledMakeStaysDisabledUntilReload) {
  cat.makes(true, false, true);
  ASSERT_EQ(load(), 0);
  EXPECT_EQ(frame::database().makes[1], nullptr);
  // The configuration on disk now enables all three makes, yet a new initialisation without a
  // reload must not bring the second one back.
  cat.makes(true, true, true);
  cat.build();
  ASSERT_EQ(VDBINITVELKDB(0), 0);
  EXPECT_EQ(frame::database().makes[1], nullptr);
}

TEST_F(Database, RecordCountsIncludeDeletedRecords) {
  // The last argument marks a record as deleted. One live and two deleted records give a count of
  // 3.
  cat.row("MODLILAB", {"001", "A"}).row("MODLILAB", {"002", "B"}, true);
  cat.row("MODLILAB", {"003", "C"}, true);
  ASSERT_EQ(load(), 0);
  EXPECT_EQ(GET_NUM_RECORDS("MODLILAB.DBF"), 3);
  EXPECT_EQ(frame::database().profile_label_count, 3);
  EXPECT_EQ(GET_NUM_RECORDS("MODLILAB"), 3);  // the extension is added
  EXPECT_EQ(GET_NUM_RECORDS(nullptr), 0);
}

TEST_F(Database, RecordCountKeepsTheLow16Bits) {
  // 65537 records exceed 16 bits by one full turn: 65537 - 65536 = 1.
  cat.rows("FEAT_CAT", std::vector<Row>(65537, Row{{"ABC", "Comfort"}, false}));
  ASSERT_EQ(load(), 0);
  EXPECT_EQ(GET_NUM_RECORDS("FEAT_CAT.DBF"), 1);
  // Setting the rows replaces the 65537 earlier ones. The count 40000 has its top bit set, so as a
  // signed 16-bit number it reads 40000 - 65536 = -25536.
  cat.rows("FEAT_CAT", std::vector<Row>(40000, Row{{"ABC", "Comfort"}, false}));
  cat.build();
  EXPECT_EQ(GET_NUM_RECORDS("FEAT_CAT.DBF"), static_cast<int16_t>(40000 - 65536));
}

TEST_F(Database, MissingTableCountsZeroAndOpenGivesTheEngineHandle) {
  ASSERT_EQ(load(), 0);
  VELK_TABLE* table = OPENDBFFILE("MODELLIN.DBF");
  ASSERT_NE(table, nullptr);
  // The handle given to the host is the engine's own table pointer under another type, so the
  // engine can look up a field through it.
  EXPECT_NE(engine::D4FIELD(reinterpret_cast<engine::OpenTable*>(table), "MAKE"), nullptr);
  // This closes the table opened above, so the handle must not be used after this line.
  engine::D4CLOSE_ALL(&frame::engine_context());
  EXPECT_EQ(OPENDBFFILE(nullptr), nullptr);
  EXPECT_EQ(GET_NUM_RECORDS("NOSUCH.DBF"), 0);
}

TEST_F(Database, LoadWithoutTheProbeTableCompletesWithEmptyAnswers) {
  cat.omit("SPEC");
  cat.row("MODELLIN", line("VELK", "AR1"));
  load();  // the outcome is not what matters: the load completes
  // As in the reduced mode test, the "x" shows that the empty answer was really written.
  char buffer[512] = "x";
  EXPECT_EQ(IGETMODELLINES(buffer), 0);
  EXPECT_STREQ(buffer, "");
}

#ifndef _WIN32  // flock; the Windows share modes are tested in tests/windows
TEST_F(Database, TablesAreOpenedForExclusiveUseOnlyDuringACall) {
  cat.row("MODELLIN", line("VELK", "AR1"));
  ASSERT_EQ(load(), 0);
  char buffer[512];
  // No table stays open between calls: another program may lock one now...
  const int other = ::open((cat.dir() / "MODELLIN.DBF").c_str(), O_RDONLY);
  ASSERT_GE(other, 0);
  // LOCK_NB makes a table left open and locked by the library fail the test at once instead of
  // blocking it.
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  // ...and while it holds it, the library's exclusive open fails and its answers are empty
  // until the next initialisation.
  EXPECT_EQ(IGETMODELLINES(buffer), 0);
  ::close(other);
  // Closing the descriptor released the lock, so this zero comes from the remembered failure and
  // not from a new conflict.
  EXPECT_EQ(IGETMODELLINES(buffer), 0);
  ASSERT_EQ(VDBINITVELKDB(0), 0);
  EXPECT_EQ(IGETMODELLINES(buffer), 1);
}
#endif

TEST_F(Database, InitialisationAfterShutdownRebuildsAndShutdownFreesEverything) {
  cat.row("MODELLIN", line("VELK", "AR1"));
  cat.row("MODEL", {"AR1", "   ", "A100", "Arden 100", "19990", "0", "0", "0"});
  ASSERT_EQ(load(), 0);
  VDBDEINITVELKDB();
  EXPECT_EQ(catalogue::model_line_table(), nullptr);
  EXPECT_EQ(catalogue::style_list(0), nullptr);
  VDBDEINITVELKDB();  // twice is harmless
  // The catalogue files are still in the folder, so initialising again needs no new load and must
  // find the same model.
  ASSERT_EQ(VDBINITVELKDB(0), 0);
  EXPECT_STREQ(catalogue::model_code(0, 0, 0), "A100");
}

TEST_F(Database, InitialiseAndShutDownAThousandTimes) {
  cat.row("MODLILAB", {"001", "Base"});
  cat.row("MODELLIN", line("VELK", "AR1")).row("MODELLIN", line("BALDIVO", "BA1"));
  cat.row("MODEL", {"AR1", "   ", "A100", "Arden 100", "19990", "0", "0", "0"});
  ASSERT_EQ(load(), 0);
  for (int i = 0; i < 1000; ++i) {
    VDBDEINITVELKDB();
    // Even rounds initialise fully and odd ones in the reduced mode, so each kind follows the
    // other. The last round, 999, is reduced, and it still builds both model lines.
    ASSERT_EQ(VDBINITVELKDB(static_cast<int16_t>(i % 2)), 0) << i;
  }
  EXPECT_EQ(catalogue::model_line_count(), 2);
}

TEST_F(Database, EveryAllocationFailureOfTheFullLoadReturnsOneAndLeaksNothing) {
  // Two lines without styles and one with two styles, with models under both kinds, take the load
  // through its different allocations.
  cat.row("MODELLIN", line("VELK", "AR1")).row("MODELLIN", line("VELK", "AR2"));
  cat.row("MODELLIN", {"VELK", "AR3", "Styled", "T", "1", "2", "10", "PIC"});
  cat.row("STYLE", {"AR3", "S01", "Sport"}).row("STYLE", {"AR3", "S02", "Comfort"});
  cat.row("MODEL", {"AR1", "   ", "A100", "Arden 100", "19990", "0", "0", "0"});
  cat.row("MODEL", {"AR3", "S01", "C100", "Sport 100", "19990", "0", "0", "0"});
  cat.row("MODEL", {"AR3", "S02", "C200", "Comfort 200", "19990", "0", "0", "0"});
  ASSERT_EQ(load(), 0);
  // Zero makes no allocation fail but restarts the count, so the number read below covers exactly
  // one full initialisation.
  frame::fail_nth_allocation(0);
  ASSERT_EQ(VDBINITVELKDB(0), 0);
  const long allocations = frame::allocations_since_hook();
  // Model lines 1, style counts and lists 2, styles 3, model codes 3.
  ASSERT_EQ(allocations, 9);
  // Each round fails a different allocation, from the first to the ninth. A new allocation in the
  // load changes the total checked above, which then has to be updated with its breakdown.
  for (long n = 1; n <= allocations; ++n) {
    frame::fail_nth_allocation(n);
    EXPECT_EQ(VDBINITVELKDB(0), 1) << n;
  }
  // With the failures switched off, a normal initialisation must succeed on whatever state the
  // last failed one left behind.
  frame::fail_nth_allocation(0);
  EXPECT_EQ(VDBINITVELKDB(0), 0);
}

}  // namespace
}  // namespace velk::testing
