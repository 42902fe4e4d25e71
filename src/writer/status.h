// The writer's result type: success, or a message saying what could not be written and, when
// the fault lies in one value, which field of the record it was.
#ifndef VELK_WRITER_STATUS_H
#define VELK_WRITER_STATUS_H

#include <string>
#include <utility>

namespace velk::writer {

class Status {
 public:
  Status() = default;  // success

  static Status Error(std::string message, int field = -1) {
    Status status;
    status.failed_ = true;
    status.message_ = std::move(message);
    status.field_ = field;
    return status;
  }

  bool ok() const { return !failed_; }
  // The full message ("MODEL: field MOD_CODE: ..."); empty on success.
  const std::string& message() const { return message_; }
  // The 0-based field of the record the fault lies in, or -1 when it is not one value's.
  int field() const { return field_; }

 private:
  bool failed_ = false;  // true for an error
  std::string message_;  // what went wrong, naming the table, field or tag
  int field_ = -1;       // the field index of a value fault, else -1
};

}  // namespace velk::writer

#endif  // VELK_WRITER_STATUS_H
