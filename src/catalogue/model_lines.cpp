// The model line table: one MODEL_LINE_RECORD per model line of the enabled makes, built at
// load from MODELLIN.DBF, and the texts of the host's model line list.
//
// Model line numbers come from the make walk: for each enabled make in make-list order, the
// MODELLIN.DBF records of that make in MLL_MAKE tag order. Every routine here walks exactly
// so, so entry i of each result belongs to model line i.
#include <cstddef>
#include <string_view>

#include "catalogue/model_tables.h"
#include "frame/database.h"
#include "frame/decisions.h"
#include "frame/host_text.h"
#include "frame/memory.h"
#include "frame/price_text.h"
#include "frame/table_access.h"
#include "velk600.h"

namespace velk::catalogue {

namespace {

// Buffer sizes of the three text arrays.
constexpr std::size_t kNameSize = 32;     // make display name, blank, model line name
constexpr std::size_t kPriceSize = 26;    // low price text, " -", high price text
constexpr std::size_t kPictureSize = 16;  // CARCLIP
// A host record: the name, a tab, the price range (two price texts and " -"), five blanks, a
// tab, the picture and "|".
static_assert(kNameSize - 1 + 1 + (2 * frame::kPriceTextMax + 2) + 5 + 1 + kPictureSize - 1 + 1 ==
              VELK_MODEL_LINE_RECORD_MAX);

int16_t line_count = 0;                   // model lines of enabled makes, by the last count
MODEL_LINE_RECORD* line_table = nullptr;  // the model line table (null: none)
int16_t line_table_size = 0;              // records in line_table (the count it was built with)

// The fields a routine reads, looked up once when MODELLIN.DBF is open (a name that is not
// in the table gives a null field, read as blank).
struct LineFields {
  engine::OpenField* code = nullptr;
  engine::OpenField* name = nullptr;
  engine::OpenField* style_flag = nullptr;
  engine::OpenField* dest_charge = nullptr;
  engine::OpenField* low_price = nullptr;
  engine::OpenField* high_price = nullptr;
  engine::OpenField* picture = nullptr;
};

// Which of those fields a routine needs; only those are looked up.
enum FieldSet { kCountFields, kTableFields, kNameFields, kPriceFields, kPictureFields };

LineFields look_up_fields(engine::OpenTable* table, FieldSet set) {
  LineFields fields;
  switch (set) {
    case kCountFields:
      break;
    case kTableFields:
      fields.code = engine::D4FIELD(table, "MODLINECOD");
      fields.style_flag = engine::D4FIELD(table, "STYLEFLAG");
      fields.dest_charge = engine::D4FIELD(table, "DESTCHRG");
      break;
    case kNameFields:
      fields.name = engine::D4FIELD(table, "MODLINENAM");
      break;
    case kPriceFields:
      fields.low_price = engine::D4FIELD(table, "LOBASEPRIC");
      fields.high_price = engine::D4FIELD(table, "HIBASEPRIC");
      break;
    case kPictureFields:
      fields.picture = engine::D4FIELD(table, "CARCLIP");
      break;
  }
  return fields;
}

// The make walk over MODELLIN.DBF. VISIT(make_index, fields) processes the current record
// and returns false once its list is full. Closes all tables at the end.
template <typename Visit>
void walk_model_lines(FieldSet set, Visit visit) {
  engine::OpenTable* table = frame::open_table("MODELLIN.DBF", "MLL_MAKE");
  if (table != nullptr) {
    engine::OpenField* make_field = engine::D4FIELD(table, "MAKE");
    const LineFields fields = look_up_fields(table, set);
    bool more = true;
    for (int make = 0; make < frame::kMakeCount && more; ++make) {
      const char* key = frame::database().makes[make];
      if (key == nullptr || !frame::seek_key(table, key)) continue;
      const std::string_view key_text = key;  // measured once, compared on every record
      frame::walk_while(
          table, [&] { return frame::field_matches(make_field, key_text); },
          [&] { return more = visit(make, fields); });
    }
  }
  frame::close_all_tables();
}

// A string array of one text per model line (sized by the stored count), filled by the make
// walk with FILL(text, size, make_index, fields). Null when any allocation fails.
template <typename Fill>
char** model_line_texts(FieldSet set, std::size_t text_size, Fill fill) {
  const int16_t count = line_count;
  char** texts = frame::new_string_array(count, text_size);
  if (texts == nullptr) return nullptr;
  int16_t d = 0;
  walk_model_lines(set, [&](int make, const LineFields& fields) {
    if (d >= count) return false;
    fill(texts[d++], text_size, make, fields);
    return d < count;
  });
  return texts;
}

}  // namespace

int16_t model_line_count() {
  return line_count;
}
MODEL_LINE_RECORD* model_line_table() {
  return line_table;
}

const MODEL_LINE_RECORD* model_line(int16_t line) {
  if (line_table == nullptr || line < 0 || line >= line_table_size) return nullptr;
  return &line_table[line];
}

int16_t model_line_table_size() {
  return line_table == nullptr ? 0 : line_table_size;
}

}  // namespace velk::catalogue

namespace catalogue = velk::catalogue;
namespace engine = velk::engine;
namespace frame = velk::frame;

int16_t catalogue::count_model_lines() {
  int16_t count = 0;
  catalogue::walk_model_lines(catalogue::kCountFields, [&](int, const catalogue::LineFields&) {
    ++count;
    return count < INT16_MAX;
  });
  catalogue::line_count = count;
  return count;
}

int16_t GET_NUM_MODEL_LINE_RECORDS(void) {
  return catalogue::count_model_lines();
}

MODEL_LINE_RECORD* catalogue::build_model_line_table() {
  release_model_line_table();
  const int16_t count = catalogue::line_count < 0 ? 0 : catalogue::line_count;
  auto* table = static_cast<MODEL_LINE_RECORD*>(
      frame::zero_block(static_cast<std::size_t>(count), sizeof(MODEL_LINE_RECORD)));
  if (table == nullptr) return nullptr;
  int16_t d = 0;
  catalogue::walk_model_lines(catalogue::kTableFields, [&](int, const catalogue::LineFields& f) {
    if (d >= count) return false;
    MODEL_LINE_RECORD& record = table[d++];
    // The code as stored, blank-padded; a wider field is cut to the record's 3 characters.
    frame::copy_cut(record.szModelLineCode, engine::F4STR(f.code));
    record.iStyleFlag = static_cast<int16_t>(engine::F4TRUE(f.style_flag));
    engine::F4DOUBLE2(f.dest_charge, &record.dDestCharge);
    return d < count;
  });
  catalogue::line_table = table;
  catalogue::line_table_size = count;
  return table;
}

MODEL_LINE_RECORD* BUILD_MODEL_LINE_TABLE(void) {
  return catalogue::build_model_line_table();
}

void catalogue::release_model_line_table() {
  frame::release_block(catalogue::line_table);
  catalogue::line_table = nullptr;
  catalogue::line_table_size = 0;
}

void KILL_MODEL_LINE_TABLE(void) {
  catalogue::release_model_line_table();
}

char** GET_MODEL_LINE_STRS(void) {
  return catalogue::model_line_texts(
      catalogue::kNameFields, catalogue::kNameSize,
      [](char* text, std::size_t size, int make, const catalogue::LineFields& f) {
        frame::JoinedText name(text, size);
        name.append(frame::make_display_name(make));
        name.append(" ");
        name.append(engine::F4STR(f.name));
        name.remove_trailing_blanks();
      });
}

char** GET_MODEL_LINE_PRICE_STRS(void) {
  return catalogue::model_line_texts(
      catalogue::kPriceFields, catalogue::kPriceSize,
      [](char* text, std::size_t size, int, const catalogue::LineFields& f) {
        char low[9];
        char high[9];
        frame::write_comma_string(frame::parse_whole_number(engine::F4STR(f.low_price)), low);
        frame::write_comma_string(frame::parse_whole_number(engine::F4STR(f.high_price)), high);
        frame::JoinedText range(text, size);
        range.append(low);
        range.append(" -");
        range.append(high);
      });
}

char** GET_MODEL_LINE_CLIP_STRS(int16_t /*unused*/) {
  return catalogue::model_line_texts(
      catalogue::kPictureFields, catalogue::kPictureSize,
      [](char* text, std::size_t size, int, const catalogue::LineFields& f) {
        frame::copy_trimmed(text, size, engine::F4STR(f.picture));
      });
}

double GET_DESTINATION_CHARGE(int16_t model_line) {
  const MODEL_LINE_RECORD* record = catalogue::model_line(model_line);
  return record == nullptr ? 0.0 : record->dDestCharge;
}

int16_t IGETMODELLINES(char* buffer) {
  const int16_t count = catalogue::count_model_lines();
  char** names = GET_MODEL_LINE_STRS();
  char** prices = GET_MODEL_LINE_PRICE_STRS();
  char** pictures = GET_MODEL_LINE_CLIP_STRS(0);
  frame::HostText text(buffer);
  int16_t listed = 0;
  if (names != nullptr && prices != nullptr && pictures != nullptr && buffer != nullptr) {
    for (int16_t i = 0; i < count; ++i) {
      text.append(names[i]);
      text.append('\t');
      text.append(prices[i]);
      text.append("     \t");
      text.append(pictures[i]);
      text.append('|');
    }
    listed = count;
  }
  frame::free_string_array(&names, count);
  frame::free_string_array(&prices, count);
  frame::free_string_array(&pictures, count);
  return listed;
}

void VGETDESTCHARGE(int16_t model_line, double* charge) {
  if (charge != nullptr) *charge = GET_DESTINATION_CHARGE(model_line);
}
