// Several processes on one catalogue at once. Tables are opened for exclusive use (flock
// LOCK_EX), and an open that finds a table another process holds waits for it, up to the lock
// wait (VELK_LOCK_WAIT_MS): a call holds its tables for microseconds, so sessions side by side
// only queue behind each other. Eight forked processes each run full host sessions (an
// initialisation, every host entry point, the shutdown) at once, 25 each by default and 200
// with VELK_FULL_LOAD=1: every answer must be the single process's answer, byte for byte, and
// no session may meet a failure. A table another program holds past the wait fails cleanly:
// the engine's report names the table and the wait, every later answer is the error state's,
// and a new initialisation once the table is free gives every answer again. And ERRORS.LOG,
// appended by eight processes at once, holds every entry whole (500 messages each, 10,000 with
// VELK_FULL_PROPERTY=1).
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
#include "engine/file.h"
#include "frame/database.h"
#include "host_session.h"
#include "other_program.h"
#include "reference_catalogue.h"
#include "velk600.h"

namespace velk::reliability {
namespace {

constexpr int kProcesses = 8;

bool set_to_one(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && std::string(value) == "1";
}

bool full_size() {
  return set_to_one("VELK_FULL_PROPERTY");
}

// Host sessions each process of the load test runs.
int load_sessions() {
  return set_to_one("VELK_FULL_LOAD") ? 200 : 25;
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

// What the processes share: how many are ready, what their sessions gave, and the first
// complaint of each.
struct Shared {
  std::atomic<int> ready{0};
  std::atomic<uint64_t> sessions{0};           // sessions run
  std::atomic<uint64_t> answers{0};            // answers given (transcript lines)
  std::atomic<uint64_t> differing_answers{0};  // answers unlike the single process's
  std::atomic<uint64_t> failed_sessions{0};    // sessions that met an engine failure
  std::atomic<uint64_t> lock_pauses{0};        // pauses made waiting for another's lock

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

  // Waits until every process is ready, so that their sessions start together.
  void start_together() {
    ++shared_->ready;
    while (shared_->ready.load() < kProcesses) ::usleep(100);
  }

  // One full host session of process I (an initialisation, the session, the shutdown), added
  // to the shared counts; complains when an answer differs or the engine met a failure.
  void load_session(int i, int session) {
    const std::size_t reported_before = stderr_of(i).size();
    reset_library_state();
    VDBINITVELKDB(0);
    const std::string transcript = run_host_session();
    const bool error_state = frame::engine_context().error;
    VDBDEINITVELKDB();
    const std::vector<std::string> expected = lines_of(baseline_);
    const std::vector<std::string> got = lines_of(transcript);
    uint64_t differing = got.size() > expected.size() ? got.size() - expected.size() : 0;
    for (std::size_t k = 0; k < got.size(); ++k) {
      if (k >= expected.size() || got[k] != expected[k]) {
        if (differing == 0) complain(i, "session " + std::to_string(session) + ": " + got[k]);
        ++differing;
      }
    }
    if (got.size() < expected.size()) {
      differing += expected.size() - got.size();
      complain(i, "session " + std::to_string(session) + ": answers missing");
    }
    ++shared_->sessions;
    shared_->answers += got.size();
    shared_->differing_answers += differing;
    const std::string reported = stderr_of(i).substr(reported_before);
    if (error_state || !reported.empty()) {
      ++shared_->failed_sessions;
      complain(i, "session " + std::to_string(session) + " failed: " + reported);
    }
  }

  // A session whose table another program holds past the lock wait: the engine's report names
  // the table and the wait, the engine is in its error state, the call that met the table may
  // give part of its answer (IGETMODELLINES reads its three columns in three walks: a refused
  // third walk leaves the names and prices), and every later call answers from the error state.
  void expect_held_session(const std::string& table, const std::string& file,
                           const std::string& wait) {
    reset_library_state();
    ::testing::internal::CaptureStderr();
    VDBINITVELKDB(0);
    const std::string transcript = run_host_session();
    const std::string reported = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(frame::engine_context().error);
    VDBDEINITVELKDB();
    EXPECT_EQ(reported.substr(0, reported.find('\n')),
              "velk600 engine: D4OPEN " + table + ": " + file +
                  ": in use by another program (still locked after a wait of " + wait + " ms)");
    const std::vector<std::string> expected = lines_of(baseline_);
    const std::vector<std::string> got = lines_of(transcript);
    ASSERT_NE(transcript, baseline_);
    std::size_t first = 0;
    while (first < got.size() && first < expected.size() && got[first] == expected[first]) ++first;
    ASSERT_LT(first, got.size());
    ASSERT_LT(first, expected.size());
    EXPECT_EQ(got[first].substr(0, got[first].find(')')),
              expected[first].substr(0, expected[first].find(')')));
    for (std::size_t k = first + 1; k < got.size(); ++k) {
      EXPECT_TRUE(degraded_answer(got[k])) << "after the error state: " << got[k];
    }
  }

  testing::CatalogueFixture cat_;
  testing::ScopedCwd cwd_;
  testing::TempDir scratch_;
  std::string baseline_;
  Shared* shared_ = nullptr;
};

TEST_F(Processes, EightProcessesOfHostSessionsAtOnceGiveTheSingleProcessAnswers) {
  const int sessions = load_sessions();
  run_processes([&](int i) {
    const uint64_t pauses = engine::lock_waits.load();
    start_together();
    for (int session = 0; session < sessions; ++session) load_session(i, session);
    shared_->lock_pauses += engine::lock_waits.load() - pauses;
  });
  EXPECT_EQ(shared_->sessions.load(), static_cast<uint64_t>(kProcesses * sessions));
  EXPECT_EQ(shared_->answers.load(), shared_->sessions.load() * lines_of(baseline_).size());
  EXPECT_EQ(shared_->differing_answers.load(), 0u);
  EXPECT_EQ(shared_->failed_sessions.load(), 0u);
  if (set_to_one("VELK_RELIABILITY_REPORT")) {
    std::printf(
        "load: %d processes x %d sessions: %llu sessions, %llu answers, %llu differing, %llu "
        "failed sessions, %llu lock pauses\n",
        kProcesses, sessions, static_cast<unsigned long long>(shared_->sessions.load()),
        static_cast<unsigned long long>(shared_->answers.load()),
        static_cast<unsigned long long>(shared_->differing_answers.load()),
        static_cast<unsigned long long>(shared_->failed_sessions.load()),
        static_cast<unsigned long long>(shared_->lock_pauses.load()));
  }
}

// Another program holds a table longer than the wait, at the load or in the middle of a
// session: the session fails cleanly, and once the table is free a new initialisation gives
// every answer of a single process again.
TEST_F(Processes, ATableHeldPastTheWaitFailsCleanlyAndANewInitialisationRecovers) {
  testing::ScopedEnv wait("VELK_LOCK_WAIT_MS", "25");
  struct Held {
    const char* table;  // as the library opens it
    const char* file;   // the file another program holds
  };
  for (const Held& held :
       {Held{"MODELLIN.DBF", "MODELLIN.DBF"}, Held{"MODEL.DBF", "MODEL.CDX"},
        Held{"OPTION.DBF", "OPTION.FPT"}, Held{"FEATTEXT.DBF", "FEATTEXT.DBF"}}) {
    SCOPED_TRACE(held.file);
    testing::OtherProgram other(held.file, LOCK_EX);
    ASSERT_TRUE(other.locked());
    expect_held_session(held.table, held.file, "25");
    other.release();
    reset_library_state();
    VDBINITVELKDB(0);
    EXPECT_EQ(run_host_session(), baseline_);
    EXPECT_FALSE(frame::engine_context().error);
    VDBDEINITVELKDB();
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
