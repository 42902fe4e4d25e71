// What the library needs of Windows beyond the file system of file.h (platform/windows_file.cpp):
// the error log's appending write, the local time, and the bounded wait for a table that
// another program holds. Built on Windows only.
#ifndef VELK_ENGINE_PLATFORM_PLATFORM_H
#define VELK_ENGINE_PLATFORM_PLATFORM_H

#include <chrono>
#include <ctime>
#include <string_view>

namespace velk::engine::platform {

// Appends BYTES to the file NAME (made when missing) with one WriteFile on a handle opened for
// appending only (FILE_APPEND_DATA), so that the entries of several processes never interleave
// or overwrite each other. False when the file cannot be opened or not everything was written.
bool append_whole(const char* name, std::string_view bytes);

// The local time of NOW into OUT; false when there is none.
bool local_time(std::time_t now, std::tm* out);

// How long an open waits for a file that another program holds: TEXT (the value of
// VELK_LOCK_WAIT_MS) in milliseconds from 0 (no wait) to 60000; the default of 2 seconds when
// TEXT is null, empty, not a whole number, negative or larger.
std::chrono::milliseconds lock_wait_from(const char* text);

}  // namespace velk::engine::platform

#endif  // VELK_ENGINE_PLATFORM_PLATFORM_H
