// The whole-library fuzz session.
#include "library_session.h"

#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue_fixture.h"
#include "engine/file.h"
#include "host_session.h"
#include "reference_catalogue.h"
#include "velk600.h"

namespace velk::fuzzing {

namespace {

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The catalogue's files in memory by upper-case name, one of them replaced for the current
// input. A name the catalogue does not hold is not found, as on disk.
class MemoryCatalogue final : public engine::FileSystem {
 public:
  engine::Result<std::unique_ptr<engine::File>> open(const std::filesystem::path& path,
                                                     const engine::FileOptions&) override {
    const std::string name = upper(path.filename().string());
    if (name == replaced_name_) {
      return std::unique_ptr<engine::File>(std::make_unique<engine::MemoryFile>(path, replaced_));
    }
    const auto found = files_.find(name);
    if (found == files_.end()) return engine::Status::NotFound("no such file");
    return std::unique_ptr<engine::File>(std::make_unique<engine::MemoryFile>(path, found->second));
  }

  std::map<std::string, std::string> files_;  // upper-case name -> contents
  std::string replaced_name_;                 // the file the input stands for
  std::string replaced_;                      // the input's bytes
};

MemoryCatalogue& catalogue() {
  static MemoryCatalogue files;
  return files;
}

// The files of KIND the inputs may replace, in a fixed order (the first byte picks one).
std::vector<std::string> candidates(Replaced kind) {
  std::vector<std::string> names;
  const char* extension = kind == Replaced::kTable   ? ".DBF"
                          : kind == Replaced::kIndex ? ".CDX"
                                                     : ".FPT";
  for (const auto& [name, bytes] : catalogue().files_) {
    if (std::filesystem::path(name).extension() == extension) names.push_back(name);
  }
  return names;
}

void load_catalogue() {
  std::filesystem::path base;
  std::unique_ptr<testing::CatalogueFixture> reference;
  if (const char* given = std::getenv("VELK_FUZZ_BASE"); given != nullptr && *given != '\0') {
    base = given;
  } else {
    reference = std::make_unique<testing::CatalogueFixture>();
    base = reliability::build_reference_catalogue(*reference);
  }
  for (const auto& entry : std::filesystem::directory_iterator(base)) {
    const std::string name = upper(entry.path().filename().string());
    const std::string extension = std::filesystem::path(name).extension().string();
    if (extension == ".DBF" || extension == ".CDX" || extension == ".FPT") {
      catalogue().files_[name] = read_file(entry.path());
    }
  }
}

void write_seeds(Replaced kind, const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  const std::vector<std::string> names = candidates(kind);
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::string input = kind == Replaced::kMemo ? "" : std::string(1, static_cast<char>(i));
    input += catalogue().files_[names[i]];
    std::ofstream(dir / ("seed-" + names[i]), std::ios::binary) << input;
  }
}

std::filesystem::path& scratch() {
  static std::filesystem::path dir;
  return dir;
}

}  // namespace

void set_up(Replaced kind) {
  load_catalogue();
  if (const char* seeds = std::getenv("VELK_FUZZ_WRITE_SEEDS"); seeds != nullptr) {
    write_seeds(kind, seeds);
    std::exit(0);
  }
  // The engine reports every refused file on standard error: thousands a second here.
  // libFuzzer and the sanitizers keep their own handle on the real standard error.
  if (std::getenv("VELK_FUZZ_VERBOSE") == nullptr) stderr = std::fopen("/dev/null", "w");
  std::string pattern = (std::filesystem::temp_directory_path() / "velk-fuzz-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  scratch() = pattern;
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(scratch(), ignored);
  });
  engine::set_file_system(&catalogue());
}

void run(Replaced kind, const uint8_t* data, size_t size) {
  static const std::vector<std::string> names = candidates(kind);
  if (names.empty()) return;
  std::size_t skip = 0;
  std::size_t pick = 0;
  if (kind != Replaced::kMemo) {
    if (size == 0) return;
    pick = data[0] % names.size();
    skip = 1;
  }
  catalogue().replaced_name_ = names[pick];
  catalogue().replaced_.assign(reinterpret_cast<const char*>(data) + skip, size - skip);

  // The library logs into the current folder: the scratch one while the input runs. (libFuzzer
  // reads its corpus by the paths it was given, so the process stays where it was started.)
  const std::filesystem::path started = std::filesystem::current_path();
  std::filesystem::current_path(scratch());
  const reliability::SessionLimits limits{6, 4, 4, 4, 8};
  reliability::reset_library_state();
  VDBINITVELKDB(0);
  reliability::run_host_session(limits);
  VDBDEINITVELKDB();
  VDBINITVELKDB(1);
  reliability::run_reduced_session(limits);
  VDBDEINITVELKDB();
  ::unlink("ERRORS.LOG");
  std::filesystem::current_path(started);
}

}  // namespace velk::fuzzing
