// The shared library's load and unload events. Linked into libvelk600.so only, never into
// the test programs, which call the initialisation themselves.
#include "colours/colour_table.h"
#include "frame/database.h"
#include "frame/memory.h"
#include "library/lifecycle.h"

namespace {

// Load hook: full initialisation in the current directory; the outcome is not reported.
__attribute__((constructor)) void velk_load_hook() {
  velk::library::initialise(0);
}

// Unload hook: the database state is shut down; then what the shutdown leaves for a later
// initialisation (the current colour table, the engine context) is released as well, so that
// loading and unloading the library again and again leaves nothing behind. With the last
// table and cache gone, the bus error handler of the mappings has put back the one that was
// there before.
//
// When a program ends without unloading the library, this runs after the exit processing has
// destroyed the library's static objects: everything it reaches is therefore either plain data
// or kept in storage that is never destroyed (the engine context, the caches).
__attribute__((destructor)) void velk_unload_hook() {
  velk::library::shut_down();
  velk::colours::reset_colour_state();
  velk::frame::destroy_engine_context();
}

}  // namespace
