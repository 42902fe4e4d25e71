// The engine's file layer on Windows: share modes as the locks, the bounded wait for a file
// another program holds (and none for one this process holds), names without regard to case,
// views kept while a file is unchanged and read anew once it is rewritten in place; and
// ERRORS.LOG appended whole by several processes at once.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <utility>

#include "catalogue_fixture.h"
#include "engine/file.h"
#include "engine/platform/platform.h"
#include "velk600.h"

namespace velk::engine {
namespace {

using testing::ScopedCwd;
using testing::TempDir;

std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string text_of(const File& file) {
  return {reinterpret_cast<const char*>(file.bytes().data()), file.bytes().size()};
}

// VELK_LOCK_WAIT_MS set to VALUE while it lives.
class ScopedLockWait {
 public:
  explicit ScopedLockWait(const char* value) { _putenv_s("VELK_LOCK_WAIT_MS", value); }
  ~ScopedLockWait() { _putenv_s("VELK_LOCK_WAIT_MS", ""); }
  ScopedLockWait(const ScopedLockWait&) = delete;
  ScopedLockWait& operator=(const ScopedLockWait&) = delete;
};

class WindowsFiles : public ::testing::Test {
 protected:
  WindowsFiles() : cwd_(dir_.path()) {
    write_file("MODEL.DBF", "first contents");
    release_file_cache();
  }
  ~WindowsFiles() override { release_file_cache(); }

  Result<std::unique_ptr<File>> open(const char* name, bool exclusive) {
    return posix_file_system().open(name, FileOptions{exclusive});
  }

  TempDir dir_;
  ScopedCwd cwd_;
};

TEST_F(WindowsFiles, AFileThisProcessHoldsIsRefusedAtOnceAsTheShareModesSay) {
  struct Case {
    bool held_exclusive;
    bool wanted_exclusive;
    bool opens;
  };
  const Case cases[] = {
      {true, true, false}, {true, false, false}, {false, true, false}, {false, false, true}};
  // A wait longer than any test run: an open that waited for this process would hang the test.
  ScopedLockWait wait("60000");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.held_exclusive) + " " + std::to_string(c.wanted_exclusive));
    {
      Result<std::unique_ptr<File>> held = open("MODEL.DBF", c.held_exclusive);
      ASSERT_TRUE(held.ok()) << held.status().message();
      Result<std::unique_ptr<File>> second = open("MODEL.DBF", c.wanted_exclusive);
      EXPECT_EQ(second.ok(), c.opens);
      if (!c.opens) {
        EXPECT_EQ(second.status().code(), ErrorCode::kLocked);
      }
    }
    EXPECT_TRUE(open("MODEL.DBF", true).ok()) << "the lock outlived its File";
  }
}

TEST_F(WindowsFiles, AFileAnotherProgramHoldsIsWaitedForAsLongAsTheWaitSays) {
  HANDLE other = ::CreateFileW(L"MODEL.DBF", GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  {
    ScopedLockWait wait("0");
    Result<std::unique_ptr<File>> refused = open("MODEL.DBF", false);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.status().code(), ErrorCode::kLocked);
  }
  // Given up by the other holder while the open waits: the open succeeds.
  ScopedLockWait wait("60000");
  std::thread release([other] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::CloseHandle(other);
  });
  Result<std::unique_ptr<File>> waited = open("MODEL.DBF", true);
  release.join();
  ASSERT_TRUE(waited.ok()) << waited.status().message();
  EXPECT_EQ(text_of(*waited.value()), "first contents");
}

TEST_F(WindowsFiles, NamesMatchWithoutRegardToCaseAndOnlyRegularFilesOpen) {
  Result<std::unique_ptr<File>> lower = open("model.dbf", true);
  ASSERT_TRUE(lower.ok()) << lower.status().message();
  EXPECT_EQ(text_of(*lower.value()), "first contents");
  EXPECT_EQ(open("MISSING.DBF", false).status().code(), ErrorCode::kNotFound);
  std::filesystem::create_directory("FOLDER.DBF");
  EXPECT_EQ(open("FOLDER.DBF", false).status().code(), ErrorCode::kIoError);
}

TEST_F(WindowsFiles, AKeptViewIsReusedUntilTheFileIsRewrittenInPlace) {
  Result<std::unique_ptr<File>> file = open("MODEL.DBF", true);
  ASSERT_TRUE(file.ok());
  File& kept = *file.value();
  ASSERT_TRUE(kept.reopenable());
  const uint8_t* first = kept.bytes().data();
  kept.close();
  Result<Reopened> same = kept.reopen("MODEL.DBF", FileOptions{true});
  ASSERT_TRUE(same.ok());
  EXPECT_EQ(*same, Reopened::kSame);
  EXPECT_EQ(kept.bytes().data(), first);  // the kept view, not a new one

  // Rewritten in place while closed, to the same size: the times tell.
  kept.close();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a later write time
  {
    std::fstream out("MODEL.DBF", std::ios::binary | std::ios::in | std::ios::out);
    out << "other contents";
  }
  Result<Reopened> changed = kept.reopen("MODEL.DBF", FileOptions{true});
  ASSERT_TRUE(changed.ok()) << changed.status().message();
  EXPECT_EQ(*changed, Reopened::kChanged);
  EXPECT_EQ(text_of(kept), "other contents");
  // And a new open finds the new view, not the first.
  kept.close();
  Result<std::unique_ptr<File>> again = open("MODEL.DBF", false);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(text_of(*again.value()), "other contents");
}

TEST(LockWait, TheWaitIsTheSettingInMillisecondsOrTwoSeconds) {
  const std::pair<const char*, long> cases[] = {
      {nullptr, 2000}, {"", 2000},   {"0", 0},       {"150", 150}, {"60000", 60000},
      {"60001", 2000}, {"-5", 2000}, {"12ms", 2000}, {" 5", 2000}, {"99999999999999999999", 2000}};
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(lock_wait_from(text).count(), expected) << (text ? text : "(none)");
  }
}

// Run by the test below in child processes: appends its share of messages to ERRORS.LOG in
// the current directory.
TEST(WindowsErrorLog, DISABLED_AppendMessages) {
  const char* writer = std::getenv("VELK_TEST_WRITER");
  ASSERT_NE(writer, nullptr);
  const std::string text = std::string(writer) + ":" + std::string(3000, 'm');
  for (int i = 0; i < 200; ++i) ASSERT_EQ(FILE_APPEND_ERROR_MSG(text.c_str()), 0);
}

TEST(WindowsErrorLog, ProcessesAppendingAtOnceLeaveEveryEntryWholeWithCrLf) {
  TempDir dir;
  ScopedCwd cwd(dir.path());
  wchar_t self[MAX_PATH];
  ASSERT_NE(::GetModuleFileNameW(nullptr, self, MAX_PATH), 0U);
  std::wstring command = std::wstring(L"\"") + self +
                         L"\" --gtest_filter=WindowsErrorLog.DISABLED_AppendMessages "
                         L"--gtest_also_run_disabled_tests";
  constexpr int kWriters = 4;
  HANDLE children[kWriters];
  for (int w = 0; w < kWriters; ++w) {
    _putenv_s("VELK_TEST_WRITER", std::to_string(w).c_str());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::wstring line = command;
    ASSERT_TRUE(::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                 &startup, &process));
    ::CloseHandle(process.hThread);
    children[w] = process.hProcess;
  }
  ::WaitForMultipleObjects(kWriters, children, TRUE, INFINITE);
  for (HANDLE child : children) {
    DWORD status = 1;
    ::GetExitCodeProcess(child, &status);
    EXPECT_EQ(status, 0U);
    ::CloseHandle(child);
  }
  // Every entry is the date line, the message line and an empty line, each ended by CR LF.
  const std::string log = read_all(dir.path() / "ERRORS.LOG");
  static const std::regex date_line(
      "Date and time are: [A-Z][a-z]{2} [A-Z][a-z]{2} \\d{2} "
      "\\d{2}:\\d{2}:\\d{2} \\d{4}\r\n");
  const std::string message_tail = ":" + std::string(3000, 'm') + "\r\n\r\n";
  constexpr std::size_t kDateLine = 45;
  const std::size_t entry_size = kDateLine + 5 + message_tail.size();
  ASSERT_EQ(log.size(), kWriters * 200 * entry_size);
  int counted[kWriters] = {};
  for (std::size_t at = 0; at < log.size(); at += entry_size) {
    ASSERT_TRUE(std::regex_match(log.substr(at, kDateLine), date_line)) << at;
    ASSERT_EQ(log.substr(at + kDateLine, 4), "***\t") << at;
    const int writer = log[at + kDateLine + 4] - '0';
    ASSERT_TRUE(writer >= 0 && writer < kWriters) << at;
    ASSERT_EQ(log.substr(at + kDateLine + 5, message_tail.size()), message_tail) << at;
    ++counted[writer];
  }
  for (int w = 0; w < kWriters; ++w) EXPECT_EQ(counted[w], 200) << w;
}

}  // namespace
}  // namespace velk::engine
