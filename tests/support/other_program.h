// Helpers for tests of what other programs do to a catalogue: a forked process that holds a
// flock on a file until it is told to let go, and an environment variable set for a scope.
#ifndef VELK_TESTS_SUPPORT_OTHER_PROGRAM_H
#define VELK_TESTS_SUPPORT_OTHER_PROGRAM_H

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

namespace velk::testing {

// Another program holding a flock (LOCK_EX or LOCK_SH) on a file from its construction until
// release() or its destruction.
class OtherProgram {
 public:
  OtherProgram(const std::filesystem::path& file, int operation);
  ~OtherProgram();
  OtherProgram(const OtherProgram&) = delete;
  OtherProgram& operator=(const OtherProgram&) = delete;

  // True when the program took the lock.
  bool locked() const { return locked_; }
  // Lets go of the lock and waits for the program to end.
  void release();

 private:
  pid_t pid_ = -1;
  int release_ = -1;  // closed to tell the program to let go
  bool locked_ = false;
};

// Sets an environment variable for its lifetime, then puts back what it was.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace velk::testing

#endif  // VELK_TESTS_SUPPORT_OTHER_PROGRAM_H
