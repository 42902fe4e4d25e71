// Writing a destination folder whole or not at all: everything goes into a staging folder
// beside DEST, which replaces DEST only once it is complete.
#ifndef VELK_TOOLS_CATALOGUE_STAGING_H
#define VELK_TOOLS_CATALOGUE_STAGING_H

#include <filesystem>
#include <string>

namespace velk::catalogue_tool {

class Staging {
 public:
  // Creates the staging folder beside DEST (and DEST's missing parent folders); check ok()
  // and error().
  explicit Staging(std::filesystem::path dest);
  // Removes the staging folder unless it was committed.
  ~Staging();
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  const std::filesystem::path& path() const { return path_; }

  // Makes the staging folder DEST. Files of an existing DEST that the staging folder does not
  // hold (by name, without regard to case) are copied over first, so nothing else in DEST is
  // lost; then the two folders change places and the old one is removed.
  bool Commit();

 private:
  std::filesystem::path dest_;  // the folder to write
  std::filesystem::path path_;  // the staging folder beside it
  std::string error_;           // why the staging folder could not be made or committed
  bool committed_ = false;
};

}  // namespace velk::catalogue_tool

#endif  // VELK_TOOLS_CATALOGUE_STAGING_H
