#include "engine/file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>
#include <vector>

#include "engine/counters.h"
#include "engine/text.h"

namespace velk::engine {

namespace {

// A descriptor closed on destruction; closing it also releases its flock.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// A read-only mapping of a whole file, unmapped when the last holder lets go.
class Mapping {
 public:
  Mapping(void* address, size_t size) : address_(address), size_(size) {}
  ~Mapping() {
    if (address_ != nullptr) ::munmap(address_, size_);
  }
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;
  Bytes bytes() const {
    if (address_ == nullptr) return {};
    return {static_cast<const uint8_t*>(address_), size_};
  }

 private:
  void* address_;  // null for an empty file
  size_t size_;
};

// A file open through the POSIX file system: the descriptor stays open to hold the lock.
class MappedFile final : public File {
 public:
  MappedFile(std::filesystem::path path, std::unique_ptr<Descriptor> fd,
             std::shared_ptr<const Mapping> mapping)
      : File(std::move(path)), fd_(std::move(fd)), mapping_(std::move(mapping)) {}
  Bytes bytes() const override { return mapping_->bytes(); }
  std::shared_ptr<const void> contents() const override { return mapping_; }

 private:
  std::unique_ptr<Descriptor> fd_;
  std::shared_ptr<const Mapping> mapping_;
};

// The mappings of recently opened files, so that opening a table again costs no new mapping and
// no page faults. An entry is reused only while the file's device, inode, size and modification
// time are unchanged; a mapping keeps its inode alive, so the number cannot pass to another file.
class MappingCache {
 public:
  std::shared_ptr<const Mapping> find(const struct stat& info) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->device == info.st_dev && it->inode == info.st_ino) {
        if (it->size == info.st_size && it->seconds == info.st_mtim.tv_sec &&
            it->nanoseconds == info.st_mtim.tv_nsec) {
          return it->mapping;
        }
        entries_.erase(it);  // the file changed: its old mapping goes when its holders do
        return nullptr;
      }
    }
    return nullptr;
  }
  void add(const struct stat& info, std::shared_ptr<const Mapping> mapping) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (entries_.size() >= kEntries) entries_.erase(entries_.begin());
    entries_.push_back({info.st_dev, info.st_ino, info.st_size, info.st_mtim.tv_sec,
                        info.st_mtim.tv_nsec, std::move(mapping)});
  }
  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.clear();
  }

 private:
  static constexpr size_t kEntries = 64;  // more than the catalogue has tables and indexes
  struct Entry {
    dev_t device;
    ino_t inode;
    off_t size;
    time_t seconds;
    long nanoseconds;
    std::shared_ptr<const Mapping> mapping;
  };
  std::mutex mutex_;
  std::vector<Entry> entries_;  // oldest first
};

MappingCache& mapping_cache() {
  static MappingCache cache;
  return cache;
}

std::string errno_text(int error) {
  return std::strerror(error);
}

class PosixFileSystem final : public FileSystem {
 public:
  Result<std::unique_ptr<File>> open(const std::filesystem::path& path,
                                     const FileOptions& options) override {
    std::filesystem::path actual = path;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
      std::filesystem::path dir = path.parent_path();
      std::filesystem::path found = match_name(dir.empty() ? "." : dir, path.filename().string());
      if (!found.empty()) {
        actual = dir.empty() ? found.filename() : found;
        fd = ::open(actual.c_str(), O_RDONLY | O_CLOEXEC);
      }
    }
    if (fd < 0) {
      int error = errno;
      if (error == ENOENT) return Status::NotFound("no such file");
      return Status::IoError("cannot open: " + errno_text(error));
    }
    auto descriptor = std::make_unique<Descriptor>(fd);
    ++counters().files_opened;
    if (::flock(fd, (options.exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
      int error = errno;
      if (error == EWOULDBLOCK) return Status::Locked("in use by another program");
      return Status::IoError("cannot lock: " + errno_text(error));
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) return Status::IoError("cannot stat: " + errno_text(errno));
    if (!S_ISREG(info.st_mode)) return Status::IoError("not a regular file");
    std::shared_ptr<const Mapping> mapping = mapping_cache().find(info);
    if (mapping == nullptr) {
      auto size = static_cast<size_t>(info.st_size);
      void* address = nullptr;
      if (size > 0) {
        // A mapping holds the open file it was made from, and with it that file's lock; so the
        // mapping, which may outlive this open, is made from a second, unlocked descriptor.
        Descriptor unlocked(::open(actual.c_str(), O_RDONLY | O_CLOEXEC));
        struct stat same {};
        if (unlocked.get() < 0 || ::fstat(unlocked.get(), &same) != 0 ||
            same.st_dev != info.st_dev || same.st_ino != info.st_ino) {
          return Status::IoError("changed while it was being opened");
        }
        address = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, unlocked.get(), 0);
        if (address == MAP_FAILED) return Status::IoError("cannot map: " + errno_text(errno));
      }
      mapping = std::make_shared<const Mapping>(address, size);
      mapping_cache().add(info, mapping);
    }
    return std::unique_ptr<File>(
        std::make_unique<MappedFile>(std::move(actual), std::move(descriptor), std::move(mapping)));
  }
};

FileSystem* installed = nullptr;

}  // namespace

FileSystem& posix_file_system() {
  static PosixFileSystem posix;
  return posix;
}

FileSystem& file_system() {
  return installed != nullptr ? *installed : posix_file_system();
}

void set_file_system(FileSystem* fs) {
  installed = fs;
}

void release_file_cache() {
  mapping_cache().clear();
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
