// The colour table of a model line: one COLORS_TABLE per colour of the model line in
// COLORM.DBF (tag COLORM, key model line code + colour code, so the colours of one model line
// follow each other in colour order), with the display names from COLOR.DBF (tag COLOR).
//
// A COLORM.DBF record holds MLL_CODE, CLR_CODE and 210 numeric fields, R00..R69, G00..G69 and
// B00..B69: entry e of the colour is (Ree, Gee, Bee).
#include "colours/colour_table.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "catalogue/model_tables.h"
#include "engine/operations.h"
#include "frame/error_log.h"
#include "frame/fixed_text.h"
#include "frame/host_text.h"
#include "frame/memory.h"
#include "frame/table_access.h"

namespace velk::colours {

using frame::fixed_text;
namespace {

ColourState state;

// The names of the 210 value fields of COLORM.DBF, "R00" to "B69", by colour and entry (the
// order in which they lie in its records).
constexpr auto kValueFieldNames = [] {
  constexpr std::array<char, 3> kColours = {'R', 'G', 'B'};
  std::array<std::array<std::array<char, 4>, kColourEntries>, kColours.size()> names{};
  for (std::size_t c = 0; c != kColours.size(); ++c) {
    for (int e = 0; e < kColourEntries; ++e) {
      names[c][e] = {kColours[c], static_cast<char>('0' + e / 10), static_cast<char>('0' + e % 10),
                     '\0'};
    }
  }
  return names;
}();

// The 210 value fields of COLORM.DBF, looked up once per open table: the 70 of each colour,
// read together.
class ValueFields {
 public:
  explicit ValueFields(engine::OpenTable* colorm)
      : fields_(looked_up(colorm)),
        by_colour_{engine::IntegerFields(fields_[0]), engine::IntegerFields(fields_[1]),
                   engine::IntegerFields(fields_[2])} {}
  ValueFields(const ValueFields&) = delete;  // by_colour_ holds views of fields_
  ValueFields& operator=(const ValueFields&) = delete;

  void read(COLORS_TABLE& colour) const {
    std::array<int16_t, 3 * kColourEntries> values;  // as iColorValues: by entry, then colour
    static_assert(sizeof values == sizeof colour.iColorValues);
    for (std::size_t c = 0; c < 3; ++c) by_colour_[c].read(std::span(values).subspan(c), 3);
    std::memcpy(colour.iColorValues, values.data(), sizeof values);
  }

 private:
  using Fields = std::array<std::array<engine::OpenField*, kColourEntries>, 3>;  // colour, entry

  // Entry by entry, red, green and blue, so that a table lacking some of them reports them in
  // that order.
  static Fields looked_up(engine::OpenTable* colorm) {
    Fields fields{};
    for (int e = 0; e < kColourEntries; ++e) {
      for (std::size_t c = 0; c < 3; ++c)
        fields[c][e] = engine::D4FIELD(colorm, kValueFieldNames[c][e].data());
    }
    return fields;
  }

  Fields fields_;
  std::array<engine::IntegerFields, 3> by_colour_;  // the fields of each colour
};

// The model line code of a model line as the model line table holds it (blank-padded): the
// key of COLORM.DBF.
struct ModelLineCode {
  std::array<char, sizeof MODEL_LINE_RECORD::szModelLineCode + 1> key{};  // zero-terminated
  std::size_t size = 0;

  explicit ModelLineCode(const MODEL_LINE_RECORD& record)
      : size(fixed_text(record.szModelLineCode).size()) {
    std::memcpy(key.data(), record.szModelLineCode, size);
  }
  std::string_view text() const { return {key.data(), size}; }
};

// The counting pass: the number of COLORM.DBF records of the model line, or -1 when the code
// is not found (message #2) or the table cannot be read.
int count_colours(const ModelLineCode& code) {
  engine::OpenTable* colorm = frame::open_table("COLORM.DBF", "COLORM");
  if (colorm == nullptr) return -1;
  engine::OpenField* mll_code = engine::D4FIELD(colorm, "MLL_CODE");
  if (!frame::seek_key(colorm, code.key.data())) {
    frame::log_error("Error locating model line %s in colorm.dbf for colors module (#2).",
                     code.key.data());
    return -1;
  }
  int count = 0;
  while (count < INT16_MAX && engine::D4EOF(colorm) == 0 &&
         frame::field_matches(mll_code, code.text())) {
    ++count;
    engine::D4SKIP(colorm, 1);
  }
  return count;
}

// The filling pass over COUNT colours: false when the table must be given up (#3, #4, or a
// table that cannot be opened).
bool fill_colours(const ModelLineCode& code, COLORS_TABLE* table, char** names, int count) {
  engine::OpenTable* colorm = frame::open_table("COLORM.DBF", "COLORM");
  if (colorm == nullptr) return false;
  engine::OpenTable* color = frame::open_table("COLOR.DBF", "COLOR");
  if (color == nullptr) return false;
  engine::OpenField* mll_code = engine::D4FIELD(colorm, "MLL_CODE");
  engine::OpenField* clr_code = engine::D4FIELD(colorm, "CLR_CODE");
  engine::OpenField* clr_name = engine::D4FIELD(color, "CLR_NAME");
  const ValueFields values(colorm);

  if (!frame::seek_key(colorm, code.key.data())) {
    frame::log_error("Error locating model line %s in colorm.dbf for colors module (#3).",
                     code.key.data());
    return false;
  }
  for (int j = 0;
       j < count && engine::D4EOF(colorm) == 0 && frame::field_matches(mll_code, code.text());
       ++j) {
    values.read(table[j]);
    // The seek key is CLR_CODE as stored; F4STR's text stays valid until the next F4STR, so
    // the seek and the message take it as it is.
    const char* colour_code = engine::F4STR(clr_code);
    if (!frame::seek_key(color, colour_code)) {
      frame::log_error("Error locating color code %s in color.dbf for colors module (#4).",
                       colour_code);
      return false;
    }
    frame::copy_trimmed(names[j], kColourNameSize, engine::F4STR(clr_name));
    engine::D4SKIP(colorm, 1);
  }
  return true;
}

void clear_colour_values(int16_t* red, int16_t* green, int16_t* blue) {
  std::fill_n(red, kColourEntries, int16_t{0});
  std::fill_n(green, kColourEntries, int16_t{0});
  std::fill_n(blue, kColourEntries, int16_t{0});
}

}  // namespace

const ColourState& colour_state() {
  return state;
}

void reset_colour_state() {
  state.table = KILL_COLORS_TABLE(state.table);
  frame::free_string_array(&state.names, state.count);
  state.count = 0;
  state.model_line = -1;
}

}  // namespace velk::colours

using namespace velk;
using colours::kColourEntries;

extern "C" COLORS_TABLE* GET_COLORS_TABLE(int16_t model_line, char*** names, int16_t* count) {
  if (names == nullptr || count == nullptr) return nullptr;
  *count = 0;
  *names = nullptr;
  const MODEL_LINE_RECORD* record = catalogue::model_line(model_line);
  if (record == nullptr) return nullptr;  // outside the model line table: nothing is read
  const colours::ModelLineCode code(*record);
  if (code.size == 0) return nullptr;

  const int found = colours::count_colours(code);
  frame::close_all_tables();
  if (found <= 0) return nullptr;

  auto* table = static_cast<COLORS_TABLE*>(frame::zero_block(found, sizeof(COLORS_TABLE)));
  char** list =
      table == nullptr ? nullptr : frame::new_string_array(found, colours::kColourNameSize);
  if (list == nullptr) {
    // No memory: no table, and no count that would promise one.
    frame::release_block(table);
    return nullptr;
  }
  *names = list;
  *count = static_cast<int16_t>(found);

  const bool filled = colours::fill_colours(code, table, list, found);
  frame::close_all_tables();
  if (!filled) {
    // The whole table is given up, including the colours already filled.
    frame::release_block(table);
    frame::free_string_array(names, found);
    *count = 0;
    return nullptr;
  }
  return table;
}

extern "C" COLORS_TABLE* KILL_COLORS_TABLE(COLORS_TABLE* table) {
  if (table != nullptr) frame::release_block(table);
  return nullptr;
}

extern "C" char* GET_COLOR_DESC_BUFFER(const char* code) {
  if (code == nullptr) return nullptr;
  auto* buffer = static_cast<char*>(frame::zero_block(colours::kColourNameSize, 1));
  if (buffer == nullptr) return nullptr;
  engine::OpenTable* color = frame::open_table("COLOR.DBF", "COLOR");
  engine::OpenField* clr_name = engine::D4FIELD(color, "CLR_NAME");
  if (color != nullptr && frame::seek_key(color, code)) {
    frame::copy_trimmed(buffer, colours::kColourNameSize, engine::F4STR(clr_name));
    frame::close_all_tables();
    return buffer;
  }
  if (color != nullptr) frame::log_error("Error locating color code %s in color.dbf (#1).", code);
  frame::release_block(buffer);
  frame::close_all_tables();
  return nullptr;
}

extern "C" char* KILL_COLOR_DESC_BUFFER(char* buffer) {
  if (buffer != nullptr) frame::release_block(buffer);
  return nullptr;
}

extern "C" int16_t IINITCOLORTABLE(int16_t model_line) {
  // Outside the model line table: nothing is read and the current state stays.
  if (catalogue::model_line(model_line) == nullptr) return 0;
  colours::ColourState& current = colours::state;
  current.table = KILL_COLORS_TABLE(current.table);
  frame::free_string_array(&current.names, current.count);
  current.count = 0;
  current.table = GET_COLORS_TABLE(model_line, &current.names, &current.count);
  current.model_line = model_line;
  return current.count;
}

extern "C" void VGETCOLORINFO(int16_t model_line, int16_t index, char* name, int16_t* red,
                              int16_t* green, int16_t* blue) {
  if (name == nullptr || red == nullptr || green == nullptr || blue == nullptr) return;
  const colours::ColourState& current = colours::colour_state();
  if (catalogue::model_line(model_line) != nullptr &&
      (current.table == nullptr || current.names == nullptr || current.model_line != model_line)) {
    IINITCOLORTABLE(model_line);
  }
  const bool present = catalogue::model_line(model_line) != nullptr && current.table != nullptr &&
                       current.names != nullptr && current.model_line == model_line && index >= 0 &&
                       index < current.count;
  if (!present) {
    name[0] = '\0';
    colours::clear_colour_values(red, green, blue);
    return;
  }
  const char* stored = current.names[index];
  const std::size_t length = strnlen(stored, colours::kColourNameSize - 1);
  std::memcpy(name, stored, length);
  name[length] = '\0';
  const COLORS_TABLE& colour = current.table[index];
  for (int e = 0; e < kColourEntries; ++e) {
    red[e] = colour.iColorValues[e][0];
    green[e] = colour.iColorValues[e][1];
    blue[e] = colour.iColorValues[e][2];
  }
}
