#include "host.h"

#include <dlfcn.h>

#include <system_error>

namespace velk::desk {

Host::~Host() {
  if (handle_ != nullptr) dlclose(handle_);
}

void* Host::optional_routine(const char* name) const {
  return handle_ != nullptr ? dlsym(handle_, name) : nullptr;
}

std::optional<std::string> Host::load(const std::filesystem::path& catalogue,
                                      const std::filesystem::path& library) {
  std::error_code error;
  const std::filesystem::path file = std::filesystem::absolute(library, error);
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
