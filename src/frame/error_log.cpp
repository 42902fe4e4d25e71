// The error log ERRORS.LOG in the current directory: one entry of three lines per message,
// each line ended by carriage return and line feed:
//
//   Date and time are: Www Mmm dd hh:mm:ss yyyy
//   ***<tab>message
//   (empty line)
//
// The entry is built whole and written with one write() on a descriptor opened with
// O_APPEND, so concurrent writers never interleave or overwrite each other's entries.
#ifdef _WIN32  // the log's write and the local time come from the engine's Windows side
#include "engine/platform/platform.h"
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

#include "engine/operations.h"
#include "frame/database.h"
#include "frame/host_text.h"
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

}  // namespace

std::string error_log_entry(std::time_t now, std::string_view message) {
  std::string entry = "Date and time are: " + time_stamp(now) + "\r\n***\t";
  append_text_mode(entry, message);
  entry += "\r\n\r\n";
  return entry;
}

}  // namespace velk::frame

int16_t FILE_APPEND_ERROR_MSG(const char* message) {
  const std::string entry =
      velk::frame::error_log_entry(std::time(nullptr), velk::frame::c_text(message));
#ifdef _WIN32
  return velk::engine::platform::append_whole(velk::frame::kLogName, entry) ? 0 : -1;
#else
  const int log = ::open(velk::frame::kLogName, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (log < 0) return -1;  // the message is dropped
  const ssize_t written = ::write(log, entry.data(), entry.size());
  const int closed = ::close(log);
  if (written != static_cast<ssize_t>(entry.size())) return -1;
  return static_cast<int16_t>(closed);
#endif
}

void DBU_EXIT_FUNC(const char* message) {
  FILE_APPEND_ERROR_MSG(message);
  velk::engine::D4CLOSE_ALL(&velk::frame::engine_context());
  std::exit(1);
}
