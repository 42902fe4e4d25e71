// The library's lifecycle: initialisation, shutdown and the make list from CONFIG.DBF. The
// subsystems hold what they build; this is where they are told to build and release it.
#include "library/lifecycle.h"

#include "catalogue/model_tables.h"
#include "colours/colour_table.h"
#include "engine/operations.h"
#include "frame/database.h"
#include "frame/memory.h"
#include "frame/table_access.h"
#include "options/option_data.h"
#include "velk600.h"

namespace velk::library {

namespace {

using frame::database;
using frame::engine_context;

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

int16_t initialise(int16_t mode) {
  engine::Context& context = engine_context();
  engine::D4INIT(&context);
  context.exclusive_open = 1;
  if (mode == 0) {
    probe("SPEC.DBF", "SPEC");
  } else {
    probe("COLORM.DBF", "COLORM");
  }
  read_configuration();
  database().profile_label_count = frame::record_count("MODLILAB.DBF");
  if (mode == 0) database().specification_label_count = frame::record_count("MODELLAB.DBF");
  catalogue::count_model_lines();
  if (catalogue::build_model_line_table() == nullptr) return 1;
  if (mode != 0) {
    // No style table after a reduced initialisation, not even one an earlier full one left.
    catalogue::release_model_style_table();
  } else if (catalogue::build_model_style_table() == nullptr) {
    return 1;
  }
  // A table that was missing, locked or damaged has put the engine in its error state: the
  // tables were built from what could be read, and every later answer would be empty. 0 is
  // "the catalogue was read", never that.
  return context.error ? 1 : 0;
}

void shut_down() {
  options::release_option_data();
  catalogue::release_model_style_table();
  catalogue::release_model_line_table();
  engine::Context& context = engine_context();
  engine::D4CLOSE_ALL(&context);
  engine::D4INIT_UNDO(&context);
  engine::MEM4RESET();
}

void unload() {
  shut_down();
  colours::reset_colour_state();
  frame::destroy_engine_context();
  frame::release_kept_blocks();
}

void read_configuration() {
  static constexpr const char* kEnableFields[frame::kMakeCount] = {"VELK", "SORANTE", "BALDIVO"};
  engine::OpenTable* table = frame::open_table("CONFIG.DBF", nullptr);
  if (table != nullptr) {
    engine::D4GO(table, 1);
    for (int make = 0; make < frame::kMakeCount; ++make) {
      engine::OpenField* field = engine::D4FIELD(table, kEnableFields[make]);
      // Only ever cleared: a make one initialisation disabled stays disabled until reload.
      if (engine::F4TRUE(field) == 0) database().makes[make] = nullptr;
    }
  }
  frame::close_all_tables();
}

}  // namespace velk::library

int16_t VDBINITVELKDB(int16_t mode) {
  return velk::library::initialise(mode);
}

void VDBDEINITVELKDB(void) {
  velk::library::shut_down();
}

void SET_DATABASE_CONFIGURATION(void) {
  velk::library::read_configuration();
}
