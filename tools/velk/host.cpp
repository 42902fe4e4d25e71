/*
 * Binds a dlopen'd library to the desk and reads back what it reported. Host::load fills the Api
 * table with the addresses of the library's routines, the desk calls through that table, and
 * take_outcome turns the library's message text into a LibraryOutcome. Those addresses hold only
 * while the Host lives, because its destructor unloads the library, so the outcome must be taken
 * before then.
 */
#include "host.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>

#include <string_view>
#include <system_error>

namespace velk::desk {

// When all the reports are refusals the oldest one is returned, and a fixed text stands in when
// there is none.
std::string LibraryOutcome::cause() const {
  for (const std::string& report : engine) {
    if (report.find(": refused: the engine is in its error state") == std::string::npos)
      return report;
  }
  return engine.empty() ? std::string("the engine is in its error state") : engine.front();
}

LibraryOutcome take_outcome(const Api& api) {
  LibraryOutcome outcome;
  outcome.engine_failed = api.GET_ENGINE_STATUS() != 0;
  // The call with no buffer only asks for the size, and the second call fills a buffer of that
  // size.
  const int32_t size = api.GET_LIBRARY_MESSAGES(nullptr, 0);
  std::string text(static_cast<std::size_t>(std::max(size, 1)), '\0');
  // A result above the size asked for means the text did not fit, so only the engine's state is
  // returned.
  if (api.GET_LIBRARY_MESSAGES(text.data(), size) > size) return outcome;
  if (const std::size_t end = text.find('\0'); end != std::string::npos) text.resize(end);
  // One message a line: its kind, a tab, the message (for "unlogged": why, a tab, the message).
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + at, end - at);
    // Advancing before the checks lets a line without a tab be skipped without looping on it for
    // ever.
    at = end + 1;
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos) continue;
    const std::string_view kind = line.substr(0, tab);
    const std::string_view rest = line.substr(tab + 1);
    if (kind == "engine") {
      outcome.engine.emplace_back(rest);
    } else if (kind == "logged") {
      outcome.logged.emplace_back(rest);
    } else if (kind == "unlogged") {
      const std::size_t second = rest.find('\t');
      if (second == std::string_view::npos) {
        outcome.unlogged.emplace_back("", rest);
      } else {
        outcome.unlogged.emplace_back(rest.substr(0, second), rest.substr(second + 1));
      }
    } else if (kind == "dropped") {
      outcome.dropped = rest;
    }
  }
  return outcome;
}

Host::~Host() {
  if (handle_ != nullptr) dlclose(handle_);
}

void* Host::optional_routine(const char* name) const {
  return handle_ != nullptr ? dlsym(handle_, name) : nullptr;
}

std::optional<std::string> Host::load(const std::filesystem::path& catalogue,
                                      const std::filesystem::path& library) {
  std::error_code error;
  // A path is taken from the folder velk started in; a bare name is left to the loader's
  // search (LD_LIBRARY_PATH, the system's library folders).
  const std::filesystem::path file =
      library.has_parent_path() ? std::filesystem::absolute(library, error) : library;
  // This comes after the library's path is made absolute, since a relative one would otherwise be
  // sought under the catalogue.
  std::filesystem::current_path(catalogue, error);
  if (error)
    return "cannot change to the catalogue folder " + catalogue.string() + ": " + error.message();
  handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* why = dlerror();
    return "cannot load the library " + file.string() + ": " + (why != nullptr ? why : "");
  }
  // Names are gathered rather than stopping at the first, so one error lists all that is missing.
  std::string missing;
#define VELK_DESK_LOOKUP(name)                                              \
  api_.name = reinterpret_cast<decltype(api_.name)>(dlsym(handle_, #name)); \
  if (api_.name == nullptr) missing += std::string(missing.empty() ? "" : ", ") + #name;
  VELK_DESK_ROUTINES(VELK_DESK_LOOKUP)
  VELK_DESK_OUTCOME_ROUTINES(VELK_DESK_LOOKUP)
#undef VELK_DESK_LOOKUP
  if (!missing.empty()) return "the library " + file.string() + " does not export " + missing;
  return std::nullopt;
}

}  // namespace velk::desk
