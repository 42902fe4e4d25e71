// What the library needs of Windows beyond the file system of file.h (platform/windows_file.cpp):
// the error log's appending write and the local time. Built on Windows only.
#ifndef VELK_ENGINE_PLATFORM_PLATFORM_H
#define VELK_ENGINE_PLATFORM_PLATFORM_H

#include <ctime>
#include <string_view>

namespace velk::engine::platform {

// Appends BYTES to the file NAME (made when missing) with one WriteFile on a handle opened for
// appending only (FILE_APPEND_DATA), so that the entries of several processes never interleave
// or overwrite each other. False when the file cannot be opened or not everything was written.
bool append_whole(const char* name, std::string_view bytes);

// The local time of NOW into OUT; false when there is none.
bool local_time(std::time_t now, std::tm* out);

}  // namespace velk::engine::platform

#endif  // VELK_ENGINE_PLATFORM_PLATFORM_H
