// How the engine's file layer opens a file: what is not a regular file is refused by name
// without the open waiting on it, a lock another program holds is waited for up to the lock
// wait, a lock this process holds fails at once, and a file rewritten in place with its size
// and times put back is read anew.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "catalogue_fixture.h"
#include "engine/file.h"
#include "engine/open_table.h"
#include "engine/operations.h"
#include "engine/table_files.h"
#include "other_program.h"
#include "writer/table_writer.h"

namespace velk::engine {
namespace {

namespace fs = std::filesystem;

using testing::OtherProgram;
using testing::ScopedEnv;

// Fails the test (by ending its process) instead of letting an open that waits on a FIFO hang.
class Watchdog {
 public:
  Watchdog() { ::alarm(60); }
  ~Watchdog() { ::alarm(0); }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;
};

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct timespec changed_time(const fs::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_ctim;
}

bool same_time(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

class FileOpen : public ::testing::Test {
 protected:
  FileOpen() : cwd_(dir_.path()) {
    write_parts(dir_.path(), {"AB01", "AB02", "AB03"}, "NAME",
                {"first memo", "second memo", "third memo"});
    start(&context_);
  }
  ~FileOpen() override { D4INIT_UNDO(&context_); }

  static void start(Context* context) {
    D4INIT(context);
    context->exclusive_open = 1;
  }

  // PARTS.DBF with PARTS.CDX (tag CODE) and PARTS.FPT in FOLDER: one record per code, the
  // name field called NAME_FIELD, the memos given.
  static void write_parts(const fs::path& folder, const std::vector<std::string>& codes,
                          const std::string& name_field, const std::vector<std::string>& memos) {
    writer::TableDef def{
        "PARTS", {{"CODE", 'C', 4, 0}, {name_field, 'C', 10, 0}, {"TEXT", 'M', 10, 0}}, {}};
    def.tags.push_back({"CODE", "CODE", false});
    writer::TableWriter parts;
    ASSERT_TRUE(writer::TableWriter::Make(def, &parts).ok());
    for (size_t i = 0; i < codes.size(); ++i) {
      ASSERT_TRUE(parts.Add({codes[i], "part " + codes[i], memos[i]}).ok());
    }
    ASSERT_TRUE(parts.Write(folder).ok());
  }

  // Opens PARTS in a context as the library does, or the report of its failure.
  static std::string failed_open(Context* context) {
    ::testing::internal::CaptureStderr();
    OpenTable* table = D4OPEN(context, "PARTS");
    std::string report = ::testing::internal::GetCapturedStderr();
    return table == nullptr ? report : "opened";
  }

  testing::TempDir dir_;
  testing::ScopedCwd cwd_;
  Context context_;
};

TEST(LockWait, ComesFromTheSettingOrElseTheDefault) {
  struct Case {
    const char* setting;
    long milliseconds;
  };
  const Case cases[] = {
      {nullptr, 2000}, {"0", 0},        {"1", 1},      {"250", 250},   {"60000", 60000},
      {"", 2000},      {"60001", 2000}, {"-1", 2000},  {"abc", 2000},  {"20ms", 2000},
      {" 20", 2000},   {"+20", 2000},   {"2.5", 2000}, {"0x10", 2000}, {"99999999999", 2000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lock_wait_from(c.setting).count(), c.milliseconds)
        << (c.setting == nullptr ? "(not set)" : c.setting);
  }
}

// Another program holding a file past the wait: the open fails as Locked, naming the file and
// the wait; with no wait it fails without a pause.
TEST_F(FileOpen, ALockAnotherProgramHoldsPastTheWaitFailsNamingTheFile) {
  struct Case {
    const char* file;
    int operation;  // the other program's lock
    const char* wait;
    bool exclusive;  // ours
    const char* failure;
  };
  const Case cases[] = {
      {"PARTS.DBF", LOCK_EX, "20", true,
       "PARTS.DBF: in use by another program (still locked after a wait of 20 ms)"},
      {"PARTS.CDX", LOCK_EX, "20", true,
       "PARTS.CDX: in use by another program (still locked after a wait of 20 ms)"},
      {"PARTS.FPT", LOCK_SH, "5", true,
       "PARTS.FPT: in use by another program (still locked after a wait of 5 ms)"},
      {"PARTS.DBF", LOCK_EX, "5", false,
       "PARTS.DBF: in use by another program (still locked after a wait of 5 ms)"},
      {"PARTS.DBF", LOCK_EX, "0", true, "PARTS.DBF: in use by another program"},
      {"PARTS.DBF", LOCK_SH, "0", false, nullptr},  // shared with shared: no conflict
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " wait " + c.wait);
    ScopedEnv wait("VELK_LOCK_WAIT_MS", c.wait);
    OtherProgram other(dir_.path() / c.file, c.operation);
    ASSERT_TRUE(other.locked());
    const uint64_t pauses = lock_waits.load();
    OpenOptions options;
    options.exclusive = c.exclusive;
    Result<TableFiles> files = open_table_files("PARTS.DBF", options);
    if (c.failure == nullptr) {
      EXPECT_TRUE(files.ok()) << files.status().message();
      EXPECT_EQ(lock_waits.load(), pauses);
      continue;
    }
    ASSERT_FALSE(files.ok());
    EXPECT_EQ(files.status().code(), ErrorCode::kLocked);
    EXPECT_EQ(files.status().message(), c.failure);
    if (std::string(c.wait) == "0") {
      EXPECT_EQ(lock_waits.load(), pauses);
    } else {
      EXPECT_GT(lock_waits.load(), pauses);
    }
  }
  // Through the operations: the report names the table and the file, and the context is in
  // its error state; once the other program lets go, the next initialisation opens it.
  ScopedEnv wait("VELK_LOCK_WAIT_MS", "10");
  OtherProgram other(dir_.path() / "PARTS.CDX", LOCK_EX);
  ASSERT_TRUE(other.locked());
  EXPECT_EQ(failed_open(&context_),
            "velk600 engine: D4OPEN PARTS: PARTS.CDX: in use by another program (still locked "
            "after a wait of 10 ms)\n");
  EXPECT_TRUE(context_.error);
  other.release();
  start(&context_);
  EXPECT_EQ(failed_open(&context_), "opened");
}

// A lock let go while an open waits for it is taken: by a new open and by a table taken up
// again from the closed ones. The other program lets go only once the open has paused.
TEST_F(FileOpen, ALockLetGoDuringTheWaitIsTaken) {
  ScopedEnv wait("VELK_LOCK_WAIT_MS", "60000");
  OpenTable* kept = D4OPEN(&context_, "PARTS");
  ASSERT_NE(kept, nullptr);
  D4CLOSE_ALL(&context_);
  for (const char* file : {"PARTS.DBF", "PARTS.CDX", "PARTS.FPT"}) {
    for (bool through_operations : {false, true}) {
      SCOPED_TRACE(std::string(file) + (through_operations ? " taken up again" : " new open"));
      OtherProgram other(dir_.path() / file, LOCK_EX);
      ASSERT_TRUE(other.locked());
      start(&context_);
      const uint64_t pauses = lock_waits.load();
      std::string opened;
      std::thread opener([&] {
        if (through_operations) {
          OpenTable* table = D4OPEN(&context_, "PARTS");
          if (table != nullptr) {
            D4TAG_SELECT(table, D4TAG(table, "CODE"));
            D4SEEK(table, "AB02");
            opened = F4MEMO_STR(D4FIELD(table, "TEXT"));
          }
          D4CLOSE_ALL(&context_);
        } else {
          OpenOptions options;
          options.exclusive = true;
          Result<TableFiles> files = open_table_files("PARTS.DBF", options);
          opened = files.ok() ? "opened" : files.status().message();
        }
      });
      for (int i = 0; i < 60000 && lock_waits.load() == pauses; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      EXPECT_GT(lock_waits.load(), pauses);
      other.release();
      opener.join();
      EXPECT_EQ(opened, through_operations ? "second memo" : "opened");
      EXPECT_FALSE(context_.error);
    }
  }
}

// A file this process holds locked fails at once, however long the wait: no wait can end it.
// Each lock counts, so the file is free only once every holder let go.
TEST_F(FileOpen, AFileThisProcessHoldsFailsAtOnce) {
  ScopedEnv wait("VELK_LOCK_WAIT_MS", "60000");
  const uint64_t pauses = lock_waits.load();
  OpenOptions exclusive;
  exclusive.exclusive = true;
  std::optional<Result<TableFiles>> first = open_table_files("PARTS.DBF", {});
  std::optional<Result<TableFiles>> second = open_table_files("PARTS.DBF", {});
  ASSERT_TRUE(first->ok());
  ASSERT_TRUE(second->ok());
  auto refused = [&] {
    Result<TableFiles> files = open_table_files("PARTS.DBF", exclusive);
    return !files.ok() && files.status().code() == ErrorCode::kLocked &&
           files.status().message() == "PARTS.DBF: already open and locked in this process";
  };
  EXPECT_TRUE(refused());
  first.reset();
  EXPECT_TRUE(refused());
  second.reset();
  EXPECT_FALSE(refused());
  // The same through the operations: a second context meets the first one's tables.
  ASSERT_NE(D4OPEN(&context_, "PARTS"), nullptr);
  Context other;
  start(&other);
  EXPECT_EQ(failed_open(&other),
            "velk600 engine: D4OPEN PARTS: PARTS.DBF: already open and locked in this process\n");
  D4CLOSE_ALL(&context_);
  start(&other);
  EXPECT_EQ(failed_open(&other), "opened");
  D4INIT_UNDO(&other);
  EXPECT_EQ(lock_waits.load(), pauses);
}

// Anything in a file's place that is not a regular file is refused with what it is, and a FIFO
// never holds the open up: for the table, its index and its memo file, by a new open and by a
// table taken up again.
TEST_F(FileOpen, WhatIsNotARegularFileIsRefusedByNameWithWhatItIs) {
  Watchdog watchdog;
  struct Kind {
    const char* name;
    void (*make)(const fs::path&);
    const char* what;
  };
  const Kind kinds[] = {
      {"FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); },
       "is a FIFO, not a regular file"},
      {"directory", [](const fs::path& p) { fs::create_directory(p); },
       "is a directory, not a regular file"},
      {"symbolic link loop", [](const fs::path& p) { fs::create_symlink(p.filename(), p); },
       "is a symbolic link loop"},
      {"link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
       "is a character device, not a regular file"},
      {"socket",
       [](const fs::path& p) {
         const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         const std::string name = p.filename().string();  // bound in the current directory
         std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
         ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
         ::close(fd);
       },
       "is a socket, not a regular file"},
  };
  for (const char* file : {"PARTS.DBF", "PARTS.CDX", "PARTS.FPT"}) {
    for (const Kind& kind : kinds) {
      SCOPED_TRACE(std::string(file) + " as a " + kind.name);
      const fs::path path = dir_.path() / file;
      start(&context_);
      ASSERT_NE(D4OPEN(&context_, "PARTS"), nullptr);
      D4CLOSE_ALL(&context_);  // kept closed, to be taken up again
      fs::rename(path, dir_.path() / "kept");
      kind.make(path);
      const std::string expected = std::string(file) + ": " + kind.what;
      Result<TableFiles> files = open_table_files("PARTS.DBF", {});
      ASSERT_FALSE(files.ok());
      EXPECT_EQ(files.status().message(), expected);
      EXPECT_EQ(failed_open(&context_), "velk600 engine: D4OPEN PARTS: " + expected + "\n");
      fs::remove(path);
      fs::rename(dir_.path() / "kept", path);
    }
  }
  // A link to nothing is a missing file, said so.
  fs::rename(dir_.path() / "PARTS.DBF", dir_.path() / "kept");
  fs::create_symlink("gone", dir_.path() / "PARTS.DBF");
  Result<TableFiles> files = open_table_files("PARTS.DBF", {});
  ASSERT_FALSE(files.ok());
  EXPECT_EQ(files.status().code(), ErrorCode::kNotFound);
  EXPECT_EQ(files.status().message(), "PARTS.DBF: a symbolic link to a file that does not exist");
}

// A table, its index and its memo file rewritten in place (as cp -p does: the same inode, the
// same size, the old modification time put back) are read anew, by a new open and by a table
// taken up again: the new field names, keys and memos, none of the old ones.
TEST_F(FileOpen, ARewriteInPlaceWithSizeAndTimesKeptIsReadAnew) {
  const std::vector<std::string> files = {"PARTS.DBF", "PARTS.CDX", "PARTS.FPT"};
  std::vector<std::string> before;
  for (const std::string& file : files) before.push_back(read_bytes(dir_.path() / file));
  testing::TempDir other;
  write_parts(other.path(), {"ZY09", "ZY08", "ZY07"}, "LABEL",
              {"FIRST MEMO", "SECOND MEMO", "THIRD MEMO"});
  // What the caches could serve stale: the second field's name, a seek in the tag, a memo, a
  // walk of the tag.
  auto look = [](OpenTable* table) {
    if (table == nullptr) return std::string("no table");
    std::string seen = D4FIELD_J(table, 2)->info->name + " ";
    D4TAG_SELECT(table, D4TAG(table, "CODE"));
    for (const char* key : {"AB02", "ZY08"}) {
      if (D4SEEK(table, key) == kFound) {
        seen += std::string(key) + ": " + F4MEMO_STR(D4FIELD(table, "TEXT")) + " ";
      }
    }
    for (int r = D4TOP(table); r == kFound; r = D4SKIP(table, 1)) {
      seen += F4STR(D4FIELD_J(table, 1));
    }
    return seen;
  };
  const std::string old_look = look(D4OPEN(&context_, "PARTS"));
  D4CLOSE_ALL(&context_);
  Result<TableFiles> kept = open_table_files("PARTS.DBF", {});  // holds the old mappings
  ASSERT_TRUE(kept.ok());
  kept->close();
  EXPECT_EQ(old_look, "NAME AB02: second memo AB01AB02AB03");

  for (size_t i = 0; i < files.size(); ++i) {
    const fs::path path = dir_.path() / files[i];
    const std::string after = read_bytes(other.path() / files[i]);
    ASSERT_EQ(after.size(), before[i].size()) << files[i];
    ASSERT_NE(after, before[i]) << files[i];
    struct stat old {};
    ASSERT_EQ(::stat(path.c_str(), &old), 0);
    std::ofstream(path, std::ios::binary)
        .write(after.data(), static_cast<std::streamsize>(after.size()));
    const struct timespec times[2] = {old.st_atim, old.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    // Where the change time is coarse, a rewrite in the same tick as the last change cannot be
    // told from it: this shows the rewrite as it comes later.
    for (int tick = 0; tick < 1000 && same_time(changed_time(path), old.st_ctim); ++tick) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
    struct stat now {};
    ASSERT_EQ(::stat(path.c_str(), &now), 0);
    ASSERT_EQ(now.st_ino, old.st_ino);
    ASSERT_EQ(now.st_size, old.st_size);
    ASSERT_TRUE(same_time(now.st_mtim, old.st_mtim));
    ASSERT_FALSE(same_time(now.st_ctim, old.st_ctim));
  }
  const std::string new_look = "LABEL ZY08: SECOND MEMO ZY07ZY08ZY09";
  EXPECT_EQ(look(D4OPEN(&context_, "PARTS")), new_look);  // taken up again
  D4CLOSE_ALL(&context_);
  Context fresh;
  start(&fresh);
  EXPECT_EQ(look(D4OPEN(&fresh, "PARTS")), new_look);
  D4INIT_UNDO(&fresh);
  EXPECT_FALSE(context_.error);
  Result<TableFiles> reread = open_table_files("PARTS.DBF", {});
  ASSERT_TRUE(reread.ok());
  EXPECT_EQ(reread->table.find_field("NAME"), -1);
  EXPECT_EQ(reread->table.find_field("LABEL"), 1);
}

}  // namespace
}  // namespace velk::engine
