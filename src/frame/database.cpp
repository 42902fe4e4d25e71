// The database state: the engine context (and its error state, GET_ENGINE_STATUS), the make
// list and the record counts taken at load.
#include "frame/database.h"

#include <new>

#include "frame/library_messages.h"
#include "velk600.h"

namespace velk::frame {

namespace {

// The make key texts, in static data; the make list only points at them.
constexpr const char* kMakeKeys[kMakeCount] = {"VELK    ", "SORANTE ", "BALDIVO "};
constexpr const char* kMakeNames[kMakeCount] = {"Velk", "Sorante", "Baldivo"};

DatabaseState state = {{kMakeKeys[0], kMakeKeys[1], kMakeKeys[2]}, 0, 0};

// The engine context lives in static storage, made on first use and destroyed only by the
// unload hook (destroy_engine_context), after the shutdown: the unload hook may run after the
// shared library's static destructors, so the context must not be one of them.
alignas(engine::Context) unsigned char context_storage[sizeof(engine::Context)];
engine::Context* context = nullptr;

}  // namespace

DatabaseState& database() {
  return state;
}

engine::Context& engine_context() {
  if (context == nullptr) {
    context = new (context_storage) engine::Context();
    context->on_report = record_engine_report;  // kept for GET_LIBRARY_MESSAGES
  }
  return *context;
}

void destroy_engine_context() {
  if (context == nullptr) return;
  context->~Context();
  context = nullptr;
}

void reset_database_for_testing() {
  for (int make = 0; make < kMakeCount; ++make) state.makes[make] = kMakeKeys[make];
  state.profile_label_count = 0;
  state.specification_label_count = 0;
}

const char* make_display_name(int make_index) {
  return make_index >= 0 && make_index < kMakeCount ? kMakeNames[make_index] : "";
}

}  // namespace velk::frame

int16_t GET_ENGINE_STATUS(void) {
  return velk::frame::engine_context().error ? 1 : 0;
}
