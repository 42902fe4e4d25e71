// Several processes on one catalogue at once. Tables are opened for exclusive use (flock
// LOCK_EX|LOCK_NB), so while one process reads a table another cannot open it: its call gives
// the answer for a table that cannot be opened, with the engine's report, and from then on
// the engine's error state empties every answer until the next initialisation. Eight forked
// processes run host sessions side by side; afterwards each, alone, initialises again and gets
// the full answers back. And ERRORS.LOG, appended by eight processes at once, holds every entry
// whole. Sizes are small by default, full with VELK_FULL_PROPERTY=1.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue_fixture.h"
#include "frame/database.h"
#include "host_session.h"
#include "reference_catalogue.h"
#include "velk600.h"

namespace velk::reliability {
namespace {

constexpr int kProcesses = 8;

bool full_size() {
  const char* full = std::getenv("VELK_FULL_PROPERTY");
  return full != nullptr && std::string(full) == "1";
}

std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// True when LINE of a session transcript is an answer the library may give once the engine is
// in its error state: the calls that read tables answer 0 with empty texts (the profile keeps
// its count with empty items, labels ":", the model lines their count with empty fields, a colour
// is the empty name with zero shades); the calls that answer from what the library holds (payments,
// the loaded option data, destination charges) may answer anything.
bool degraded_answer(const std::string& line) {
  static const std::set<std::string> reads_tables = {
      "IGETMODELLINES", "IGETPROFILESTRINGS", "IGETPROFILEDATA", "IGETMODELS",     "IGETSPECS",
      "IGETFEATURES",   "IGETPEPS",           "IGETPEPMAP",      "IINITCOLORTABLE"};
  const std::string call = line.substr(0, line.find('('));
  if (call == "VGETCOLORINFO") return line.ends_with(" [] 0");
  if (reads_tables.count(call) == 0) return true;
  static const std::regex empty(
      R"(^[A-Z]+\(-?\d+,-?\d+\) -> (0( \[\])*|\d+( \[([\t :]*\|)*\])+)$)");
  return std::regex_match(line, empty);
}

// What the processes share: how many have finished their concurrent rounds, and the first
// complaint of each.
struct Shared {
  std::atomic<int> finished{0};
  std::atomic<int> full_rounds{0};     // rounds that gave every answer in full
  std::atomic<int> refused_rounds{0};  // rounds in which a table was in use by another

  char complaint[kProcesses][1024];
};

class Processes : public ::testing::Test {
 protected:
  Processes() : cwd_(build_reference_catalogue(cat_)) {
    VDBINITVELKDB(0);
    baseline_ = run_host_session();
    VDBDEINITVELKDB();
    reset_library_state();
    void* memory =
        mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    shared_ = new (memory) Shared();
  }
  ~Processes() override { munmap(shared_, sizeof(Shared)); }

  // Forks the processes, each running BODY(i) with its standard error in a file of the scratch
  // folder; returns once all have ended, failing the test for each that ended badly.
  template <typename Body>
  void run_processes(Body body) {
    std::vector<pid_t> children;
    for (int i = 0; i < kProcesses; ++i) {
      const pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        const std::string err = (scratch_.path() / ("stderr-" + std::to_string(i))).string();
        const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fd, 2);
        ::close(fd);
        body(i);
        std::_Exit(shared_->complaint[i][0] == '\0' ? 0 : 1);
      }
      children.push_back(pid);
    }
    for (int i = 0; i < kProcesses; ++i) {
      int status = 0;
      waitpid(children[static_cast<std::size_t>(i)], &status, 0);
      EXPECT_TRUE(WIFEXITED(status)) << "process " << i << " crashed (signal "
                                     << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << ")";
      EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0)
          << "process " << i << ": " << shared_->complaint[i];
    }
  }

  void complain(int i, const std::string& text) {
    if (shared_->complaint[i][0] != '\0') return;
    std::snprintf(shared_->complaint[i], sizeof shared_->complaint[i], "%s", text.c_str());
  }

  std::string stderr_of(int i) {
    return read_all(scratch_.path() / ("stderr-" + std::to_string(i)));
  }

  // One concurrent round of process I: an initialisation and a session. Either every answer
  // is the full one, or the engine reported a table in use and every answer after the first
  // that differs is one the error state gives.
  void concurrent_round(int i, int round) {
    const std::size_t reported_before = stderr_of(i).size();
    reset_library_state();
    VDBINITVELKDB(0);
    const std::string transcript = run_host_session();
    const bool error_state = frame::engine_context().error;
    VDBDEINITVELKDB();
    if (transcript == baseline_) {
      ++shared_->full_rounds;
      return;
    }
    ++shared_->refused_rounds;
    const std::string reported = stderr_of(i).substr(reported_before);
    if (!error_state || reported.find("in use by another program") == std::string::npos) {
      complain(i, "round " + std::to_string(round) + ": answers differ with no table in use");
      return;
    }
    const std::vector<std::string> expected = lines_of(baseline_);
    const std::vector<std::string> got = lines_of(transcript);
    std::size_t first = 0;
    while (first < got.size() && first < expected.size() && got[first] == expected[first]) ++first;
    // The call in which the table was refused may give part of its answer, as the Parts give
    // it (IGETMODELLINES reads its three columns in three walks: a refused third walk leaves
    // the names and prices); every later call answers from the error state.
    if (first < got.size() && first < expected.size() &&
        got[first].substr(0, got[first].find(')')) !=
            expected[first].substr(0, expected[first].find(')'))) {
      complain(i, "round " + std::to_string(round) + ": another call: " + got[first]);
      return;
    }
    for (std::size_t k = first + 1; k < got.size(); ++k) {
      if (!degraded_answer(got[k])) {
        complain(i, "round " + std::to_string(round) + ": after the error state: " + got[k]);
        return;
      }
    }
  }

  testing::CatalogueFixture cat_;
  testing::ScopedCwd cwd_;
  testing::TempDir scratch_;
  std::string baseline_;
  Shared* shared_ = nullptr;
};

TEST_F(Processes, EightSessionsAtOnceGiveFullOrRefusedAnswersAndRecoverAfterANewInitialisation) {
  const int rounds = full_size() ? 40 : 4;
  const std::filesystem::path token = scratch_.path() / "alone";
  std::ofstream(token).put('\n');
  run_processes([&](int i) {
    for (int round = 0; round < rounds; ++round) concurrent_round(i, round);
    // Then one process at a time: a new initialisation gives every answer in full again.
    ++shared_->finished;
    while (shared_->finished.load() < kProcesses) ::usleep(1000);
    const int lock = ::open(token.c_str(), O_RDONLY);
    ::flock(lock, LOCK_EX);
    reset_library_state();
    VDBINITVELKDB(0);
    if (run_host_session() != baseline_) complain(i, "alone after a new initialisation: differs");
    VDBDEINITVELKDB();
    ::flock(lock, LOCK_UN);
    ::close(lock);
  });
  const char* report = std::getenv("VELK_RELIABILITY_REPORT");
  if (report != nullptr && *report == '1') {
    std::printf("process rounds: %d in full, %d with a table in use by another process\n",
                shared_->full_rounds.load(), shared_->refused_rounds.load());
  }
}

TEST_F(Processes, ErrorLogWrittenByEightProcessesAtOnceHoldsEveryEntryWhole) {
  const int messages = full_size() ? 10000 : 500;
  run_processes([&](int i) {
    for (int m = 0; m < messages; ++m) {
      // Long enough that a torn write would show: the message spans several hundred bytes.
      const std::string text = "process " + std::to_string(i) + " message " + std::to_string(m) +
                               " " + std::string(static_cast<std::size_t>(200 + m % 300), 'x');
      if (FILE_APPEND_ERROR_MSG(text.c_str()) != 0) {
        complain(i, "message " + std::to_string(m) + " not written");
        return;
      }
    }
  });
  const std::string log = read_all("ERRORS.LOG");
  static const std::regex entry(
      "Date and time are: [A-Z][a-z]{2} [A-Z][a-z]{2} \\d{2} \\d{2}:\\d{2}:\\d{2} \\d{4}\r\n"
      "\\*\\*\\*\tprocess (\\d) message (\\d+) (x+)\r\n\r\n");
  std::map<int, std::set<int>> seen;
  std::size_t whole = 0;
  for (std::sregex_iterator it(log.begin(), log.end(), entry), end; it != end; ++it) {
    const int process = std::stoi((*it)[1]);
    const int message = std::stoi((*it)[2]);
    EXPECT_EQ((*it)[3].length(), static_cast<std::size_t>(200 + message % 300));
    EXPECT_TRUE(seen[process].insert(message).second) << process << " " << message;
    whole += static_cast<std::size_t>(it->length());
  }
  EXPECT_EQ(whole, log.size()) << "bytes outside whole entries";
  for (int i = 0; i < kProcesses; ++i) {
    EXPECT_EQ(seen[i].size(), static_cast<std::size_t>(messages)) << "process " << i;
  }
}

}  // namespace
}  // namespace velk::reliability
