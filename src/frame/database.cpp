// The database state and the library's lifecycle: initialisation, shutdown, the make list
// from CONFIG.DBF, the record counts taken at load.
#include "frame/database.h"

#include <new>

#include "catalogue/model_tables.h"
#include "engine/operations.h"
#include "frame/library_messages.h"
#include "frame/table_access.h"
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

// The start-up probe: opens TABLE, selects TAG, goes to the top of both and closes it.
// Nothing is kept; a missing file or tag is the engine's to report.
void probe(const char* table_name, const char* tag_name) {
  engine::OpenTable* table = engine::D4OPEN(&engine_context(), table_name);
  if (table == nullptr) return;
  engine::OpenTag* tag = engine::D4TAG(table, tag_name);
  engine::D4TAG_SELECT(table, tag);
  engine::D4TOP(table);
  engine::T4TOP(tag);
  engine::D4CLOSE(table);
}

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

using velk::frame::database;
using velk::frame::engine_context;

int16_t VDBINITVELKDB(int16_t mode) {
  velk::engine::Context& context = engine_context();
  velk::engine::D4INIT(&context);
  context.exclusive_open = 1;
  if (mode == 0) {
    velk::frame::probe("SPEC.DBF", "SPEC");
  } else {
    velk::frame::probe("COLORM.DBF", "COLORM");
  }
  SET_DATABASE_CONFIGURATION();
  database().profile_label_count = GET_NUM_RECORDS("MODLILAB.DBF");
  if (mode == 0) database().specification_label_count = GET_NUM_RECORDS("MODELLAB.DBF");
  GET_NUM_MODEL_LINE_RECORDS();
  if (BUILD_MODEL_LINE_TABLE() == nullptr) return 1;
  if (mode != 0) {
    // No style table after a reduced initialisation, not even one an earlier full one left.
    KILL_MODEL_STYLE_TABLE();
  } else if (BUILD_MODEL_STYLE_TABLE() == nullptr) {
    return 1;
  }
  // A table that was missing, locked or damaged has put the engine in its error state: the
  // tables were built from what could be read, and every later answer would be empty. 0 is
  // "the catalogue was read", never that.
  return context.error ? 1 : 0;
}

void VDBDEINITVELKDB(void) {
  velk::frame::release_option_data();
  KILL_MODEL_STYLE_TABLE();
  KILL_MODEL_LINE_TABLE();
  velk::engine::Context& context = engine_context();
  velk::engine::D4CLOSE_ALL(&context);
  velk::engine::D4INIT_UNDO(&context);
  velk::engine::MEM4RESET();
}

void SET_DATABASE_CONFIGURATION(void) {
  static constexpr const char* kEnableFields[velk::frame::kMakeCount] = {"VELK", "SORANTE",
                                                                         "BALDIVO"};
  auto* table = reinterpret_cast<velk::engine::OpenTable*>(OPENDBFFILE("CONFIG.DBF"));
  if (table != nullptr) {
    velk::engine::D4GO(table, 1);
    for (int make = 0; make < velk::frame::kMakeCount; ++make) {
      velk::engine::OpenField* field = velk::engine::D4FIELD(table, kEnableFields[make]);
      // Only ever cleared: a make one initialisation disabled stays disabled until reload.
      if (velk::engine::F4TRUE(field) == 0) database().makes[make] = nullptr;
    }
  }
  velk::frame::close_all_tables();
}

VELK_TABLE* OPENDBFFILE(const char* file_name) {
  if (file_name == nullptr) return nullptr;
  return reinterpret_cast<VELK_TABLE*>(velk::engine::D4OPEN(&engine_context(), file_name));
}

int16_t GET_NUM_RECORDS(const char* file_name) {
  auto* table = reinterpret_cast<velk::engine::OpenTable*>(OPENDBFFILE(file_name));
  if (table == nullptr) return 0;
  const int32_t count = velk::engine::D4RECCOUNT(table);
  velk::engine::D4CLOSE(table);
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(count) & 0xFFFFU));
}
