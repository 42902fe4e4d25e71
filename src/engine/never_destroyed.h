// NeverDestroyed<T>: a T in static storage whose destructor never runs.
//
// The library's unload hook runs after the C++ destructors of its static objects when a
// program ends without unloading it first (exit processing destroys the statics, then the
// run-time loader calls the unload hook). What the hook touches must therefore never be
// destroyed: it is built in place on first use and stays valid to the end of the process.
// Whatever heap memory it holds, its owner lets go of by emptying it (the caches' clear()),
// so that nothing is left behind when the library is unloaded with its storage.
#ifndef VELK_ENGINE_NEVER_DESTROYED_H
#define VELK_ENGINE_NEVER_DESTROYED_H

#include <new>
#include <type_traits>
#include <utility>

namespace velk::engine {

template <class T>
class NeverDestroyed {
 public:
  template <class... Args>
  explicit NeverDestroyed(Args&&... args)
      : storage_{}, object_(::new (static_cast<void*>(storage_)) T(std::forward<Args>(args)...)) {}
  NeverDestroyed(const NeverDestroyed&) = delete;
  NeverDestroyed& operator=(const NeverDestroyed&) = delete;

  T& get() const { return *object_; }

 private:
  alignas(T) unsigned char storage_[sizeof(T)];  // before object_, which is built in it
  T* object_;
};

// No exit-time destructor is registered for a static NeverDestroyed.
static_assert(std::is_trivially_destructible_v<NeverDestroyed<int>>);

}  // namespace velk::engine

#endif  // VELK_ENGINE_NEVER_DESTROYED_H
