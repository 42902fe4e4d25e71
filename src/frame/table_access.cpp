// The common access pattern on the library's engine context.
#include "frame/table_access.h"

#include "frame/database.h"
#include "velk600.h"

namespace velk::frame {

engine::OpenTable* open_table(const char* name, const char* tag) {
  if (name == nullptr) return nullptr;
  engine::OpenTable* table = engine::D4OPEN(&engine_context(), name);
  if (table == nullptr || tag == nullptr) return table;
  engine::OpenTag* selected = engine::D4TAG(table, tag);
  if (selected == nullptr) return nullptr;
  engine::D4TAG_SELECT(table, selected);
  return table;
}

bool seek_key(engine::OpenTable* table, const char* key) {
  return engine::D4SEEK(table, key) == engine::kFound;
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

bool field_matches(engine::OpenField* field, std::string_view text) {
  // The same comparison as same_ignoring_case on the field's C string, without measuring it
  // first: the walks run this on every record. Equal characters (the usual case: keys are
  // stored as they are sought) are passed without folding.
  const char* stored = engine::F4STR(field);
  for (std::size_t i = 0; i < text.size(); ++i) {
    char x = stored[i];
    char y = text[i];
    if (x == y && x != '\0') continue;
    if (x == '\0') return false;
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return stored[text.size()] == '\0';
}

void close_all_tables() {
  engine::D4CLOSE_ALL(&engine_context());
}

int16_t record_count(const char* name) {
  engine::OpenTable* table = open_table(name, nullptr);
  if (table == nullptr) return 0;
  const int32_t count = engine::D4RECCOUNT(table);
  engine::D4CLOSE(table);
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(count) & 0xFFFFU));
}

}  // namespace velk::frame

VELK_TABLE* OPENDBFFILE(const char* file_name) {
  return reinterpret_cast<VELK_TABLE*>(velk::frame::open_table(file_name, nullptr));
}

int16_t GET_NUM_RECORDS(const char* file_name) {
  return velk::frame::record_count(file_name);
}
