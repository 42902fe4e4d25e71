#include "engine/file.h"

#ifndef _WIN32  // the Windows file system is in platform/windows_file.cpp
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/counters.h"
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
// checks like any other) and the operations report the failure. A fault anywhere else goes to
// the handler that was installed before, or to the default action.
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
struct sigaction previous {};
uintptr_t page_size = 4096;

void on_bus_error(int signal, siginfo_t* info, void* context) {
  const auto address = reinterpret_cast<uintptr_t>(info->si_addr);
  for (Range& range : ranges) {
    const uintptr_t begin = range.begin.load(std::memory_order_acquire);
    if (begin == 0 || address < begin || address >= range.end.load(std::memory_order_acquire)) {
      continue;
    }
    void* page = static_cast<char*>(info->si_addr) - (address & (page_size - 1));
    if (::mmap(page, page_size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) !=
        MAP_FAILED) {
      range.cut_short.store(true, std::memory_order_release);
      count_cut_short();
      return;  // the access runs again and reads zeros
    }
  }
  if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
    previous.sa_sigaction(signal, info, context);
  } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
    previous.sa_handler(signal);
  } else {
    // The default action: with it back in place the access runs again and ends the process.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    ::sigaction(SIGBUS, &fallback, nullptr);
  }
}

void install() {
  static std::once_flag once;
  std::call_once(once, [] {
    page_size = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    struct sigaction action {};
    action.sa_sigaction = on_bus_error;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, &previous);
  });
}

// Watches SIZE bytes at ADDRESS; null when every slot is taken (the mapping is then unguarded).
Range* watch(const void* address, size_t size) {
  install();
  for (Range& range : ranges) {
    bool free = false;
    if (!range.used.compare_exchange_strong(free, true)) continue;
    range.cut_short.store(false);
    range.end.store(reinterpret_cast<uintptr_t>(address) + size, std::memory_order_release);
    range.begin.store(reinterpret_cast<uintptr_t>(address), std::memory_order_release);
    return &range;
  }
  return nullptr;
}

void unwatch(Range* range) {
  if (range == nullptr) return;
  range->begin.store(0, std::memory_order_release);
  range->used.store(false, std::memory_order_release);
}

}  // namespace cut_short_guard

// What tells one state of a file from another: a mapping is reused only for the same device,
// inode, size and modification time.
struct Identity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  time_t seconds = 0;
  long nanoseconds = 0;

  static Identity of(const struct stat& info) {
    return {info.st_dev, info.st_ino, info.st_size, info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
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
class MappingCache {
 public:
  std::shared_ptr<const Mapping> find(const Identity& identity) {
    std::lock_guard<std::mutex> lock(mutex_);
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
    std::lock_guard<std::mutex> lock(mutex_);
    if (entries_.size() >= kEntries) entries_.erase(entries_.begin());
    entries_.push_back(std::move(mapping));
  }
  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.clear();
  }

 private:
  static constexpr size_t kEntries = 64;  // more than the catalogue has tables and indexes
  std::mutex mutex_;
  std::vector<std::shared_ptr<const Mapping>> entries_;  // oldest first
};

MappingCache& mapping_cache() {
  static MappingCache cache;
  return cache;
}

std::string errno_text(int error) {
  return std::strerror(error);
}

// A file opened by name, locked and looked at: the steps every open takes, in this order.
struct LockedFile {
  Descriptor fd;
  std::filesystem::path found;  // the name it was found by, when not the one asked for
  struct stat info {};
};

// Opens PATH (the exact name, then a name in its folder that matches it without regard to
// case), takes the flock and looks at the file.
Status open_locked(const std::string& path, const FileOptions& options, LockedFile* file) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) {
    std::filesystem::path asked(path);
    std::filesystem::path dir = asked.parent_path();
    std::filesystem::path found = match_name(dir.empty() ? "." : dir, asked.filename().string());
    if (!found.empty()) {
      file->found = dir.empty() ? found.filename() : found;
      fd = ::open(file->found.c_str(), O_RDONLY | O_CLOEXEC);
    }
  }
  if (fd < 0) {
    int error = errno;
    if (error == ENOENT) return Status::NotFound("no such file");
    return Status::IoError("cannot open: " + errno_text(error));
  }
  file->fd = Descriptor(fd);
  ++counters().files_opened;
  if (::flock(fd, (options.exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
    int error = errno;
    if (error == EWOULDBLOCK) return Status::Locked("in use by another program");
    return Status::IoError("cannot lock: " + errno_text(error));
  }
  if (::fstat(fd, &file->info) != 0) return Status::IoError("cannot stat: " + errno_text(errno));
  if (!S_ISREG(file->info.st_mode)) return Status::IoError("not a regular file");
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
    Descriptor unlocked(::open(path, O_RDONLY | O_CLOEXEC));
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
  MappedFile(std::filesystem::path path, Descriptor fd, std::shared_ptr<const Mapping> mapping)
      : File(std::move(path)), fd_(std::move(fd)), mapping_(std::move(mapping)) {}
  Bytes bytes() const override { return mapping_->bytes(); }
  std::shared_ptr<const void> contents() const override { return mapping_; }
  bool cut_short() const override { return mapping_->cut_short(); }
  bool reopenable() const override { return true; }
  void close() override { fd_.reset(); }
  Result<Reopened> reopen(const std::string& path, const FileOptions& options) override;

 private:
  Descriptor fd_;  // closed while the file is closed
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
    fd_ = std::move(file.fd);
    return Reopened::kSame;
  }
  Result<std::shared_ptr<const Mapping>> mapping = mapping_of(actual.c_str(), file.info);
  if (!mapping.ok()) return mapping.status();
  mapping_ = std::move(mapping.value());
  fd_ = std::move(file.fd);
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
    return std::unique_ptr<File>(std::make_unique<MappedFile>(std::move(actual), std::move(file.fd),
                                                              std::move(mapping.value())));
  }
};

#endif  // !_WIN32
FileSystem* installed = nullptr;

}  // namespace

#ifndef _WIN32
FileSystem& posix_file_system() {
  static PosixFileSystem posix;
  return posix;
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
