// The library's own report of its outcome: the messages it hands over (GET_LIBRARY_MESSAGES),
// the engine's state (GET_ENGINE_STATUS), an error log that is not a regular file or cannot be
// written, and the result of VDBINITVELKDB on catalogues the engine cannot read.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "library_test.h"

namespace velk::testing {
namespace {

// Every message the library kept, taken the way a host takes them.
std::string take_messages() {
  const int32_t size = GET_LIBRARY_MESSAGES(nullptr, 0);
  std::vector<char> text(static_cast<std::size_t>(size), 'x');
  EXPECT_EQ(GET_LIBRARY_MESSAGES(text.data(), size), size);
  return text.data();
}

// Fails the test program rather than let a blocking call hold it forever.
class Watchdog {
 public:
  Watchdog() { alarm(20); }
  ~Watchdog() { alarm(0); }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;
};

TEST(LibraryMessages, AreHandedOverWholeOnceAndOnlyIntoABufferTheyFit) {
  TempDir dir;
  ScopedCwd cwd(dir.path());
  take_messages();
  EXPECT_EQ(GET_LIBRARY_MESSAGES(nullptr, 0), 1);  // nothing: the empty text
  ASSERT_EQ(FILE_APPEND_ERROR_MSG("Error locating mod code SLU2 featlink.dbf (#1)."), 0);
  ASSERT_EQ(FILE_APPEND_ERROR_MSG("two\r\nlines\tand a tab"), 0);
  const std::string expected =
      "logged\tError locating mod code SLU2 featlink.dbf (#1).\n"
      "logged\ttwo  lines\tand a tab\n";
  const auto needed = static_cast<int32_t>(expected.size() + 1);
  EXPECT_EQ(GET_LIBRARY_MESSAGES(nullptr, 0), needed);
  // Too small by one: an empty text, and the messages stay.
  std::vector<char> small(expected.size(), 'x');
  EXPECT_EQ(GET_LIBRARY_MESSAGES(small.data(), static_cast<int32_t>(small.size())), needed);
  EXPECT_EQ(small[0], '\0');
  EXPECT_EQ(GET_LIBRARY_MESSAGES(small.data(), -5), needed);
  std::vector<char> room(expected.size() + 1, 'x');
  EXPECT_EQ(GET_LIBRARY_MESSAGES(room.data(), needed), needed);
  EXPECT_EQ(std::string(room.data()), expected);
  EXPECT_EQ(GET_LIBRARY_MESSAGES(room.data(), needed), 1);  // handed over once
  EXPECT_STREQ(room.data(), "");
}

TEST(LibraryMessages, WhatDoesNotFitIsCountedNotKept) {
  TempDir dir;
  ScopedCwd cwd(dir.path());
  take_messages();
  const std::string message(1000, 'm');
  // Lines of 1,008 bytes: 65 fit in 64 KiB, the other 5 are counted.
  for (int i = 0; i < 70; ++i) FILE_APPEND_ERROR_MSG(message.c_str());
  const std::string text = take_messages();
  EXPECT_EQ(text.size(), 65U * 1008U + 31U);
  EXPECT_EQ(text.substr(0, 7 + message.size() + 1), "logged\t" + message + "\n");
  EXPECT_NE(text.find("\ndropped\t5 messages did not fit\n"), std::string::npos) << text.size();
  EXPECT_EQ(take_messages(), "");
}

// What ERRORS.LOG is made into, and why an entry cannot be written there.
struct UnwritableLog {
  const char* what;
  std::function<void(const std::filesystem::path&)> make;
  const char* why;
};

TEST(ErrorLogThatIsNoFile, IsRefusedWithoutBlockingAndTheHostIsTold) {
  const std::vector<UnwritableLog> cases = {
      {"directory",
       [](const std::filesystem::path& log) { std::filesystem::create_directory(log); },
       "ERRORS.LOG is a directory, not a regular file"},
      {"FIFO without a reader", [](const std::filesystem::path& log) { mkfifo(log.c_str(), 0666); },
       "ERRORS.LOG is a FIFO, not a regular file"},
      {"link to /dev/full",
       [](const std::filesystem::path& log) { std::filesystem::create_symlink("/dev/full", log); },
       "ERRORS.LOG is a character device, not a regular file"},
      {"link to a missing folder",
       [](const std::filesystem::path& log) {
         std::filesystem::create_symlink("nowhere/ERRORS.LOG", log);
       },
       "ERRORS.LOG: No such file or directory"},
  };
  for (const UnwritableLog& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    ScopedCwd cwd(dir.path());
    c.make(dir.path() / "ERRORS.LOG");
    take_messages();
    const Watchdog watchdog;
    EXPECT_NE(FILE_APPEND_ERROR_MSG("Error option code ZZZZ in options.dbf (#8)."), 0);
    EXPECT_EQ(take_messages(), std::string("unlogged\t") + c.why +
                                   "\tError option code ZZZZ in options.dbf (#8).\n");
  }
}

TEST(ErrorLogThatIsNoFile, AFifoWithAReaderGetsNothing) {
  TempDir dir;
  ScopedCwd cwd(dir.path());
  ASSERT_EQ(mkfifo("ERRORS.LOG", 0666), 0);
  const int reader = ::open("ERRORS.LOG", O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  take_messages();
  const Watchdog watchdog;
  EXPECT_NE(FILE_APPEND_ERROR_MSG("for the log"), 0);
  char byte = 0;
  EXPECT_LE(::read(reader, &byte, 1), 0);  // nothing was written into the FIFO
  ::close(reader);
  EXPECT_EQ(take_messages(), "unlogged\tERRORS.LOG is a FIFO, not a regular file\tfor the log\n");
}

TEST(ErrorLogThatCannotGrow, ReportsTheWriteFailure) {
  // A log at the file size limit stands for a full disk: the write fails (SIGXFSZ ignored).
  TempDir dir;
  ScopedCwd cwd(dir.path());
  std::ofstream("ERRORS.LOG") << "earlier entries\r\n";
  take_messages();
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto old_handler = signal(SIGXFSZ, SIG_IGN);
  rlimit limited = saved;
  limited.rlim_cur = std::filesystem::file_size("ERRORS.LOG");
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  const int16_t result = FILE_APPEND_ERROR_MSG("no room");
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, old_handler);
  EXPECT_NE(result, 0);
  EXPECT_EQ(take_messages(), "unlogged\tERRORS.LOG: File too large\tno room\n");
  EXPECT_EQ(std::filesystem::file_size("ERRORS.LOG"), 17U);
}

using EngineOutcome = LibraryTest;

// A catalogue the full initialisation can read: one model line with one model.
void small_catalogue(CatalogueFixture& cat) {
  cat.row("MODELLIN", {"VELK", "AR1", "Arden", "F", "1", "2", "10", "PIC"});
  cat.row("MODEL", {"AR1", "   ", "A100", "Arden 100", "19990", "0", "0", "0"});
}

TEST_F(EngineOutcome, ACatalogueThatWasReadGivesZeroAndNoEngineMessage) {
  small_catalogue(cat);
  take_messages();
  ASSERT_EQ(load(), 0);
  EXPECT_EQ(GET_ENGINE_STATUS(), 0);
  EXPECT_EQ(take_messages(), "");
}

// A child process that holds FILE under a shared flock while this object lives: it lets go
// when its pipe from this process closes, so it ends with the test program whatever happens.
class SharedLockHolder {
 public:
  explicit SharedLockHolder(const std::filesystem::path& file) {
    int ready[2];
    int hold[2];
    if (pipe(ready) != 0) return;
    if (pipe(hold) != 0) {
      ::close(ready[0]);
      ::close(ready[1]);
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      ::close(hold[1]);
      const int fd = ::open(file.c_str(), O_RDONLY);
      const char locked = fd >= 0 && ::flock(fd, LOCK_SH) == 0 ? 'y' : 'n';
      (void)!::write(ready[1], &locked, 1);
      char byte = 0;
      while (::read(hold[0], &byte, 1) > 0) {
      }
      _exit(0);
    }
    ::close(hold[0]);
    hold_ = hold[1];
    char locked = 'n';
    if (pid_ > 0) (void)!::read(ready[0], &locked, 1);
    ::close(ready[0]);
    ::close(ready[1]);
    locked_ = locked == 'y';
  }
  ~SharedLockHolder() {
    ::close(hold_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  SharedLockHolder(const SharedLockHolder&) = delete;
  SharedLockHolder& operator=(const SharedLockHolder&) = delete;
  bool locked() const { return locked_; }

 private:
  pid_t pid_ = -1;
  int hold_ = -1;
  bool locked_ = false;
};

// How a catalogue is spoilt after it was written, and the file the engine then names.
struct Spoilt {
  const char* what;
  std::function<void(const std::filesystem::path&)> spoil;
  const char* named;
};

TEST_F(EngineOutcome, ACatalogueTheEngineCannotReadGivesOneWithTheReason) {
  const std::vector<Spoilt> cases = {
      {"SPEC.DBF missing",
       [](const std::filesystem::path& d) { std::filesystem::remove(d / "SPEC.DBF"); }, "SPEC.DBF"},
      {"MODEL.CDX missing",
       [](const std::filesystem::path& d) { std::filesystem::remove(d / "MODEL.CDX"); },
       "MODEL.CDX"},
      {"MODELLAB.DBF damaged",
       [](const std::filesystem::path& d) { std::filesystem::resize_file(d / "MODELLAB.DBF", 20); },
       "MODELLAB.DBF"},
      {"every table missing",
       [](const std::filesystem::path& d) {
         for (const auto& entry : std::filesystem::directory_iterator(d))
           std::filesystem::remove(entry.path());
       },
       "SPEC.DBF"},
  };
  small_catalogue(cat);
  for (const Spoilt& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(load(), 0);
    c.spoil(cat.dir());
    take_messages();
    EXPECT_EQ(VDBINITVELKDB(0), 1);
    EXPECT_EQ(GET_ENGINE_STATUS(), 1);
    const std::string messages = take_messages();
    EXPECT_EQ(messages.rfind("engine\t", 0), 0U) << messages;
    EXPECT_NE(messages.find(c.named), std::string::npos) << messages;
    cat.build();  // whole again: the next initialisation reads it
  }
  EXPECT_EQ(VDBINITVELKDB(0), 0);
  EXPECT_EQ(GET_ENGINE_STATUS(), 0);
}

TEST_F(EngineOutcome, ATableAnotherProgramHoldsGivesOne) {
  ::setenv("VELK_LOCK_WAIT_MS", "0", 1);  // no waiting for the holder
  small_catalogue(cat);
  ASSERT_EQ(load(), 0);
  {
    const SharedLockHolder holder(cat.dir() / "MODELLIN.DBF");
    ASSERT_TRUE(holder.locked());
    take_messages();
    EXPECT_EQ(VDBINITVELKDB(0), 1);
    EXPECT_EQ(GET_ENGINE_STATUS(), 1);
    const std::string messages = take_messages();
    EXPECT_NE(messages.find("engine\tD4OPEN MODELLIN.DBF: "), std::string::npos) << messages;
    EXPECT_NE(messages.find("in use by another program"), std::string::npos) << messages;
  }
  EXPECT_EQ(VDBINITVELKDB(0), 0);
  ::unsetenv("VELK_LOCK_WAIT_MS");
}

TEST_F(EngineOutcome, TheStatusFollowsFailuresAfterTheLoadUntilTheNextInitialisation) {
  small_catalogue(cat);
  ASSERT_EQ(load(), 0);
  take_messages();
  EXPECT_EQ(GET_NUM_RECORDS("NOSUCH.DBF"), 0);
  EXPECT_EQ(GET_ENGINE_STATUS(), 1);
  EXPECT_EQ(GET_NUM_RECORDS("MODELLIN.DBF"), 0);  // refused in the error state
  const std::string messages = take_messages();
  const std::size_t first = messages.find("engine\tD4OPEN NOSUCH.DBF: ");
  const std::size_t refusal = messages.find("engine\tD4OPEN MODELLIN.DBF: refused");
  EXPECT_NE(first, std::string::npos) << messages;
  EXPECT_NE(refusal, std::string::npos) << messages;
  EXPECT_LT(first, refusal);
  EXPECT_EQ(VDBINITVELKDB(0), 0);
  EXPECT_EQ(GET_ENGINE_STATUS(), 0);
}

}  // namespace
}  // namespace velk::testing
