// The staging folder of a destination.
#include "staging.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cctype>
#include <set>
#include <system_error>

namespace velk::catalogue_tool {

namespace {

// Returns a changed copy. The cast to unsigned char matters because toupper is undefined for the
// negative values a signed char can hold.
std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

Staging::Staging(std::filesystem::path dest) : dest_(std::move(dest)) {
  std::error_code code;
  if (std::filesystem::exists(dest_, code) && !std::filesystem::is_directory(dest_, code)) {
    error_ = dest_.string() + " exists and is not a folder";
    return;
  }
  const std::filesystem::path absolute = std::filesystem::absolute(dest_, code);
  std::filesystem::path parent = absolute.parent_path();
  std::string name = absolute.filename().string();
  if (name.empty()) {  // DEST given with a trailing separator
    name = parent.filename().string();
    parent = parent.parent_path();
  }
  dest_ = parent / name;
  // DEST may be several folders deep in ones that do not exist yet: make them, as mkdir -p does.
  std::filesystem::create_directories(parent, code);
  if (code) {
    error_ = "cannot create " + parent.string() + ": " + code.message();
    return;
  }
  std::string pattern = (parent / ("." + name + ".velk-tmp-XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) {
    error_ = "cannot create a folder beside " + dest_.string();
    return;
  }
  path_ = pattern;
  // mkdtemp makes the folder private; the catalogue gets the usual permissions.
  const mode_t mask = umask(0);
  umask(mask);
  std::filesystem::permissions(
      path_, std::filesystem::perms::all & ~static_cast<std::filesystem::perms>(mask), code);
}

Staging::~Staging() {
  // path_ is empty when the constructor failed, and there is nothing to remove.
  if (committed_ || path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

bool Staging::Commit() {
  std::error_code code;
  if (!std::filesystem::exists(dest_, code)) {
    std::filesystem::rename(path_, dest_, code);
    if (code) {
      error_ = "cannot rename the staging folder to " + dest_.string() + ": " + code.message();
      return false;
    }
    committed_ = true;
    return true;
  }
  std::set<std::string> written;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) {
    written.insert(upper(entry.path().filename().string()));
  }
  for (const auto& entry : std::filesystem::directory_iterator(dest_, code)) {
    // Only top-level names are compared: a subfolder present in both is taken whole from the
    // staging folder, not merged.
    if (written.count(upper(entry.path().filename().string())) != 0) continue;
    std::filesystem::copy(entry.path(), path_ / entry.path().filename(),
                          std::filesystem::copy_options::recursive, code);
    // DEST is still untouched here, and the destructor removes the staging folder.
    if (code) {
      error_ = "cannot keep " + entry.path().string() + ": " + code.message();
      return false;
    }
  }
  // Exchange the two folders in one step where the system can; else move DEST aside first.
  if (renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, dest_.c_str(), RENAME_EXCHANGE) != 0) {
    std::filesystem::path aside = path_;
    aside += ".old";
    std::filesystem::rename(dest_, aside, code);
    if (code) {
      error_ = "cannot move " + dest_.string() + " aside: " + code.message();
      return false;
    }
    std::filesystem::rename(path_, dest_, code);
    if (code) {
      std::error_code ignored;
      // DEST is absent between the two renames, so a failure of the second puts the old folder
      // back.
      std::filesystem::rename(aside, dest_, ignored);
      error_ = "cannot rename the staging folder to " + dest_.string() + ": " + code.message();
      return false;
    }
    // As after an exchange, path_ now names the old folder, so one remove_all serves both ways.
    path_ = aside;
  }
  // The new DEST is already in place, so a failure to remove the old folder does not fail the
  // commit.
  std::filesystem::remove_all(path_, code);  // the old DEST now
  committed_ = true;
  return true;
}

}  // namespace velk::catalogue_tool
