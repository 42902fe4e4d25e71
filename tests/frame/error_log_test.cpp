// The error log: the entry layout, the append, concurrent writers and DBU_EXIT_FUNC.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <ctime>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>

#include "catalogue_fixture.h"
#include "frame/error_log.h"
#include "velk600.h"

namespace {

// Binary mode keeps each CR LF pair as written on every platform, which the exact comparisons
// below depend on. A file that cannot be opened reads as an empty string.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A fixed moment in local time.
std::time_t local_moment(int year, int month, int day, int hour, int minute, int second) {
  // The tm structure counts years from 1900 and months from 0, so March 2026 is stored as 126 and
  // 2.
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // A negative value lets mktime work out whether daylight saving time applies at that moment.
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

TEST(ErrorLogEntry, ThreeLinesInCtimeLayoutWithZeroPaddedDay) {
  const std::time_t moment = local_moment(2026, 3, 5, 7, 8, 9);  // a Thursday
  EXPECT_EQ(velk::frame::error_log_entry(moment, "abc"),
            "Date and time are: Thu Mar 05 07:08:09 2026\r\n***\tabc\r\n\r\n");
  // An empty message still gets its line, with the marker and the tab.
  EXPECT_EQ(velk::frame::error_log_entry(local_moment(1999, 12, 31, 23, 59, 58), ""),
            "Date and time are: Fri Dec 31 23:59:58 1999\r\n***\t\r\n\r\n");
}

TEST(ErrorLogEntry, MessageIsDataAndLineFeedsBecomeCrLf) {
  const std::time_t moment = local_moment(2026, 1, 1, 0, 0, 0);
  // Used as a format string, the message would lose its percent sequences; they must come out
  // unchanged.
  const std::string entry = velk::frame::error_log_entry(moment, "50%d %s%n two\nlines");
  EXPECT_NE(entry.find("***\t50%d %s%n two\r\nlines\r\n\r\n"), std::string::npos) << entry;
}

TEST(ErrorLog, AppendsOneEntryPerMessageAndCreatesTheFile) {
  velk::testing::TempDir dir;
  // The log is written to the current folder, so each test moves into its own. Declared after the
  // folder, this object is destroyed before it.
  velk::testing::ScopedCwd cwd(dir.path());
  const std::time_t before = std::time(nullptr);
  EXPECT_EQ(FILE_APPEND_ERROR_MSG("abc"), 0);
  EXPECT_EQ(FILE_APPEND_ERROR_MSG("Key not found (#4)."), 0);
  const std::time_t after = std::time(nullptr);

  const std::string log = read_file(dir.path() / "ERRORS.LOG");
  const std::regex layout(
      "Date and time are: ([A-Z][a-z]{2} [A-Z][a-z]{2} \\d\\d \\d\\d:\\d\\d:\\d\\d \\d{4})\r\n"
      "\\*\\*\\*\tabc\r\n\r\n"
      "Date and time are: [A-Z][a-z]{2} [A-Z][a-z]{2} \\d\\d \\d\\d:\\d\\d:\\d\\d \\d{4}\r\n"
      "\\*\\*\\*\tKey not found \\(#4\\)\\.\r\n\r\n");
  std::smatch match;
  // The whole log has to match, so stray text before, between or after the two entries fails. The
  // match refers into the log string, which must outlive it.
  ASSERT_TRUE(std::regex_match(log, match, layout)) << log;
  // The stamp is the local time of the call.
  bool stamped_now = false;
  // The clock may tick during the calls, so any second from before to after is accepted for the
  // first entry.
  for (std::time_t t = before; t <= after; ++t) {
    const std::string expected = velk::frame::error_log_entry(t, "abc");
    stamped_now = stamped_now || log.compare(0, expected.size(), expected) == 0;
  }
  EXPECT_TRUE(stamped_now) << match[1];
}

TEST(ErrorLog, UnwritableLogDropsTheMessage) {
  velk::testing::TempDir dir;
  velk::testing::ScopedCwd cwd(dir.path());
  // A folder of the same name makes the open fail even for a user whom file permissions do not
  // stop.
  std::filesystem::create_directory(dir.path() / "ERRORS.LOG");  // cannot be opened as a file
  EXPECT_NE(FILE_APPEND_ERROR_MSG("lost"), 0);
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "ERRORS.LOG"));
}

#ifndef _WIN32  // fork; Windows processes append to one log in tests/windows
TEST(ErrorLog, ConcurrentProcessesNeitherInterleaveNorLoseEntries) {
  velk::testing::TempDir dir;
  velk::testing::ScopedCwd cwd(dir.path());
  constexpr int kWriters = 4;
  constexpr int kEntries = 200;
  const std::string long_text(3000, 'm');  // larger than a pipe buffer's atomic size
  for (int w = 0; w < kWriters; ++w) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (int i = 0; i < kEntries; ++i) {
        // The writer's digit and a colon make a two-character prefix, which the checks below rely
        // on; more than ten writers would break it.
        FILE_APPEND_ERROR_MSG((std::to_string(w) + ":" + long_text).c_str());
      }
      // Leaving through _exit keeps the child from running the parent's checks, the destructors of
      // the shared folder objects and the exit handlers.
      _exit(0);
    }
  }
  for (int w = 0; w < kWriters; ++w) {
    int status = 0;
    wait(&status);
    EXPECT_EQ(status, 0);
  }
  const std::string log = read_file(dir.path() / "ERRORS.LOG");
  std::istringstream lines(log);
  std::string line;
  int counted[kWriters] = {};
  int line_number = 0;
  while (std::getline(lines, line)) {
    // Even the blank line that ends an entry holds its carriage return, so an empty string here
    // means a bare line feed.
    ASSERT_FALSE(line.empty());
    ASSERT_EQ(line.back(), '\r') << "line " << line_number;
    line.pop_back();
    // An entry takes three lines: stamp, message, blank. The counter moves on here, so the numbers
    // printed in the cases start from one.
    switch (line_number++ % 3) {
      case 0:
        ASSERT_EQ(line.rfind("Date and time are: ", 0), 0U) << line_number;
        break;
      case 1: {
        // Four characters of marker and tab, two of prefix and 3000 of text make 3006. Checking
        // the length first also keeps the index below in range.
        ASSERT_EQ(line.size(), 4 + 2 + long_text.size()) << line_number;
        const int writer = line[4] - '0';
        ASSERT_TRUE(writer >= 0 && writer < kWriters);
        ASSERT_EQ(line.substr(0, 4), "***\t");
        ASSERT_EQ(line.substr(6), long_text);
        ++counted[writer];
        break;
      }
      default:
        ASSERT_TRUE(line.empty()) << line_number;
    }
  }
  for (int w = 0; w < kWriters; ++w) EXPECT_EQ(counted[w], kEntries) << w;
}
#endif

TEST(ErrorLogDeathTest, ExitFunctionLogsAndEndsTheProgramWithStatusOne) {
  GTEST_FLAG_SET(death_test_style, "fast");  // the child logs into this folder
  velk::testing::TempDir dir;
  velk::testing::ScopedCwd cwd(dir.path());
  // The call runs in a child process, so the test survives it and can read the log the child left.
  // The empty pattern accepts any error output.
  EXPECT_EXIT(DBU_EXIT_FUNC("fatal 100%"), ::testing::ExitedWithCode(1), "");
  const std::string log = read_file(dir.path() / "ERRORS.LOG");
  EXPECT_NE(log.find("***\tfatal 100%\r\n\r\n"), std::string::npos) << log;
}

}  // namespace
