// I/O failure injection through the engine's file system seam: a catalogue file that vanishes,
// is unreadable, fails with an I/O error, or is cut short, whether after the load or before it,
// and an I/O error on the Nth file a session opens (in the middle of a call). Every session
// under a fault ends without a crash with either the full answers or the engine's report
// naming the file (and from then on the error state's empty answers); after a new
// initialisation without the fault the answers come back in full. With
// VELK_RELIABILITY_REPORT=1 the number of faults injected is printed; VELK_FULL_PROPERTY=1
// fails every open of a session in turn, not every 4th.
#include <fcntl.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue_fixture.h"
#include "engine/file.h"
#include "frame/database.h"
#include "host_session.h"
#include "reference_catalogue.h"
#include "velk600.h"

namespace velk::reliability {
namespace {

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

enum class Fault { kVanished, kUnreadable, kIoError, kEmpty, kHeaderOnly, kHalf };

const char* fault_name(Fault fault) {
  switch (fault) {
    case Fault::kVanished:
      return "vanished";
    case Fault::kUnreadable:
      return "unreadable";
    case Fault::kIoError:
      return "I/O error";
    case Fault::kEmpty:
      return "cut to 0 bytes";
    case Fault::kHeaderOnly:
      return "cut to 40 bytes";
    case Fault::kHalf:
      return "cut to half";
  }
  return "";
}

// The POSIX file system with one fault armed: FAULT on the file named TARGET (any case), or an
// I/O error on the Nth open counted from arming.
class FaultyFiles final : public engine::FileSystem {
 public:
  engine::Result<std::unique_ptr<engine::File>> open(const std::filesystem::path& path,
                                                     const engine::FileOptions& options) override {
    ++opens_;
    if (failing_open_ != 0 && opens_ == failing_open_) {
      return engine::Status::IoError("read error: Input/output error");
    }
    if (target_.empty() || upper(path.filename().string()) != target_) {
      return engine::posix_file_system().open(path, options);
    }
    switch (fault_) {
      case Fault::kVanished:
        return engine::Status::NotFound("no such file");
      case Fault::kUnreadable:
        return engine::Status::IoError("cannot open: Permission denied");
      case Fault::kIoError:
        return engine::Status::IoError("read error: Input/output error");
      default:
        break;
    }
    auto whole = engine::posix_file_system().open(path, options);
    if (!whole.ok()) return whole.status();
    const engine::Bytes bytes = (*whole)->bytes();
    const std::size_t kept = fault_ == Fault::kEmpty ? 0
                             : fault_ == Fault::kHeaderOnly
                                 ? std::min<std::size_t>(40, bytes.size())
                                 : bytes.size() / 2;
    return std::unique_ptr<engine::File>(std::make_unique<engine::MemoryFile>(
        path, std::string(reinterpret_cast<const char*>(bytes.data()), kept)));
  }

  void arm(const std::string& target, Fault fault) {
    target_ = upper(target);
    fault_ = fault;
    failing_open_ = 0;
    opens_ = 0;
  }
  void arm_open(long n) {
    target_.clear();
    failing_open_ = n;
    opens_ = 0;
  }
  void disarm() { arm_open(0); }
  long opens() const { return opens_; }

 private:
  std::string target_;  // upper-case file name; empty: none
  Fault fault_ = Fault::kVanished;
  long failing_open_ = 0;  // 0: none
  long opens_ = 0;
};

// Standard error into a file while it lives, so that the engine's reports can be read.
class CapturedStderr {
 public:
  explicit CapturedStderr(const std::filesystem::path& file) : file_(file) {
    std::fflush(stderr);
    saved_ = ::dup(2);
    const int fd = ::open(file.string().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd, 2);
    ::close(fd);
  }
  ~CapturedStderr() {
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
  }
  CapturedStderr(const CapturedStderr&) = delete;
  CapturedStderr& operator=(const CapturedStderr&) = delete;
  // What was written since the last call.
  std::string take() {
    std::fflush(stderr);
    std::ifstream in(file_, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::string all = text.str();
    std::string fresh = all.substr(std::min(seen_, all.size()));
    seen_ = all.size();
    return fresh;
  }

 private:
  std::filesystem::path file_;
  int saved_ = -1;
  std::size_t seen_ = 0;
};

bool env_is_one(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && std::string(value) == "1";
}

class IoFaults : public ::testing::Test {
 protected:
  IoFaults() : cwd_(build_reference_catalogue(cat_)), captured_(scratch_.path() / "stderr") {
    VDBINITVELKDB(0);
    baseline_ = run_host_session();
    VDBDEINITVELKDB();
    reset_library_state();
    engine::set_file_system(&files_);
  }
  ~IoFaults() override {
    engine::set_file_system(nullptr);
    VDBDEINITVELKDB();
    reset_library_state();
  }
  std::vector<std::string> catalogue_files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(cat_.dir())) {
      const std::string extension = upper(entry.path().extension().string());
      if (extension == ".DBF" || extension == ".CDX" || extension == ".FPT") {
        names.push_back(entry.path().filename().string());
      }
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // A session under the armed fault: the full answers, or the engine's report naming NAME.
  void expect_full_or_reported(const std::string& transcript, const std::string& name,
                               const std::string& what) {
    const std::string reported = captured_.take();
    if (transcript == baseline_) return;
    EXPECT_TRUE(frame::engine_context().error) << what << ": answers differ, no failure";
    EXPECT_THAT(reported, ::testing::HasSubstr(name)) << what;
  }
  // After a new initialisation without the fault, the answers come back in full.
  void expect_recovery(const std::string& what) {
    files_.disarm();
    VDBDEINITVELKDB();
    reset_library_state();
    VDBINITVELKDB(0);
    EXPECT_EQ(run_host_session(), baseline_) << what << ": after a new initialisation";
    VDBDEINITVELKDB();
    reset_library_state();
    captured_.take();
  }

  testing::CatalogueFixture cat_;
  testing::ScopedCwd cwd_;
  testing::TempDir scratch_;
  CapturedStderr captured_;
  FaultyFiles files_;
  std::string baseline_;
};

constexpr Fault kFaults[] = {Fault::kVanished, Fault::kUnreadable, Fault::kIoError,
                             Fault::kEmpty,    Fault::kHeaderOnly, Fault::kHalf};

TEST_F(IoFaults, EveryFileFailingInEveryWayAfterTheLoad) {
  int faults = 0;
  for (const std::string& file : catalogue_files()) {
    const std::string table = file.substr(0, file.find('.'));
    for (const Fault fault : kFaults) {
      const std::string what = file + " " + fault_name(fault);
      VDBINITVELKDB(0);
      files_.arm(file, fault);
      const std::string transcript = run_host_session();
      expect_full_or_reported(transcript, table, what);
      expect_recovery(what);
      ++faults;
    }
  }
  if (env_is_one("VELK_RELIABILITY_REPORT")) std::printf("I/O faults after load: %d\n", faults);
}

TEST_F(IoFaults, EveryFileFailingAtTheLoad) {
  int faults = 0;
  for (const std::string& file : catalogue_files()) {
    const std::string table = file.substr(0, file.find('.'));
    for (const Fault fault : {Fault::kVanished, Fault::kIoError, Fault::kHalf}) {
      const std::string what = file + " " + fault_name(fault) + " at load";
      files_.arm(file, fault);
      VDBINITVELKDB(0);
      const std::string transcript = run_host_session();
      expect_full_or_reported(transcript, table, what);
      expect_recovery(what);
      ++faults;
    }
  }
  if (env_is_one("VELK_RELIABILITY_REPORT")) std::printf("I/O faults at load: %d\n", faults);
}

TEST_F(IoFaults, AnIoErrorOnTheNthFileASessionOpens) {
  files_.disarm();
  VDBINITVELKDB(0);
  run_host_session();
  const long opens = files_.opens();
  VDBDEINITVELKDB();
  reset_library_state();
  ASSERT_GT(opens, 100);
  const long step = env_is_one("VELK_FULL_PROPERTY") ? 1 : 4;
  int faults = 0;
  for (long n = 1; n <= opens; n += step) {
    const std::string what = "open " + std::to_string(n) + " failing";
    VDBINITVELKDB(0);
    files_.arm_open(n);
    const std::string transcript = run_host_session();
    expect_full_or_reported(transcript, "Input/output error", what);
    expect_recovery(what);
    ++faults;
  }
  if (env_is_one("VELK_RELIABILITY_REPORT")) {
    std::printf("I/O faults mid-session: %d of the %ld opens of a session\n", faults, opens);
  }
}

}  // namespace
}  // namespace velk::reliability
