#include "engine/file.h"

#ifndef _WIN32  // the Windows file system is in platform/windows_file.cpp
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/counters.h"
#include "engine/never_destroyed.h"
#include "engine/text.h"

namespace velk::engine {

std::atomic<uint64_t> cut_short_events{0};
static_assert(std::atomic<uint64_t>::is_always_lock_free);

namespace {
#ifndef _WIN32

// A descriptor closed on destruction; closing it also releases its flock.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { reset(); }
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// Files cut short while they are mapped. The flock the engine holds is advisory: another
// program may still truncate a file, and touching a mapped page past the new end raises SIGBUS.
// Every mapping is watched here; for a fault inside one, the handler maps a page of zeros over
// the lost page and marks the mapping cut short, so the reader goes on with zeros (bytes it
// checks like any other) and the operations report the failure.
//
// The handler is in place only while a mapping is watched: the first watch installs it, and
// when the last one goes (at the latest when the unload hook has let go of every table and
// cache) the handler that was there before is put back, so that nothing points into the
// library once it is unloaded and a host's own handler is its again. Any SIGBUS that is not a
// fault in a watched mapping (a fault elsewhere, a signal sent by kill or raise) goes to that
// earlier handler, or gets the default action.
namespace cut_short_guard {

struct Range {
  std::atomic<uintptr_t> begin{0};     // the mapping's first byte; 0 while not watched
  std::atomic<uintptr_t> end{0};       // one past its last byte
  std::atomic<bool> used{false};       // the slot is taken
  std::atomic<bool> cut_short{false};  // a lost page was touched
};

// The mapping cache's entries, the files open at once and those of the closed tables the
// operations keep for their next open (most of them the same mappings).
constexpr size_t kRanges = 256;
Range ranges[kRanges];
uintptr_t page_size = 4096;

// The handler in place before ours, while ours is installed. Written only while ours is not
// in place (before installing it, after taking it out), so the handler reads a settled value.
struct sigaction previous {};

// Installing and restoring, and the count of watched ranges they follow. A std::mutex has no
// destructor to run here, so the guard stays usable while the process exits.
static_assert(std::is_trivially_destructible_v<std::mutex>);
constinit std::mutex installing;
size_t watching = 0;  // ranges in use, under INSTALLING

// Hands a SIGBUS that is not ours to the handler that was in place before ours.
void pass_on(int signal, siginfo_t* info, void* context) {
  const bool sent = info->si_code <= 0;  // by kill, raise or sigqueue: no faulting access
  if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
    ::pthread_sigmask(SIG_BLOCK, &previous.sa_mask, nullptr);  // as its own delivery would
    previous.sa_sigaction(signal, info, context);
    return;
  }
  if (previous.sa_handler == SIG_IGN && sent) return;
  if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
    ::pthread_sigmask(SIG_BLOCK, &previous.sa_mask, nullptr);
    previous.sa_handler(signal);
    return;
  }
  // The default action (a fault cannot be ignored either): with it in place a faulting access
  // runs again and ends the process; a sent signal is sent again, and is delivered as this
  // handler returns.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  ::sigaction(SIGBUS, &fallback, nullptr);
  if (sent) ::raise(signal);
}

// For a fault in a watched mapping: maps a page of zeros over the lost page and marks the
// mapping cut short; false for any other SIGBUS.
bool zero_lost_page(const siginfo_t* info) {
  if (info->si_code <= 0) return false;  // sent, not a fault: its si_addr means nothing
  const auto address = reinterpret_cast<uintptr_t>(info->si_addr);
  for (Range& range : ranges) {
    const uintptr_t begin = range.begin.load(std::memory_order_acquire);
    if (begin == 0 || address < begin || address >= range.end.load(std::memory_order_acquire)) {
      continue;
    }
    void* page = static_cast<char*>(info->si_addr) - (address & (page_size - 1));
    if (::mmap(page, page_size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) ==
        MAP_FAILED) {
      return false;
    }
    range.cut_short.store(true, std::memory_order_release);
    count_cut_short();
    return true;
  }
  return false;
}

void on_bus_error(int signal, siginfo_t* info, void* context) {
  if (zero_lost_page(info)) return;  // the access runs again and reads zeros
  pass_on(signal, info, context);
}

bool is_ours(const struct sigaction& action) {
  return (action.sa_flags & SA_SIGINFO) != 0 && action.sa_sigaction == on_bus_error;
}

// Puts our handler in place, keeping the one it replaces. Under INSTALLING.
void install() {
  page_size = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  struct sigaction action {};
  action.sa_sigaction = on_bus_error;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGBUS, &action, &previous);
}

// Puts the earlier handler back, unless another has replaced ours since (that one stays: its
// owner chose it). Under INSTALLING.
void restore() {
  struct sigaction current {};
  if (::sigaction(SIGBUS, nullptr, &current) == 0 && is_ours(current)) {
    ::sigaction(SIGBUS, &previous, nullptr);
  }
  previous = {};
}

// Watches SIZE bytes at ADDRESS; null when every slot is taken (the mapping is then unguarded).
Range* watch(const void* address, size_t size) {
  std::lock_guard<std::mutex> lock(installing);
  for (Range& range : ranges) {
    bool free = false;
    if (!range.used.compare_exchange_strong(free, true)) continue;
    if (watching++ == 0) install();
    range.cut_short.store(false);
    range.end.store(reinterpret_cast<uintptr_t>(address) + size, std::memory_order_release);
    range.begin.store(reinterpret_cast<uintptr_t>(address), std::memory_order_release);
    return &range;
  }
  return nullptr;
}

void unwatch(Range* range) {
  if (range == nullptr) return;
  std::lock_guard<std::mutex> lock(installing);
  range->begin.store(0, std::memory_order_release);
  range->used.store(false, std::memory_order_release);
  if (--watching == 0) restore();
}

}  // namespace cut_short_guard

// What tells one state of a file from another: a mapping is reused only for the same device,
// inode, size, modification time and inode change time. The change time is the one no tool
// can set back: a rewrite in place that keeps the size and restores the modification time
// (cp -p onto the file, a copy that keeps times) still moves it.
struct Identity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  time_t seconds = 0;
  long nanoseconds = 0;
  time_t changed_seconds = 0;
  long changed_nanoseconds = 0;

  static Identity of(const struct stat& info) {
    return {info.st_dev,          info.st_ino,         info.st_size,        info.st_mtim.tv_sec,
            info.st_mtim.tv_nsec, info.st_ctim.tv_sec, info.st_ctim.tv_nsec};
  }
  bool same_inode(const Identity& other) const {
    return device == other.device && inode == other.inode;
  }
  bool operator==(const Identity&) const = default;
};

// A read-only mapping of a whole file, unmapped when the last holder lets go.
class Mapping {
 public:
  Mapping(void* address, size_t size, const Identity& identity)
      : address_(address),
        size_(size),
        identity_(identity),
        watched_(address == nullptr ? nullptr : cut_short_guard::watch(address, size)) {}
  ~Mapping() {
    cut_short_guard::unwatch(watched_);
    if (address_ != nullptr) ::munmap(address_, size_);
  }
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;
  Bytes bytes() const {
    if (address_ == nullptr) return {};
    return {static_cast<const uint8_t*>(address_), size_};
  }
  bool cut_short() const {
    return watched_ != nullptr && watched_->cut_short.load(std::memory_order_acquire);
  }
  const Identity& identity() const { return identity_; }
  // True when the file IDENTITY describes still holds these bytes.
  bool current_for(const Identity& identity) const { return identity == identity_ && !cut_short(); }

 private:
  void* address_;  // null for an empty file
  size_t size_;
  Identity identity_;                // of the file when it was mapped
  cut_short_guard::Range* watched_;  // its slot in the guard; null when unguarded
};

// The mappings of recently opened files, so that opening a table again costs no new mapping and
// no page faults. An entry is reused only while the file's device, inode, size and modification
// time are unchanged; a mapping keeps its inode alive, so the number cannot pass to another file.
// Unlocked: the library is called one call at a time.
class MappingCache {
 public:
  std::shared_ptr<const Mapping> find(const Identity& identity) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if ((*it)->identity().same_inode(identity)) {
        if ((*it)->current_for(identity)) return *it;
        entries_.erase(it);  // the file changed: its old mapping goes when its holders do
        return nullptr;
      }
    }
    return nullptr;
  }
  void add(std::shared_ptr<const Mapping> mapping) {
    if (entries_.size() >= kEntries) entries_.erase(entries_.begin());
    entries_.push_back(std::move(mapping));
  }
  // Lets go of every entry and of the list's own memory (the cache itself is never destroyed).
  void clear() {
    std::vector<std::shared_ptr<const Mapping>> gone;
    gone.swap(entries_);
  }

 private:
  static constexpr size_t kEntries = 64;  // more than the catalogue has tables and indexes
  std::vector<std::shared_ptr<const Mapping>> entries_;  // oldest first
};

// Never destroyed: the unload hook clears it, and may run after the static destructors.
MappingCache& mapping_cache() {
  static NeverDestroyed<MappingCache> cache;
  return cache.get();
}

std::string errno_text(int error) {
  return std::strerror(error);
}

// Opens NAME for reading without waiting on it: an open for reading of a FIFO would wait for a
// writer, and a terminal would become the process's controlling one. What is not a regular file
// is refused once the descriptor is looked at; O_NONBLOCK means nothing to the flock and the
// mapping of a regular file, so it stays set.
int open_for_reading(const char* name) {
  return ::open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
}

// The files this process holds locked, by device and inode. A flock belongs to an open file
// description, so a second open of a file this process holds meets its own lock: that open
// fails at once, as no wait can end it. A fixed table under a mutex, trivially destructible, so
// that a descriptor closed while the process ends finds it intact whatever was destroyed first.
// A lock that finds the table full goes unrecorded (a second open of its file would then wait
// out the lock wait before it fails).
class HeldFiles {
 public:
  bool add(dev_t device, ino_t inode) {
    std::lock_guard<std::mutex> lock(mutex_);
    Slot* free = nullptr;
    for (size_t i = 0; i < end_; ++i) {
      Slot& slot = slots_[i];
      if (slot.holders > 0 && slot.device == device && slot.inode == inode) {
        ++slot.holders;
        return true;
      }
      if (slot.holders == 0 && free == nullptr) free = &slot;
    }
    if (free == nullptr) {
      if (end_ == slots_.size()) return false;
      free = &slots_[end_++];
    }
    *free = {device, inode, 1};
    return true;
  }
  void remove(dev_t device, ino_t inode) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t i = 0; i < end_; ++i) {
      Slot& slot = slots_[i];
      if (slot.holders > 0 && slot.device == device && slot.inode == inode) {
        --slot.holders;
        break;
      }
    }
    while (end_ > 0 && slots_[end_ - 1].holders == 0) --end_;
  }
  bool holds(dev_t device, ino_t inode) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t i = 0; i < end_; ++i) {
      const Slot& slot = slots_[i];
      if (slot.holders > 0 && slot.device == device && slot.inode == inode) return true;
    }
    return false;
  }

 private:
  struct Slot {
    dev_t device = 0;
    ino_t inode = 0;
    uint32_t holders = 0;  // 0: a free slot
  };
  // Far more than the files one process holds at once (a table, its index and its memo file
  // per open table).
  static constexpr size_t kSlots = 512;
  std::mutex mutex_;
  size_t end_ = 0;  // one past the last slot in use: the scans stop there
  std::array<Slot, kSlots> slots_{};
};
static_assert(std::is_trivially_destructible_v<HeldFiles>);
constinit HeldFiles held_files;

// A descriptor that holds a flock, recorded in held_files while it does.
class LockedDescriptor {
 public:
  LockedDescriptor() = default;
  LockedDescriptor(Descriptor fd, const struct stat& info)
      : fd_(std::move(fd)),
        device_(info.st_dev),
        inode_(info.st_ino),
        recorded_(held_files.add(device_, inode_)) {}
  ~LockedDescriptor() { reset(); }
  LockedDescriptor(LockedDescriptor&& other) noexcept
      : fd_(std::move(other.fd_)),
        device_(other.device_),
        inode_(other.inode_),
        recorded_(std::exchange(other.recorded_, false)) {}
  LockedDescriptor& operator=(LockedDescriptor&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::move(other.fd_);
      device_ = other.device_;
      inode_ = other.inode_;
      recorded_ = std::exchange(other.recorded_, false);
    }
    return *this;
  }
  LockedDescriptor(const LockedDescriptor&) = delete;
  LockedDescriptor& operator=(const LockedDescriptor&) = delete;
  // Lets go of the lock: the record first, then the descriptor.
  void reset() {
    if (recorded_) held_files.remove(device_, inode_);
    recorded_ = false;
    fd_.reset();
  }

 private:
  Descriptor fd_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  bool recorded_ = false;
};

// What a file that is not a regular one is, for the report.
const char* kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISLNK(mode)) return "a symbolic link";
  return "a special file";
}

Status not_a_regular_file(mode_t mode) {
  return Status::IoError(std::string("is ") + kind_of(mode) + ", not a regular file");
}

// Why NAME could not be opened (ERROR the errno of the open), as clearly as the system tells.
Status open_failed(const char* name, int error) {
  struct stat info {};
  switch (error) {
    case ENOENT:
      if (::lstat(name, &info) == 0 && S_ISLNK(info.st_mode)) {
        return Status::NotFound("a symbolic link to a file that does not exist");
      }
      return Status::NotFound("no such file");
    case ELOOP:
      return Status::IoError("is a symbolic link loop");
    case ENXIO:  // a socket, or a device without its driver
      if (::stat(name, &info) == 0 && !S_ISREG(info.st_mode)) {
        return not_a_regular_file(info.st_mode);
      }
      break;
    default:
      break;
  }
  return Status::IoError("cannot open: " + errno_text(error));
}

// How long an open waits for a lock another program holds, from VELK_LOCK_WAIT_MS.
std::chrono::milliseconds lock_wait() {
  return lock_wait_from(std::getenv("VELK_LOCK_WAIT_MS"));
}

// Takes the flock OPERATION on FD after a first try failed with ERROR. A lock another program
// holds is waited for, up to the lock wait, with sleeps that grow from 50 us to 2 ms: a call
// holds its tables for microseconds, so desks that meet only queue behind each other. A file
// that is not a regular one is refused first, and a lock this process holds itself fails at
// once.
Status wait_for_lock(int fd, int operation, int error) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return Status::IoError("cannot stat: " + errno_text(errno));
  if (!S_ISREG(info.st_mode)) return not_a_regular_file(info.st_mode);
  if (error != EWOULDBLOCK) return Status::IoError("cannot lock: " + errno_text(error));
  if (held_files.holds(info.st_dev, info.st_ino)) {
    return Status::Locked("already open and locked in this process");
  }
  using Clock = std::chrono::steady_clock;
  constexpr std::chrono::microseconds kFirstPause{50};
  constexpr std::chrono::microseconds kLongestPause{2000};
  const std::chrono::milliseconds wait = lock_wait();
  if (wait.count() == 0) return Status::Locked("in use by another program");
  // At least one pause and try, however late this runs after the first try.
  const Clock::time_point deadline = Clock::now() + wait;
  for (std::chrono::microseconds pause = kFirstPause;; pause = std::min(pause * 2, kLongestPause)) {
    lock_waits.fetch_add(1, std::memory_order_relaxed);
    const Clock::duration left = deadline - Clock::now();
    std::this_thread::sleep_for(std::clamp<Clock::duration>(left, Clock::duration::zero(), pause));
    if (::flock(fd, operation) == 0) return Status::Ok();
    if (errno != EWOULDBLOCK) return Status::IoError("cannot lock: " + errno_text(errno));
    if (Clock::now() >= deadline) break;
  }
  return Status::Locked("in use by another program (still locked after a wait of " +
                        std::to_string(wait.count()) + " ms)");
}

// A file opened by name, locked and looked at: the steps every open takes, in this order.
struct LockedFile {
  Descriptor fd;
  std::filesystem::path found;  // the name it was found by, when not the one asked for
  struct stat info {};
};

// Opens PATH (the exact name, then a name in its folder that matches it without regard to
// case), takes the flock and looks at the file: only a regular file is taken.
Status open_locked(const std::string& path, const FileOptions& options, LockedFile* file) {
  const char* tried = path.c_str();
  int fd = open_for_reading(tried);
  if (fd < 0 && errno == ENOENT) {
    std::filesystem::path asked(path);
    std::filesystem::path dir = asked.parent_path();
    std::filesystem::path found = match_name(dir.empty() ? "." : dir, asked.filename().string());
    if (!found.empty()) {
      file->found = dir.empty() ? found.filename() : found;
      tried = file->found.c_str();
      fd = open_for_reading(tried);
    }
  }
  if (fd < 0) return open_failed(tried, errno);
  file->fd = Descriptor(fd);
  ++counters().files_opened;
  const int operation = (options.exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
  if (::flock(fd, operation) != 0) {
    Status s = wait_for_lock(fd, operation, errno);
    if (!s.ok()) return s;
  }
  if (::fstat(fd, &file->info) != 0) return Status::IoError("cannot stat: " + errno_text(errno));
  if (!S_ISREG(file->info.st_mode)) return not_a_regular_file(file->info.st_mode);
  return Status::Ok();
}

// The mapping of the file open at PATH as INFO describes it: a kept one while the file is
// unchanged, else a new one.
Result<std::shared_ptr<const Mapping>> mapping_of(const char* path, const struct stat& info) {
  const Identity identity = Identity::of(info);
  if (std::shared_ptr<const Mapping> kept = mapping_cache().find(identity)) return kept;
  auto size = static_cast<size_t>(info.st_size);
  void* address = nullptr;
  if (size > 0) {
    // A mapping holds the open file it was made from, and with it that file's lock; so the
    // mapping, which may outlive this open, is made from a second, unlocked descriptor.
    Descriptor unlocked(open_for_reading(path));
    struct stat same {};
    if (unlocked.get() < 0 || ::fstat(unlocked.get(), &same) != 0 || same.st_dev != info.st_dev ||
        same.st_ino != info.st_ino) {
      return Status::IoError("changed while it was being opened");
    }
    address = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, unlocked.get(), 0);
    if (address == MAP_FAILED) return Status::IoError("cannot map: " + errno_text(errno));
  }
  auto mapping = std::make_shared<const Mapping>(address, size, identity);
  mapping_cache().add(mapping);
  return std::shared_ptr<const Mapping>(std::move(mapping));
}

// A file open through the POSIX file system: the descriptor stays open to hold the lock.
class MappedFile final : public File {
 public:
  MappedFile(std::filesystem::path path, LockedDescriptor fd,
             std::shared_ptr<const Mapping> mapping)
      : File(std::move(path)), fd_(std::move(fd)), mapping_(std::move(mapping)) {}
  Bytes bytes() const override { return mapping_->bytes(); }
  bool cut_short() const override { return mapping_->cut_short(); }
  bool reopenable() const override { return true; }
  void close() override { fd_.reset(); }
  Result<Reopened> reopen(const std::string& path, const FileOptions& options) override;

 private:
  LockedDescriptor fd_;  // closed while the file is closed
  std::shared_ptr<const Mapping> mapping_;
};

Result<Reopened> MappedFile::reopen(const std::string& path, const FileOptions& options) {
  fd_.reset();
  LockedFile file;
  Status s = open_locked(path, options, &file);
  if (!s.ok()) return s;
  const std::string& actual = file.found.empty() ? path : file.found.native();
  if (actual != this->path().native()) set_path(actual);
  // The same file unchanged since it was mapped: the same bytes, and so the same parse.
  if (mapping_->current_for(Identity::of(file.info))) {
    fd_ = LockedDescriptor(std::move(file.fd), file.info);
    return Reopened::kSame;
  }
  Result<std::shared_ptr<const Mapping>> mapping = mapping_of(actual.c_str(), file.info);
  if (!mapping.ok()) return mapping.status();
  mapping_ = std::move(mapping.value());
  fd_ = LockedDescriptor(std::move(file.fd), file.info);
  return Reopened::kChanged;
}

class PosixFileSystem final : public FileSystem {
 public:
  Result<std::unique_ptr<File>> open(const std::filesystem::path& path,
                                     const FileOptions& options) override {
    LockedFile file;
    Status s = open_locked(path.native(), options, &file);
    if (!s.ok()) return s;
    std::filesystem::path actual = file.found.empty() ? path : file.found;
    Result<std::shared_ptr<const Mapping>> mapping = mapping_of(actual.c_str(), file.info);
    if (!mapping.ok()) return mapping.status();
    return std::unique_ptr<File>(std::make_unique<MappedFile>(
        std::move(actual), LockedDescriptor(std::move(file.fd), file.info),
        std::move(mapping.value())));
  }
};

#endif  // !_WIN32
FileSystem* installed = nullptr;

}  // namespace

#ifndef _WIN32
FileSystem& posix_file_system() {
  static NeverDestroyed<PosixFileSystem> posix;  // still there for an open during exit
  return posix.get();
}
#endif

bool posix_file_system_in_use() {
  return installed == nullptr;
}

Result<Reopened> File::reopen(const std::string& /*path*/, const FileOptions& /*options*/) {
  return Status::Unsupported("this file cannot be opened again in place");
}

FileSystem& file_system() {
  return installed != nullptr ? *installed : posix_file_system();
}

void set_file_system(FileSystem* fs) {
  installed = fs;
}

#ifndef _WIN32
void release_file_cache() {
  mapping_cache().clear();
}
#endif

std::atomic<uint64_t> lock_waits{0};

std::chrono::milliseconds lock_wait_from(const char* setting) {
  constexpr std::chrono::milliseconds kDefault{2000};
  constexpr int kLongest = 60000;
  if (setting == nullptr) return kDefault;
  const std::string_view text(setting);
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0 ||
      value > kLongest) {
    return kDefault;
  }
  return std::chrono::milliseconds(value);
}

void count_cut_short() {
  cut_short_events.fetch_add(1, std::memory_order_acq_rel);
}

std::filesystem::path match_name(const std::filesystem::path& dir, std::string_view name) {
  std::error_code error;
  if (std::filesystem::exists(dir / name, error)) return dir / name;
  for (std::filesystem::directory_iterator it(dir, error), end; !error && it != end;
       it.increment(error)) {
    std::string candidate = it->path().filename().string();
    if (equal_ignoring_case(candidate, name)) return it->path();
  }
  return {};
}

}  // namespace velk::engine
