// The error log ERRORS.LOG in the current directory, and the one way the library's parts log
// a message to it.
#ifndef VELK_FRAME_ERROR_LOG_H
#define VELK_FRAME_ERROR_LOG_H

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace velk::frame {

// The ERRORS.LOG entry of MESSAGE written at time NOW (three lines, each ended by CR LF).
std::string error_log_entry(std::time_t now, std::string_view message);
// Appends ENTRY to ERRORS.LOG in the current directory with one write; empty when it was
// written, else why not ("ERRORS.LOG is a directory, not a regular file").
std::string append_to_log(std::string_view entry);

// Appends the entry of MESSAGE to the error log and keeps MESSAGE for the host, marked with
// what became of it: 0 when it was written, -1 when not. FILE_APPEND_ERROR_MSG hands it to
// the host.
int16_t append_error_message(std::string_view message);

// Formats one numbered message (at most 255 characters, a longer one is cut) and appends it
// with append_error_message. Outside input is an argument, never the format.
__attribute__((format(printf, 1, 2))) void log_error(const char* format, ...);

}  // namespace velk::frame

#endif  // VELK_FRAME_ERROR_LOG_H
