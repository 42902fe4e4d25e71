// Category tables: any table with the character fields TYPE and TEXT, read in record order
// (no tag) into one zero-filled block of CATEGORIES owned by the caller.
#include "frame/categories.h"

#include "engine/operations.h"
#include "frame/host_text.h"
#include "frame/memory.h"
#include "frame/table_access.h"

namespace velk::frame {

CATEGORIES* read_categories(const char* table_name, int16_t* count) {
  if (table_name == nullptr || count == nullptr) return nullptr;
  *count = record_count(table_name);
  if (*count <= 0) return nullptr;
  auto* list = static_cast<CATEGORIES*>(zero_block(*count, sizeof(CATEGORIES)));
  if (list == nullptr) return nullptr;

  engine::OpenTable* table = open_table(table_name, nullptr);
  if (table == nullptr) {
    // Counted a moment ago but cannot be opened now: an empty list, as for an empty table.
    close_all_tables();
    release_block(list);
    *count = 0;
    return nullptr;
  }
  engine::OpenField* type = engine::D4FIELD(table, "TYPE");
  engine::OpenField* text = engine::D4FIELD(table, "TEXT");
  engine::D4TOP(table);
  for (int i = 0; i < *count && engine::D4EOF(table) == 0; ++i) {
    copy_trimmed(list[i].szType, sizeof list[i].szType, engine::F4STR(type));
    copy_trimmed(list[i].szText, sizeof list[i].szText, engine::F4STR(text));
    engine::D4SKIP(table, 1);
  }
  close_all_tables();
  return list;
}

CATEGORIES* release_categories(CATEGORIES* list) {
  if (list != nullptr) release_block(list);
  return nullptr;
}

}  // namespace velk::frame

extern "C" CATEGORIES* GET_CATEGORIES(const char* table_name, int16_t* count) {
  return velk::frame::read_categories(table_name, count);
}

extern "C" CATEGORIES* KILL_CATEGORIES(CATEGORIES* list) {
  return velk::frame::release_categories(list);
}
