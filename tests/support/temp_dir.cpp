// Temporary folders and the scoped current directory of the test fixtures.
#include <stdlib.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <system_error>

#include "catalogue_fixture.h"

namespace velk::testing {

TempDir::TempDir() {
  // mkdtemp replaces the six X's in place with the characters it chose, so the pattern has to be a
  // mutable string and path_ is taken from it only afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / "velk-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

// previous_ is read before the change; if the change throws, no destructor runs and the directory
// stays as it was.
ScopedCwd::ScopedCwd(const std::filesystem::path& dir) : previous_(std::filesystem::current_path()) {
  std::filesystem::current_path(dir);
}

ScopedCwd::~ScopedCwd() {
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
}

std::filesystem::path copy_fixture_dir(const std::filesystem::path& from, const TempDir& into) {
  for (const auto& entry : std::filesystem::directory_iterator(from)) {
    if (entry.is_regular_file()) {
      std::filesystem::copy_file(entry.path(), into.path() / entry.path().filename(),
                                 std::filesystem::copy_options::overwrite_existing);
    }
  }
  return into.path();
}

}  // namespace velk::testing
