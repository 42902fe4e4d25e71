// The engine context: the settings every open uses, the open tables, the sticky error state
// and the one field buffer F4STR returns.
#ifndef VELK_ENGINE_CONTEXT_H
#define VELK_ENGINE_CONTEXT_H

#include <memory>
#include <string_view>
#include <vector>

namespace velk::engine {

class OpenTable;

class Context {
 public:
  Context();
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  // The setting the library changes right after D4INIT (0 by default). Every file is opened
  // for reading only: the engine never writes.
  int exclusive_open = 0;  // open every file for exclusive use (flock LOCK_EX|LOCK_NB); when 0,
                           // a shared lock, which still refuses a file another holds exclusively

  // Called with every failure report the operations write to standard error (the line
  // without its "velk600 engine: " prefix and line end), for a caller that passes the reports
  // on; null: none. Kept by D4INIT.
  void (*on_report)(std::string_view report) = nullptr;

  // The state below belongs to the operations (operations.cpp); callers only read it.
  // Set by a failure the engine reported; cleared only by D4INIT.
  bool error = false;
  // The tables D4OPEN opened, until D4CLOSE or D4CLOSE_ALL.
  std::vector<std::unique_ptr<OpenTable>> tables;
  // Tables D4CLOSE and D4CLOSE_ALL closed (their files closed and unlocked), most recent last,
  // kept so that the next D4OPEN of the same name takes one up again instead of building it;
  // let go by D4INIT_UNDO.
  std::vector<std::unique_ptr<OpenTable>> closed;
  // The text F4STR and F4MEMO_STR return: grows to the longest field or memo and is reused.
  std::vector<char> buffer;
};

}  // namespace velk::engine

#endif  // VELK_ENGINE_CONTEXT_H
