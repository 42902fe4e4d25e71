// The other program and the scoped environment variable.
#include "other_program.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace velk::testing {

// Forks a child that tries a non-blocking flock and reports the outcome as one byte through a
// pipe; the constructor waits for that byte, so locked() is settled once it returns. The child
// then blocks reading a second pipe and keeps the lock until release() closes the write end.
// ScopedEnv separately remembers a variable's former value, or its absence, for its destructor.
OtherProgram::OtherProgram(const std::filesystem::path& file, int operation) {
  int to_child[2] = {-1, -1};
  int from_child[2] = {-1, -1};
  if (::pipe(to_child) != 0) return;
  if (::pipe(from_child) != 0) {
    ::close(to_child[0]);
    ::close(to_child[1]);
    return;
  }
  pid_ = ::fork();
  if (pid_ == 0) {
    // Only plain system calls from here on: the child of a test program.
    ::close(to_child[1]);
    ::close(from_child[0]);
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK);
    const char state = fd >= 0 && ::flock(fd, operation | LOCK_NB) == 0 ? 'L' : 'F';
    if (::write(from_child[1], &state, 1) != 1) ::_exit(1);
    char ignored = 0;
    while (::read(to_child[0], &ignored, 1) > 0) {
    }
    ::_exit(0);
  }
  ::close(to_child[0]);
  ::close(from_child[1]);
  release_ = to_child[1];
  char state = 0;
  locked_ = pid_ > 0 && ::read(from_child[0], &state, 1) == 1 && state == 'L';
  ::close(from_child[0]);
}

OtherProgram::~OtherProgram() {
  release();
}

void OtherProgram::release() {
  if (release_ >= 0) ::close(release_);
  // Resetting both members makes a repeated call, such as the destructor's after an explicit
  // release(), do nothing.
  release_ = -1;
  if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  if (const char* old = std::getenv(name)) old_ = old;
  ::setenv(name, value, 1);
}

ScopedEnv::~ScopedEnv() {
  if (old_) {
    ::setenv(name_.c_str(), old_->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

}  // namespace velk::testing
