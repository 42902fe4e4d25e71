// The shared library's load and unload events. Linked into libvelk600.so only, never into
// the test programs, which call the initialisation themselves.
#include "library/lifecycle.h"

namespace {

// Load hook: full initialisation in the current directory; the outcome is not reported.
__attribute__((constructor)) void velk_load_hook() {
  velk::library::initialise(0);
}

// Unload hook: everything the library holds is given back (library::unload). When a program
// ends without unloading the library, this runs after the exit processing has destroyed the
// library's static objects; unload() reaches only what is never destroyed.
__attribute__((destructor)) void velk_unload_hook() {
  velk::library::unload();
}

}  // namespace
