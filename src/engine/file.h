// The file layer: every byte the engine reads comes through a File, and every File comes from
// the FileSystem seam, so that a test can put a faulty file system in its place (a file that
// vanishes, is truncated, is unreadable or fails with an I/O error).
//
// The default file system opens a file read-only and without blocking (a FIFO or a device
// never holds an open up), refuses anything that is not a regular file, takes a flock on the
// descriptor (LOCK_EX for an exclusive open, LOCK_SH otherwise, held until the File is
// destroyed) and maps the whole file read-only. A file another program holds locked is waited
// for, up to the lock wait (VELK_LOCK_WAIT_MS, 2 s by default, see lock_wait_from), with short
// sleeps; a file this process holds locked itself fails at once. A mapped page past the end of
// a file that another program cuts short meanwhile would raise SIGBUS when touched: a handler
// puts a page of zeros in its place and the File reports itself cut short (see file.cpp). It
// keeps the mappings of recently opened files and reuses one while the file's device, inode,
// size, modification time and inode change time are unchanged (the lock is still taken on every
// open). Readers treat the bytes as untrusted: they check every offset against bytes().size().
#ifndef VELK_ENGINE_FILE_H
#define VELK_ENGINE_FILE_H

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "engine/status.h"

namespace velk::engine {

using Bytes = std::span<const uint8_t>;

struct FileOptions {
  bool exclusive = false;  // LOCK_EX: no other program may open the file while we hold it
};

// What File::reopen found.
enum class Reopened {
  kSame,     // the same unchanged file: bytes() are what they were
  kChanged,  // another or a changed file: bytes() are new, parse them again
};

// An open file's contents, valid while the File lives.
class File {
 public:
  virtual ~File() = default;
  // The whole file as it was when it was opened.
  virtual Bytes bytes() const = 0;
  // The path it was opened by (after the case-insensitive match), for reports.
  const std::filesystem::path& path() const { return path_; }
  // True once another program has cut the file short while it was mapped and a lost page was
  // touched: that page now reads as zeros, and the file's bytes are no longer what it holds.
  // A File whose answer turns true counts that with count_cut_short() first.
  virtual bool cut_short() const { return false; }

  // A File that can be closed and opened again in place (reopenable()) lets the operations
  // keep a closed table for its next open instead of building it anew. close() gives up the
  // descriptor and with it the lock, and keeps the bytes; reopen() opens PATH as
  // FileSystem::open does (the exact name, then a match without regard to case; locked;
  // looked at), with the same failures, and keeps the bytes when the file is the same and
  // unchanged (device, inode, size, modification time, inode change time). After a failure the
  // File is closed.
  virtual bool reopenable() const { return false; }
  virtual void close() {}
  virtual Result<Reopened> reopen(const std::string& path, const FileOptions& options);

 protected:
  explicit File(std::filesystem::path path) : path_(std::move(path)) {}
  void set_path(std::filesystem::path path) { path_ = std::move(path); }

 private:
  std::filesystem::path path_;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Opens PATH: the exact name first, then a name in the same folder that matches it without
  // regard to case. NotFound when neither exists, IoError for what is not a regular file (the
  // message says what it is: "is a FIFO, not a regular file"), Locked when another holder
  // refuses the lock (another program past the lock wait, or this process at once).
  virtual Result<std::unique_ptr<File>> open(const std::filesystem::path& path,
                                             const FileOptions& options) = 0;
};

// The file system every open uses: the POSIX one unless a test has put another in its place.
FileSystem& file_system();
// Puts FS in place of the POSIX file system (null restores it). Tests only; not thread-safe.
void set_file_system(FileSystem* fs);
// The POSIX file system itself, for a test's wrapper to delegate to (on Windows the platform's
// own, platform/windows_file.cpp, in its place).
FileSystem& posix_file_system();
// True while no test has put another file system in place: only then may a closed File be
// opened again in place (File::reopen), as every open must otherwise go through the one installed.
bool posix_file_system_in_use();
// Lets go of the kept mappings (those of files still open stay until they are closed).
void release_file_cache();

// The times a file was found cut short so far in the process (a lost page touched): lock-free,
// so the bus error handler may add to it. Read through cut_short_count.
extern std::atomic<uint64_t> cut_short_events;

// That count. While it stays the same, no File's cut_short() has changed, so the operations
// check the files of a table only when it has grown since they last did. Inline: every table
// operation asks.
inline uint64_t cut_short_count() {
  return cut_short_events.load(std::memory_order_acquire);
}
// Adds one to that count (safe in a signal handler).
void count_cut_short();

// How long an open waits for a file another program holds locked, given the text of
// VELK_LOCK_WAIT_MS: a whole number of milliseconds from 0 (no wait) to 60000; null (not set),
// anything else, a negative number or a larger one gives the default of 2000. The variable is
// read when an open first finds its file locked.
std::chrono::milliseconds lock_wait_from(const char* setting);

// The pauses opens have made so far in the process while waiting for another program's lock
// (one per retry).
extern std::atomic<uint64_t> lock_waits;

// A File over bytes held in memory (fuzzers and tests).
class MemoryFile final : public File {
 public:
  MemoryFile(std::filesystem::path path, std::string data)
      : File(std::move(path)), data_(std::move(data)) {}
  Bytes bytes() const override {
    return {reinterpret_cast<const uint8_t*>(data_.data()), data_.size()};
  }

 private:
  std::string data_;
};

// Finds the name in DIR that equals NAME without regard to ASCII case (the exact name first);
// empty when there is none.
std::filesystem::path match_name(const std::filesystem::path& dir, std::string_view name);

}  // namespace velk::engine

#endif  // VELK_ENGINE_FILE_H
