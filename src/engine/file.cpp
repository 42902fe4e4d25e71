#include "engine/file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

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

// A file mapped read-only; the descriptor stays open to hold the lock.
class MappedFile final : public File {
 public:
  MappedFile(std::filesystem::path path, std::unique_ptr<Descriptor> fd, void* map, size_t size)
      : File(std::move(path)), fd_(std::move(fd)), map_(map), size_(size) {}
  ~MappedFile() override {
    if (map_ != nullptr) ::munmap(map_, size_);
  }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  Bytes bytes() const override {
    if (map_ == nullptr) return {};
    return {static_cast<const uint8_t*>(map_), size_};
  }

 private:
  std::unique_ptr<Descriptor> fd_;
  void* map_;    // null for an empty file
  size_t size_;  // bytes mapped
};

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
    auto size = static_cast<size_t>(info.st_size);
    void* map = nullptr;
    if (size > 0) {
      map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
      if (map == MAP_FAILED) return Status::IoError("cannot map: " + errno_text(errno));
    }
    return std::unique_ptr<File>(
        std::make_unique<MappedFile>(std::move(actual), std::move(descriptor), map, size));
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
