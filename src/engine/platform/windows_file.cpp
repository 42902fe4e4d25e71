// The file system on Windows: the counterpart of the POSIX one in file.cpp, with the same
// contract (file.h).
//
// A file is opened with CreateFileW for reading, and its share mode is the lock: an exclusive
// open shares nothing, a shared one shares reading, and the handle holds that until the File
// closes it. An open that meets a sharing violation (another program holds the file) tries again
// for a bounded time, VELK_LOCK_WAIT_MS (2 seconds by default); a file this process holds itself
// cannot be given up by waiting, so that open fails at once. Windows matches names without
// regard to case itself. The file is mapped read-only (CreateFileMapping, MapViewOfFile); the
// views of recently opened files are kept and reused while the file's volume, index, size,
// last-write time and change time are unchanged. A view does not hold the share mode, so a kept
// one locks nobody out; and Windows refuses to cut short a file that is mapped, so no page of a
// view can be lost (cut_short() stays false).
#include <windows.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cwctype>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/counters.h"
#include "engine/file.h"
#include "engine/platform/platform.h"

namespace velk::engine {

namespace {

// A handle closed on destruction.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() { reset(); }
  Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = std::exchange(other.handle_, INVALID_HANDLE_VALUE);
    }
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  void reset() {
    if (valid()) ::CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

std::string error_text(const char* what, DWORD error) {
  return std::string(what) + ": Windows error " + std::to_string(error);
}

uint64_t join(DWORD high, DWORD low) {
  return (uint64_t{high} << 32) | low;
}

// One file of one volume, whatever name it is reached by.
struct FileId {
  DWORD volume = 0;
  uint64_t index = 0;
  bool operator==(const FileId&) const = default;
};

// What tells one state of a file from another: a view is reused only for the same file with the
// same size, last-write time and change time (the change time moves with every write, also one
// that sets the last-write time back).
struct Identity {
  FileId file;
  uint64_t size = 0;
  int64_t last_write = 0;
  int64_t change = 0;
  bool operator==(const Identity&) const = default;
};

// The identity of the open file HANDLE; an error for anything but a regular disk file.
Result<Identity> identity_of(HANDLE handle) {
  if (::GetFileType(handle) != FILE_TYPE_DISK) return Status::IoError("not a regular file");
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info)) {
    return Status::IoError(error_text("cannot look at the file", ::GetLastError()));
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return Status::IoError("not a regular file");
  }
  FILE_BASIC_INFO times{};
  if (!::GetFileInformationByHandleEx(handle, FileBasicInfo, &times, sizeof times)) {
    return Status::IoError(error_text("cannot look at the file", ::GetLastError()));
  }
  Identity identity;
  identity.file = {info.dwVolumeSerialNumber, join(info.nFileIndexHigh, info.nFileIndexLow)};
  identity.size = join(info.nFileSizeHigh, info.nFileSizeLow);
  identity.last_write = times.LastWriteTime.QuadPart;
  identity.change = times.ChangeTime.QuadPart;
  return identity;
}

// A read-only view of a whole file, unmapped when the last holder lets go.
class View {
 public:
  View(const void* address, size_t size, const Identity& identity)
      : address_(address), size_(size), identity_(identity) {}
  ~View() {
    if (address_ != nullptr) ::UnmapViewOfFile(address_);
  }
  View(const View&) = delete;
  View& operator=(const View&) = delete;
  Bytes bytes() const {
    if (address_ == nullptr) return {};
    return {static_cast<const uint8_t*>(address_), size_};
  }
  const Identity& identity() const { return identity_; }

 private:
  const void* address_;  // null for an empty file
  size_t size_;
  Identity identity_;  // of the file when it was mapped
};

// The views of recently opened files, reused while the file is unchanged.
class ViewCache {
 public:
  std::shared_ptr<const View> find(const Identity& identity) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const auto& entry) {
      return entry->identity().file == identity.file;
    });
    if (it == entries_.end()) return nullptr;
    if ((*it)->identity() == identity) return *it;
    entries_.erase(it);  // the file changed: its old view goes when its holders do
    return nullptr;
  }
  void add(std::shared_ptr<const View> view) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (entries_.size() >= kEntries) entries_.erase(entries_.begin());
    entries_.push_back(std::move(view));
  }
  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.clear();
  }

 private:
  static constexpr size_t kEntries = 64;  // more than the catalogue has tables and indexes
  std::mutex mutex_;
  std::vector<std::shared_ptr<const View>> entries_;  // oldest first
};

ViewCache& view_cache() {
  static ViewCache cache;
  return cache;
}

// The full path of PATH in lower case: the name by which this process knows a file it holds,
// where asking the file itself is refused (Wine refuses even an attributes-only open of a file
// held without sharing).
std::wstring held_name(const std::wstring& path) {
  std::wstring full(MAX_PATH, L'\0');
  DWORD length =
      ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (length >= full.size()) {
    full.resize(length);
    length = ::GetFullPathNameW(path.c_str(), length, full.data(), nullptr);
  }
  full.resize(length < full.size() ? length : 0);
  if (full.empty()) full = path;
  std::transform(full.begin(), full.end(), full.begin(),
                 [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
  return full;
}

// The files this process holds open, one entry per open handle: waiting for one of them would
// only wait for ourselves.
class HeldFiles {
 public:
  void add(const FileId& file, const std::wstring& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    held_.push_back({file, held_name(path)});
  }
  void remove(const FileId& file) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = std::find_if(held_.begin(), held_.end(),
                                 [&](const Held& held) { return held.file == file; });
    if (it != held_.end()) held_.erase(it);
  }
  bool holds(const FileId& file) {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::any_of(held_.begin(), held_.end(),
                       [&](const Held& held) { return held.file == file; });
  }
  bool holds_name(const std::wstring& path) {
    const std::wstring name = held_name(path);
    std::lock_guard<std::mutex> lock(mutex_);
    return std::any_of(held_.begin(), held_.end(),
                       [&](const Held& held) { return held.name == name; });
  }

 private:
  struct Held {
    FileId file;
    std::wstring name;
  };
  std::mutex mutex_;
  std::vector<Held> held_;
};

HeldFiles& held_files() {
  static HeldFiles held;
  return held;
}

// True when this process itself holds the file at PATH. Asking for its attributes only is
// never refused for a share mode.
bool held_here(const std::wstring& path) {
  if (held_files().holds_name(path)) return true;
  Handle probe(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!probe.valid() || !::GetFileInformationByHandle(probe.get(), &info)) return false;
  return held_files().holds(
      {info.dwVolumeSerialNumber, join(info.nFileIndexHigh, info.nFileIndexLow)});
}

// A file opened by name with its share mode and looked at.
struct LockedFile {
  Handle handle;
  Identity identity;
};

// Opens PATH for reading with the share mode of OPTIONS, waiting a bounded time while another
// program holds the file. On success the file counts as held here until its handle is closed.
Status open_locked(const std::filesystem::path& path, const FileOptions& options,
                   LockedFile* file) {
  const std::wstring name = path.wstring();
  const DWORD share = options.exclusive ? 0 : FILE_SHARE_READ;
  const auto deadline =
      std::chrono::steady_clock::now() + lock_wait_from(std::getenv("VELK_LOCK_WAIT_MS"));
  DWORD pause_ms = 1;
  for (;;) {
    file->handle = Handle(::CreateFileW(name.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file->handle.valid()) break;
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      return Status::NotFound("no such file");
    }
    if (error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION) {
      return Status::IoError(error_text("cannot open", error));
    }
    if (held_here(name)) return Status::Locked("already open and locked in this process");
    if (std::chrono::steady_clock::now() >= deadline) {
      return Status::Locked("in use by another program");
    }
    ::Sleep(pause_ms);
    pause_ms = std::min<DWORD>(pause_ms * 2, 50);
  }
  ++counters().files_opened;
  Result<Identity> identity = identity_of(file->handle.get());
  if (!identity.ok()) return identity.status();
  file->identity = identity.value();
  held_files().add(file->identity.file, name);
  return Status::Ok();
}

// The view of the file open as FILE: a kept one while the file is unchanged, else a new one.
Result<std::shared_ptr<const View>> view_of(const LockedFile& file) {
  if (std::shared_ptr<const View> kept = view_cache().find(file.identity)) return kept;
  if (file.identity.size > SIZE_MAX) return Status::IoError("too large to map");
  const auto size = static_cast<size_t>(file.identity.size);
  const void* address = nullptr;
  if (size > 0) {
    // The view keeps the mapping alive after its handle is closed; neither holds the share mode.
    Handle mapping(::CreateFileMappingW(file.handle.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
    if (!mapping.valid()) return Status::IoError(error_text("cannot map", ::GetLastError()));
    address = ::MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0);
    if (address == nullptr) return Status::IoError(error_text("cannot map", ::GetLastError()));
  }
  auto view = std::make_shared<const View>(address, size, file.identity);
  view_cache().add(view);
  return std::shared_ptr<const View>(std::move(view));
}

// A file open through the Windows file system: the handle stays open to hold the share mode.
class WindowsFile final : public File {
 public:
  WindowsFile(std::filesystem::path path, LockedFile file, std::shared_ptr<const View> view)
      : File(std::move(path)), file_(std::move(file)), view_(std::move(view)) {}
  ~WindowsFile() override { close(); }
  WindowsFile(const WindowsFile&) = delete;
  WindowsFile& operator=(const WindowsFile&) = delete;
  Bytes bytes() const override { return view_->bytes(); }
  bool reopenable() const override { return true; }
  void close() override {
    if (!file_.handle.valid()) return;
    file_.handle.reset();
    held_files().remove(file_.identity.file);
  }
  Result<Reopened> reopen(const std::string& path, const FileOptions& options) override;

 private:
  LockedFile file_;  // its handle closed while the file is closed
  std::shared_ptr<const View> view_;
};

Result<Reopened> WindowsFile::reopen(const std::string& path, const FileOptions& options) {
  close();
  LockedFile file;
  Status s = open_locked(path, options, &file);
  if (!s.ok()) return s;
  if (path != this->path().string()) set_path(path);
  // The same file unchanged since it was mapped: the same bytes, and so the same parse.
  if (view_->identity() == file.identity) {
    file_ = std::move(file);
    return Reopened::kSame;
  }
  Result<std::shared_ptr<const View>> view = view_of(file);
  if (!view.ok()) {
    held_files().remove(file.identity.file);
    return view.status();
  }
  view_ = std::move(view.value());
  file_ = std::move(file);
  return Reopened::kChanged;
}

class WindowsFileSystem final : public FileSystem {
 public:
  Result<std::unique_ptr<File>> open(const std::filesystem::path& path,
                                     const FileOptions& options) override {
    LockedFile file;
    Status s = open_locked(path, options, &file);
    if (!s.ok()) return s;
    Result<std::shared_ptr<const View>> view = view_of(file);
    if (!view.ok()) {
      held_files().remove(file.identity.file);
      return view.status();
    }
    return std::unique_ptr<File>(
        std::make_unique<WindowsFile>(path, std::move(file), std::move(view.value())));
  }
};

}  // namespace

// On Windows the platform's own file system takes the POSIX one's place.
FileSystem& posix_file_system() {
  static WindowsFileSystem windows;
  return windows;
}

void release_file_cache() {
  view_cache().clear();
}

}  // namespace velk::engine
