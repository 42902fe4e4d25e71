// The error log's write, the local time and the lock wait on Windows (platform.h).
#include <windows.h>

#include <filesystem>
#include <string>

#include "engine/platform/platform.h"

namespace velk::engine::platform {

bool append_whole(const char* name, std::string_view bytes) {
  const std::wstring path = std::filesystem::path(name).wstring();
  // FILE_APPEND_DATA without FILE_WRITE_DATA: every write goes to the end of the file as it
  // is at that moment, whoever else appends.
  HANDLE log = ::CreateFileW(path.c_str(), FILE_APPEND_DATA,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (log == INVALID_HANDLE_VALUE) return false;
  // Windows makes each such write one append; Wine finds the end and writes there in two steps,
  // so that the entries of processes appending at once overwrite each other. The writers
  // therefore also take turns by a lock on one byte far past any end of the file, which
  // keeps no reader or writer of the log's contents out.
  OVERLAPPED turn{};
  turn.Offset = 0;
  turn.OffsetHigh = 0x40000000;
  const bool locked = ::LockFileEx(log, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &turn) != 0;
  DWORD written = 0;
  const bool whole =
      bytes.size() <= MAXDWORD &&
      ::WriteFile(log, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) != 0 &&
      written == bytes.size();
  if (locked) ::UnlockFileEx(log, 0, 1, 0, &turn);
  return ::CloseHandle(log) != 0 && whole;
}

bool local_time(std::time_t now, std::tm* out) {
  return localtime_s(out, &now) == 0;
}

}  // namespace velk::engine::platform
