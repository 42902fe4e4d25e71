// Errors inside the engine are values: a Status says what went wrong, a Result<T> holds either
// a value or the Status of the failure. The operations turn them into their plain results and
// write the one-line report; nothing inside the engine prints or throws.
#ifndef VELK_ENGINE_STATUS_H
#define VELK_ENGINE_STATUS_H

#include <optional>
#include <string>
#include <utility>

namespace velk::engine {

enum class ErrorCode {
  kOk = 0,
  kNotFound,         // a file, tag, field or record that does not exist
  kIoError,          // the system could not open, lock, map or read a file
  kLocked,           // another program holds the file for exclusive use
  kCorrupt,          // the file's bytes contradict its format
  kUnsupported,      // a valid file in a form this engine does not read
  kInvalidArgument,  // a caller's argument is out of range
};

class Status {
 public:
  Status() = default;  // success
  Status(ErrorCode code, std::string message) : code_(code), message_(std::move(message)) {}

  static Status Ok() { return {}; }
  static Status NotFound(std::string m) { return {ErrorCode::kNotFound, std::move(m)}; }
  static Status IoError(std::string m) { return {ErrorCode::kIoError, std::move(m)}; }
  static Status Locked(std::string m) { return {ErrorCode::kLocked, std::move(m)}; }
  static Status Corrupt(std::string m) { return {ErrorCode::kCorrupt, std::move(m)}; }
  static Status Unsupported(std::string m) { return {ErrorCode::kUnsupported, std::move(m)}; }
  static Status InvalidArgument(std::string m) {
    return {ErrorCode::kInvalidArgument, std::move(m)};
  }

  bool ok() const { return code_ == ErrorCode::kOk; }
  ErrorCode code() const { return code_; }
  // What went wrong, in words fit for the one-line report ("record count 8 beyond the 5
  // records present"); empty on success.
  const std::string& message() const { return message_; }

 private:
  ErrorCode code_ = ErrorCode::kOk;
  std::string message_;
};

// Either a T or the Status of a failure (never an ok Status).
template <class T>
class Result {
 public:
  Result(T value) : value_(std::move(value)) {}          // NOLINT: implicit by design
  Result(Status status) : status_(std::move(status)) {}  // NOLINT: implicit by design

  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }
  // The value; only when ok() (checked: a misuse throws std::bad_optional_access). Callers
  // test ok() first, which the optional-access check cannot see through this class.
  // NOLINTBEGIN(bugprone-unchecked-optional-access)
  T& value() & { return value_.value(); }
  const T& value() const& { return value_.value(); }
  T&& value() && { return std::move(value_.value()); }
  // NOLINTEND(bugprone-unchecked-optional-access)
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  // The failure; an ok Status when this holds a value.
  Status status() const { return status_; }

 private:
  std::optional<T> value_;  // set on success
  Status status_;           // the failure otherwise
};

}  // namespace velk::engine

#endif  // VELK_ENGINE_STATUS_H
