// The engine context: the settings every open uses, the open tables, the sticky error state
// and the one field buffer F4STR returns.
#ifndef VELK_ENGINE_CONTEXT_H
#define VELK_ENGINE_CONTEXT_H

namespace velk::engine {

class Context {
 public:
  // Settings the library changes right after D4INIT (both 0 by default).
  int exclusive_open = 0;  // open every file for exclusive use (flock LOCK_EX|LOCK_NB)
  int read_only_open = 0;  // open every file for reading only
};

}  // namespace velk::engine

#endif  // VELK_ENGINE_CONTEXT_H
