// The specifications of a model. From its ninth field on, a MODEL.DBF record holds one short
// specification code per MODELLAB.DBF label (field 9 + i for label i in MODELLAB tag order);
// SPEC.DBF (tag SPEC, key the code) gives each code's one-character category type and its
// text; SPEC_CAT.DBF gives the categories in display order.
#include "catalogue/specifications.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "catalogue/model_tables.h"
#include "engine/operations.h"
#include "frame/categories.h"
#include "frame/database.h"
#include "frame/error_log.h"
#include "frame/fixed_text.h"
#include "frame/host_text.h"
#include "frame/memory.h"
#include "frame/table_access.h"
#include "velk600.h"

namespace velk::catalogue {
namespace {

constexpr std::size_t kEntrySize = 291;  // label 30, ":", tab, text 250, terminator, spare
constexpr std::size_t kLabelSize = 31;
constexpr std::size_t kTextSize = 251;
constexpr int16_t kFirstSpecificationField = 9;
// A host record is a label, ":" and "|", or a text and "|".
static_assert(kLabelSize - 1 + 2 == VELK_SPEC_LABEL_RECORD_MAX);
static_assert(kTextSize - 1 + 1 == VELK_SPEC_VALUE_RECORD_MAX);

int16_t found_count = 0;

// One specification found, kept only while the result is put in order.
struct WorkingEntry {
  std::array<char, 2> type;            // SPEC.DBF TYPE, one character
  std::array<char, kTextSize> text;    // SPEC.DBF TEXT
  std::array<char, kLabelSize> label;  // MODELLAB.DBF LABEL
};

struct BlockRelease {
  void operator()(void* block) const { frame::release_block(block); }
};
using WorkingEntries = std::unique_ptr<WorkingEntry[], BlockRelease>;

int16_t label_count() {
  const int16_t count = frame::database().specification_label_count;
  return count > 0 ? count : 0;
}

// Resolves the codes of the model record current in MODEL (fields 9, 10, ...) into ENTRIES and
// stores how many were found in FOUND. False when SPEC.DBF or MODELLAB.DBF cannot be read.
bool resolve_codes(engine::OpenTable* model, WorkingEntry* entries, int16_t labels,
                   int16_t& found) {
  engine::OpenTable* spec = frame::open_table("SPEC.DBF", "SPEC");
  if (spec == nullptr) return false;
  engine::OpenTable* modellab = frame::open_table("MODELLAB.DBF", "MODELLAB");
  if (modellab == nullptr) return false;
  engine::OpenField* type = engine::D4FIELD(spec, "TYPE");
  engine::OpenField* text = engine::D4FIELD(spec, "TEXT");
  engine::OpenField* label = engine::D4FIELD(modellab, "LABEL");
  engine::D4TOP(modellab);

  found = 0;
  std::string code;  // the field text as stored, kept over the seek (F4STR's buffer is shared)
  for (int16_t i = 0; i < labels; ++i) {
    const int16_t position = static_cast<int16_t>(kFirstSpecificationField + i);
    code.assign(frame::c_text(engine::F4STR(engine::D4FIELD_J(model, position))));
    if (INVALID_FLD(code.c_str()) != 0) {
      engine::D4SKIP(modellab, 1);
      continue;
    }
    if (frame::seek_key(spec, code.c_str())) {
      WorkingEntry& entry = entries[found++];
      frame::copy_trimmed(entry.type.data(), entry.type.size(), engine::F4STR(type));
      frame::copy_trimmed(entry.text.data(), entry.text.size(), engine::F4STR(text));
      frame::copy_trimmed(entry.label.data(), entry.label.size(), engine::F4STR(label));
    } else {
      frame::log_error("Error locating specification data for %s, field==%d (#2).", code.c_str(),
                       static_cast<int>(position));
    }
    engine::D4SKIP(modellab, 1);
    if (engine::D4EOF(modellab) != 0) break;
  }
  return true;
}

// Result entry: the label, ":" unless it already ends in one, a tab, the text; cut to the
// entry's size, then the trailing blanks of the whole removed. Written in place (the entry is
// zero-filled, so the blanks cut off leave zero bytes, as a copy of the trimmed text would).
void write_result(char* result, const WorkingEntry& entry) {
  const std::size_t room = kEntrySize - 1;
  std::size_t n = 0;
  auto put = [&](std::string_view piece) {
    const std::size_t length = std::min(piece.size(), room - n);
    std::memcpy(result + n, piece.data(), length);
    n += length;
  };
  const std::string_view label = entry.label.data();
  put(label);
  if (label.empty() || label.back() != ':') put(":");
  put("\t");
  put(entry.text.data());
  const std::size_t written = n;
  while (n > 0 && result[n - 1] == ' ') --n;
  // Past what was written the entry is still zero-filled: only the blanks cut off are cleared.
  std::memset(result + n, 0, written - n);
}

// Specification types are one character or none, so a category type is matched by its slot:
// 0 for the empty type, else one more than its character with a to z upper-cased. A longer
// category type has no slot: no specification's type can equal it.
constexpr std::size_t kTypeSlots = 257;
constexpr int kNoSlot = -1;

int slot_of_character(char c) {
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return 1 + static_cast<unsigned char>(c);
}

// The slot of ENTRY's type (the type buffer holds at most one character and its terminator).
int type_slot(const WorkingEntry& entry) {
  return entry.type[0] == '\0' ? 0 : slot_of_character(entry.type[0]);
}

// The slot of CATEGORY's type (zero-terminated in its five bytes), or kNoSlot.
int type_slot(const CATEGORIES& category) {
  if (category.szType[0] == '\0') return 0;
  if (category.szType[1] != '\0') return kNoSlot;
  return slot_of_character(category.szType[0]);
}

// Puts the FOUND entries into RESULT in category order, at most ROOM of them; an entry whose
// type is in no category is left out. A table that lists a type twice gets its entries under
// the first listing only, so that none is listed twice; the slots met so far tell the first
// listing of a type in one pass, however long the category list.
void order_by_category(const CATEGORIES* categories, int16_t category_count,
                       const WorkingEntry* entries, int16_t found, char** result, int16_t room) {
  std::array<bool, kTypeSlots> listed{};  // the slots whose first listing has been met
  int16_t written = 0;
  for (int c = 0; c < category_count && written < room; ++c) {
    const int slot = type_slot(categories[c]);
    if (slot == kNoSlot || listed[static_cast<std::size_t>(slot)]) continue;
    listed[static_cast<std::size_t>(slot)] = true;
    for (int16_t j = 0; j < found && written < room; ++j) {
      if (type_slot(entries[j]) == slot) write_result(result[written++], entries[j]);
    }
  }
}

}  // namespace

int16_t specification_count() {
  return found_count;
}

}  // namespace velk::catalogue

using namespace velk;

extern "C" int16_t INVALID_FLD(const char* code) {
  const std::string_view kept = frame::without_trailing_blanks(frame::c_text(code));
  if (kept.empty()) return 1;
  // DDD, EEE, FFF or PPP in any letter case: three of one of those letters.
  if (kept.size() != 3) return 0;
  const auto upper = [](char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  };
  const char first = upper(kept[0]);
  const bool marker = first == 'D' || first == 'E' || first == 'F' || first == 'P';
  return marker && upper(kept[1]) == first && upper(kept[2]) == first ? 1 : 0;
}

extern "C" char** GET_SPECIFICATION_DATA(int16_t model_line, int16_t style, int16_t model) {
  const int16_t labels = catalogue::label_count();
  char** result = frame::new_string_array(labels, catalogue::kEntrySize);
  if (result == nullptr) return nullptr;
  catalogue::WorkingEntries entries(static_cast<catalogue::WorkingEntry*>(
      frame::zero_block(labels > 0 ? labels : 1, sizeof(catalogue::WorkingEntry))));
  int16_t category_count = 0;
  const frame::CategoryList categories(
      entries == nullptr ? nullptr : frame::read_categories("SPEC_CAT.DBF", &category_count));
  if (categories == nullptr) {
    frame::free_string_array(&result, labels);
    return nullptr;
  }

  // From here on every failure leaves the array with every entry empty and no specifications.
  catalogue::found_count = 0;
  if (!catalogue::model_in_table(model_line, style, model)) return result;
  std::array<char, 32> key{};
  catalogue::write_model_key(model_line, style, model, key.data());
  engine::OpenTable* table = frame::open_table("MODEL.DBF", "MODEL");
  if (table == nullptr) {
    frame::close_all_tables();
    return result;
  }
  if (!frame::seek_key(table, key.data())) {
    // The record the failed seek left current is another model's: nothing is read from it.
    frame::log_error(
        "Error locating specification data for mll==%d, sty==%d, mod==%d in model.dbf (#1).",
        static_cast<int>(model_line), static_cast<int>(style), static_cast<int>(model));
    frame::close_all_tables();
    return result;
  }
  int16_t found = 0;
  const bool resolved = catalogue::resolve_codes(table, entries.get(), labels, found);
  if (resolved) {
    catalogue::found_count = found;
    catalogue::order_by_category(categories.get(), category_count, entries.get(), found, result,
                                 labels);
  }
  frame::close_all_tables();
  return result;
}

extern "C" int16_t KILL_SPECIFICATION_DATA(char*** array) {
  if (array == nullptr) return 0;
  frame::free_string_array(array, catalogue::label_count());
  return 0;
}

extern "C" char** GET_SPECIFICATION_LABELS(void) {
  const int16_t count = catalogue::found_count;
  char** labels = frame::new_string_array(count, catalogue::kLabelSize);
  if (labels == nullptr) return nullptr;
  engine::OpenTable* modellab = frame::open_table("MODELLAB.DBF", "MODELLAB");
  if (modellab != nullptr) {
    engine::OpenField* label = engine::D4FIELD(modellab, "LABEL");
    engine::D4TOP(modellab);
    for (int16_t j = 0; j < count; ++j) {
      frame::copy_trimmed(labels[j], catalogue::kLabelSize, engine::F4STR(label));
      engine::D4SKIP(modellab, 1);
      if (engine::D4EOF(modellab) != 0) break;
    }
  }
  frame::close_all_tables();
  return labels;
}

extern "C" int16_t IGETSPECS(int16_t model_line, int16_t model, char* labels, char* values) {
  // Every path leaves each buffer the host gave as the empty text; the two columns go together.
  if (labels != nullptr) labels[0] = '\0';
  if (values != nullptr) values[0] = '\0';
  if (labels == nullptr || values == nullptr) return 0;
  char** data = GET_SPECIFICATION_DATA(model_line, 0, model);
  frame::HostText label_text(labels);
  frame::HostText value_text(values);
  int16_t listed = 0;
  const int16_t count = data == nullptr ? 0 : catalogue::found_count;
  for (int16_t i = 0; i < count; ++i) {
    const std::string_view entry = data[i];
    const std::size_t tab = entry.find('\t');
    if (tab == std::string_view::npos || tab + 1 == entry.size()) continue;
    label_text.append(entry.substr(0, tab));
    label_text.append('|');
    value_text.append(entry.substr(tab + 1));
    value_text.append('|');
    ++listed;
  }
  KILL_SPECIFICATION_DATA(&data);
  return listed;
}
