// The model line profile: the labels of MODLILAB.DBF (tag MODLILAB, in tag order) and, for a
// model line, one value per label: field 5 + i of its MODELLIN.DBF record is the value of
// label i. Values 0 and 1 are the two base prices, shown as amounts ("$12,345").
#include <cstring>

#include "catalogue/model_tables.h"
#include "frame/database.h"
#include "frame/host_text.h"
#include "frame/memory.h"
#include "frame/price_text.h"
#include "frame/table_access.h"
#include "velk600.h"

namespace velk::catalogue {

namespace {

constexpr std::size_t kLabelSize = 31;   // a label of at most 30 characters
constexpr std::size_t kValueSize = 46;   // a value of at most 45 characters
constexpr int16_t kFirstValueField = 5;  // field position of profile value 0
constexpr int16_t kAmountValues = 2;     // values 0 and 1 are amounts
// A host record is a label, ":" and "|", or a value and "|".
static_assert(kLabelSize - 1 + 2 == VELK_PROFILE_LABEL_RECORD_MAX);
static_assert(kValueSize - 1 + 1 == VELK_PROFILE_VALUE_RECORD_MAX);

// A profile value that is an amount: "$" and the price text without its leading blanks.
void format_amount(char* value) {
  char price[9];
  frame::write_comma_string(frame::parse_whole_number(value), price);
  frame::remove_leading_blanks(price);
  // "$" and at most 8 characters: always within the value's size.
  value[0] = '$';
  std::memcpy(value + 1, price, std::strlen(price) + 1);
}

}  // namespace

}  // namespace velk::catalogue

namespace catalogue = velk::catalogue;
namespace engine = velk::engine;
namespace frame = velk::frame;

char** GET_PROFILE_LABELS(void) {
  const int16_t count = frame::database().profile_label_count;
  char** labels = frame::new_string_array(count, catalogue::kLabelSize);
  if (labels == nullptr) return nullptr;
  engine::OpenTable* table = frame::open_table("MODLILAB.DBF", "MODLILAB");
  if (table != nullptr) {
    engine::OpenField* label = engine::D4FIELD(table, "LABEL");
    engine::D4TOP(table);
    for (int16_t i = 0; i < count && engine::D4EOF(table) == 0; ++i) {
      frame::copy_trimmed(labels[i], catalogue::kLabelSize, engine::F4STR(label));
      engine::D4SKIP(table, 1);
    }
  }
  frame::close_all_tables();
  return labels;
}

char** GET_PROFILE_DATA(int16_t model_line) {
  const MODEL_LINE_RECORD* line = catalogue::model_line(model_line);
  if (line == nullptr) return nullptr;
  const int16_t count = frame::database().profile_label_count;
  char** values = frame::new_string_array(count, catalogue::kValueSize);
  if (values == nullptr) return nullptr;
  engine::OpenTable* table = frame::open_table("MODELLIN.DBF", "MLL_CODE");
  // A code that is not found leaves every value empty.
  if (table != nullptr && frame::seek_key(table, line->szModelLineCode)) {
    for (int16_t i = 0; i < count; ++i) {
      const auto position = static_cast<int16_t>(catalogue::kFirstValueField + i);
      if (position < catalogue::kFirstValueField) break;  // past the last field position
      frame::copy_trimmed(values[i], catalogue::kValueSize,
                          engine::F4STR(engine::D4FIELD_J(table, position)));
      if (i < catalogue::kAmountValues) catalogue::format_amount(values[i]);
    }
  }
  frame::close_all_tables();
  return values;
}

int16_t IGETPROFILESTRINGS(char* buffer) {
  const int16_t count = frame::database().profile_label_count;
  char** labels = GET_PROFILE_LABELS();
  frame::HostText text(buffer);
  if (labels == nullptr || buffer == nullptr) {
    frame::free_string_array(&labels, count);
    return 0;
  }
  for (int16_t i = 0; i < count; ++i) {
    text.append(labels[i]);
    if (!text.ends_with(':')) text.append(':');
    text.append('|');
  }
  frame::free_string_array(&labels, count);
  return count;
}

int16_t IGETPROFILEDATA(int16_t model_line, char* buffer) {
  const int16_t count = frame::database().profile_label_count;
  char** values = GET_PROFILE_DATA(model_line);
  frame::HostText text(buffer);
  if (values == nullptr || buffer == nullptr) {
    frame::free_string_array(&values, count);
    return 0;
  }
  for (int16_t i = 0; i < count; ++i) {
    text.append(values[i]);
    text.append('|');
  }
  frame::free_string_array(&values, count);
  return count;
}
