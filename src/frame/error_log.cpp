// The error log ERRORS.LOG in the current directory: one entry of three lines per message,
// each line ended by carriage return and line feed:
//
//   Date and time are: Www Mmm dd hh:mm:ss yyyy
//   ***<tab>message
//   (empty line)
//
// The entry is built whole and written with one write() on a descriptor opened with
// O_APPEND, so concurrent writers never interleave or overwrite each other's entries. Only a
// regular file is written: the open does not block (a FIFO), and anything else (a FIFO, a
// directory, a device) is refused with a message that says what it is. Every entry, written
// or not, is also kept for the host (GET_LIBRARY_MESSAGES), marked with what became of it.
#include "frame/error_log.h"

#ifdef _WIN32  // the log's write and the local time come from the engine's Windows side
#include "engine/platform/platform.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

#include "engine/operations.h"
#include "frame/database.h"
#include "frame/host_text.h"
#include "frame/library_messages.h"
#include "velk600.h"

namespace velk::frame {

namespace {

constexpr const char* kLogName = "ERRORS.LOG";

// The local time in the ctime layout, the day of the month with a leading zero.
std::string time_stamp(std::time_t now) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm local{};
#ifdef _WIN32
  const bool known = velk::engine::platform::local_time(now, &local);
#else
  const bool known = localtime_r(&now, &local) != nullptr;
#endif
  if (!known) return "??? ??? 00 00:00:00 0000";
  char text[64];
  std::snprintf(text, sizeof text, "%s %s %02d %02d:%02d:%02d %04d", kDays[local.tm_wday % 7],
                kMonths[local.tm_mon % 12], local.tm_mday, local.tm_hour, local.tm_min,
                local.tm_sec, local.tm_year + 1900);
  return text;
}

// TEXT as a text-mode file writes it: every line feed preceded by a carriage return.
void append_text_mode(std::string& entry, std::string_view text) {
  for (const char c : text) {
    if (c == '\n') entry += '\r';
    entry += c;
  }
}

#ifndef _WIN32
// What the file at PATH is, when it is not a regular file ("a directory"); empty when it is
// one or cannot be looked at.
std::string kind_of_file(const char* path) {
  struct stat info {};
  if (::stat(path, &info) != 0) return {};
  if (S_ISDIR(info.st_mode)) return "a directory";
  if (S_ISFIFO(info.st_mode)) return "a FIFO";
  if (S_ISCHR(info.st_mode)) return "a character device";
  if (S_ISBLK(info.st_mode)) return "a block device";
  if (S_ISSOCK(info.st_mode)) return "a socket";
  if (!S_ISREG(info.st_mode)) return "not a file";
  return {};
}

std::string not_a_regular_file(const std::string& kind) {
  return std::string(kLogName) + " is " + kind + ", not a regular file";
}

std::string system_failure(int error) {
  return std::string(kLogName) + ": " + std::strerror(error);
}

// A descriptor closed on every way out.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // Closes it now; the close's own result (a write the system kept back can fail here).
  int close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};
#endif

}  // namespace

std::string append_to_log(std::string_view entry) {
#ifdef _WIN32
  if (!velk::engine::platform::append_whole(kLogName, entry)) {
    return std::string(kLogName) + " could not be opened or written";
  }
  return {};
#else
  // Without blocking: a FIFO without a reader would hold the open (and the host) forever, and
  // one with a reader is refused below all the same.
  Descriptor log(
      ::open(kLogName, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666));
  if (log.get() < 0) {
    const int error = errno;
    const std::string kind = kind_of_file(kLogName);
    return kind.empty() ? system_failure(error) : not_a_regular_file(kind);
  }
  struct stat info {};
  if (::fstat(log.get(), &info) != 0) return system_failure(errno);
  if (!S_ISREG(info.st_mode)) {
    const std::string kind = kind_of_file(kLogName);
    return not_a_regular_file(kind.empty() ? "not a file" : kind);
  }
  // One write, so that concurrent writers never interleave.
  const ssize_t written = ::write(log.get(), entry.data(), entry.size());
  if (written < 0) return system_failure(errno);
  if (static_cast<std::size_t>(written) != entry.size()) {
    return std::string(kLogName) + ": only " + std::to_string(written) + " of the entry's " +
           std::to_string(entry.size()) + " bytes were written";
  }
  if (log.close() != 0) return system_failure(errno);
  return {};
#endif
}

std::string error_log_entry(std::time_t now, std::string_view message) {
  std::string entry = "Date and time are: " + time_stamp(now) + "\r\n***\t";
  append_text_mode(entry, message);
  entry += "\r\n\r\n";
  return entry;
}

int16_t append_error_message(std::string_view message) {
  const std::string entry = error_log_entry(std::time(nullptr), message);
  const std::string why = append_to_log(entry);
  if (!why.empty()) {
    record_library_message(MessageKind::kUnlogged, message, why);
    return -1;  // the message is dropped from the log; the host still gets it
  }
  record_library_message(MessageKind::kLogged, message);
  return 0;
}

void log_error(const char* format, ...) {
  char message[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  append_error_message(message);
}

}  // namespace velk::frame

int16_t FILE_APPEND_ERROR_MSG(const char* message) {
  return velk::frame::append_error_message(velk::frame::c_text(message));
}

void DBU_EXIT_FUNC(const char* message) {
  velk::frame::append_error_message(velk::frame::c_text(message));
  velk::engine::D4CLOSE_ALL(&velk::frame::engine_context());
  std::exit(1);
}
