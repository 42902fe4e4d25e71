#include "host.h"

#include <dlfcn.h>

#include <system_error>

namespace velk::desk {

Host::~Host() {
  if (handle_ != nullptr) dlclose(handle_);
}

std::optional<std::string> Host::load(const std::filesystem::path& catalogue,
                                      const std::filesystem::path& library) {
  std::error_code error;
  // A path is taken from the folder velk started in; a bare name is left to the loader's
  // search (LD_LIBRARY_PATH, the system's library folders).
  const std::filesystem::path file =
      library.has_parent_path() ? std::filesystem::absolute(library, error) : library;
  std::filesystem::current_path(catalogue, error);
  if (error)
    return "cannot change to the catalogue folder " + catalogue.string() + ": " + error.message();
  handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* why = dlerror();
    return "cannot load the library " + file.string() + ": " + (why != nullptr ? why : "");
  }
  std::string missing;
#define VELK_DESK_LOOKUP(name)                                              \
  api_.name = reinterpret_cast<decltype(api_.name)>(dlsym(handle_, #name)); \
  if (api_.name == nullptr) missing += std::string(missing.empty() ? "" : ", ") + #name;
  VELK_DESK_ROUTINES(VELK_DESK_LOOKUP)
#undef VELK_DESK_LOOKUP
  if (!missing.empty()) return "the library " + file.string() + " does not export " + missing;
  return std::nullopt;
}

}  // namespace velk::desk
