// The model style table: for every model line its styles (STYLE.DBF, tag STY_MLL) and for
// every style the codes of its models (MODEL.DBF, tag MODEL), built at load; the model key;
// the names and prices of a style's models and the host's model list.
//
// A model line whose style flag is 0 has one style record, the blank style, and a style count
// of 0; its models have three blanks in STY_CODE. A model line with the flag set has one
// record per STYLE.DBF record, or no style list at all when STYLE.DBF has none for it.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "catalogue/model_tables.h"
#include "frame/decisions.h"
#include "frame/host_text.h"
#include "frame/memory.h"
#include "frame/price_text.h"
#include "frame/table_access.h"
#include "velk600.h"

namespace velk::catalogue {

namespace {

// Buffer sizes of the string arrays and the model key.
constexpr std::size_t kStyleNameSize = 31;
constexpr std::size_t kModelNameSize = 51;
constexpr std::size_t kModelPriceSize = 26;
constexpr std::size_t kModelKeySize = 11;
// A host record: the name, a tab, the price text and "|".
static_assert(kModelNameSize - 1 + 1 + frame::kPriceTextMax + 1 == VELK_MODEL_RECORD_MAX);
constexpr const char* kBlankStyle = "   ";  // style text of a model line without styles

int16_t* style_counts = nullptr;       // STYLE.DBF records per model line (0 without styles)
STYLE_RECORD** style_lists = nullptr;  // style records per model line (null: no style list)
int16_t style_table_lines = 0;         // model lines the table was built for

// Style records allocated for a style list of COUNT styles: record 0 always exists.
int16_t records_of(int16_t count) {
  return std::max<int16_t>(count, 1);
}

// The style record STYLE of model line LINE, or null outside the table.
STYLE_RECORD* style_record(int16_t line, int16_t style) {
  STYLE_RECORD* list = style_list(line);
  if (list == nullptr || style < 0 || style >= records_of(style_counts[line])) return nullptr;
  return &list[style];
}

// The style text of a style: its code, or three blanks for a model line without styles.
const char* style_text(const MODEL_LINE_RECORD& line, const STYLE_RECORD& style) {
  return line.iStyleFlag != 0 ? style.szStyleCode : kBlankStyle;
}

// Reads the styles of model line LINE from STYLE.DBF into a new style list: a counting pass,
// then a filling pass. False only when memory runs out.
bool build_styles(int16_t line, const MODEL_LINE_RECORD& record) {
  const char* code = record.szModelLineCode;
  const std::string_view code_text = code;  // measured once, compared on every record
  engine::OpenTable* table = frame::open_table("STYLE.DBF", "STY_MLL");
  if (table == nullptr || !frame::seek_key(table, code)) {
    frame::close_all_tables();
    return true;
  }
  engine::OpenField* line_field = engine::D4FIELD(table, "MLL_CODE");
  int16_t count = 0;
  frame::walk_while(
      table, [&] { return frame::field_matches(line_field, code_text); },
      [&] { return ++count < INT16_MAX; });
  frame::close_all_tables();

  style_counts[line] = count;
  auto* list = static_cast<STYLE_RECORD*>(
      frame::zero_block(static_cast<std::size_t>(records_of(count)), sizeof(STYLE_RECORD)));
  if (list == nullptr) return false;
  style_lists[line] = list;

  table = frame::open_table("STYLE.DBF", "STY_MLL");
  if (table != nullptr && frame::seek_key(table, code)) {
    line_field = engine::D4FIELD(table, "MLL_CODE");
    engine::OpenField* style_field = engine::D4FIELD(table, "STY_CODE");
    int16_t filled = 0;
    frame::walk_while(
        table, [&] { return filled < count && frame::field_matches(line_field, code_text); },
        [&] {
          frame::copy_trimmed(list[filled++].szStyleCode, sizeof list->szStyleCode,
                              engine::F4STR(style_field));
          return true;
        });
  }
  frame::close_all_tables();
  return true;
}

// Reads the model codes of one style from MODEL.DBF: a counting pass, then a filling pass.
// False only when memory runs out.
bool build_models(const MODEL_LINE_RECORD& line, STYLE_RECORD& style) {
  const char* code = line.szModelLineCode;
  const char* text = style_text(line, style);
  const std::string style_key = std::string(code) + text;
  const std::string_view code_text = code;  // measured once, compared on every record
  const std::string_view style_view = text;
  auto matches = [&](engine::OpenField* line_field, engine::OpenField* style_field) {
    return frame::field_matches(line_field, code_text) &&
           frame::field_matches(style_field, style_view);
  };

  engine::OpenTable* table = frame::open_table("MODEL.DBF", "MODEL");
  if (table == nullptr || !frame::seek_key(table, style_key.c_str())) {
    frame::close_all_tables();
    return true;
  }
  engine::OpenField* line_field = engine::D4FIELD(table, "MLL_CODE");
  engine::OpenField* style_field = engine::D4FIELD(table, "STY_CODE");
  int16_t count = 0;
  frame::walk_while(
      table, [&] { return matches(line_field, style_field); }, [&] { return ++count < INT16_MAX; });
  frame::close_all_tables();

  style.iNumModels = count;
  if (count == 0) return true;
  auto* codes =
      static_cast<char(*)[5]>(frame::zero_block(static_cast<std::size_t>(count), sizeof(char[5])));
  if (codes == nullptr) return false;
  style.pszModelCodes = codes;

  table = frame::open_table("MODEL.DBF", "MODEL");
  if (table != nullptr && frame::seek_key(table, style_key.c_str())) {
    line_field = engine::D4FIELD(table, "MLL_CODE");
    style_field = engine::D4FIELD(table, "STY_CODE");
    engine::OpenField* model_field = engine::D4FIELD(table, "MOD_CODE");
    int16_t filled = 0;
    frame::walk_while(
        table, [&] { return filled < count && matches(line_field, style_field); },
        [&] {
          frame::copy_trimmed(codes[filled++], sizeof codes[0], engine::F4STR(model_field));
          return true;
        });
  }
  frame::close_all_tables();
  return true;
}

// The model keys of one style, as BUILD_MLL_STY_MOD_KEY writes them: the style key (the
// model-line code as held, then the style text) is joined once, and each model code is put
// after it; the whole is cut to the key's size the same way.
class ModelKeys {
 public:
  ModelKeys(const MODEL_LINE_RECORD& line, const STYLE_RECORD& style) {
    for (const char* part :
         {static_cast<const char*>(line.szModelLineCode), style_text(line, style)}) {
      for (; *part != '\0' && prefix_ + 1 < kModelKeySize; ++part) key_[prefix_++] = *part;
    }
    key_[prefix_] = '\0';
  }

  // The key of the model with code CODE (valid until the next call).
  const char* key(const char* code) {
    std::size_t n = prefix_;
    for (; *code != '\0' && n + 1 < kModelKeySize; ++code) key_[n++] = *code;
    key_[n] = '\0';
    return key_;
  }

 private:
  char key_[kModelKeySize];  // the style key, then the last model code asked for
  std::size_t prefix_ = 0;   // characters of the style key
};

// The names or price texts of the models of (LINE, STYLE): one seek by model key per model
// in MODEL.DBF, FILL(text, size, field) writing the value into the zero-filled text. Null (count 0)
// when the numbers are outside the table, the style has no models, memory runs out or a model key
// is not found.
template <typename Fill>
char** model_texts(int16_t line, int16_t style, int16_t* count, const char* field_name,
                   std::size_t text_size, Fill fill) {
  int16_t ignored = 0;
  int16_t& n = count != nullptr ? *count : ignored;
  n = 0;
  const STYLE_RECORD* record = style_record(line, style);
  if (record == nullptr || record->iNumModels <= 0) return nullptr;
  const int16_t models = record->iNumModels;
  char** texts = frame::new_string_array(models, text_size);
  if (texts == nullptr) return nullptr;

  // The keys BUILD_MLL_STY_MOD_KEY would write, the style key joined once. A style record was
  // found, so its model line exists; a style whose codes could not be allocated (a load that
  // ran out of memory) has the empty key, as there.
  ModelKeys keys(*model_line(line), *record);
  const char(*codes)[5] = record->pszModelCodes;
  engine::OpenTable* table = frame::open_table("MODEL.DBF", "MODEL");
  engine::OpenField* field = table == nullptr ? nullptr : engine::D4FIELD(table, field_name);
  for (int16_t k = 0; k < models; ++k) {
    const char* key = codes == nullptr ? "" : keys.key(codes[k]);
    if (table == nullptr || !frame::seek_key(table, key)) {
      frame::close_all_tables();
      return frame::free_string_array(&texts, models);
    }
    fill(texts[k], text_size, field);
  }
  frame::close_all_tables();
  n = models;
  return texts;
}

// GET_MODEL_STRS.
char** model_names(int16_t line, int16_t style, int16_t* count) {
  return model_texts(line, style, count, "MODEL_NAME", kModelNameSize,
                     [](char* text, std::size_t size, engine::OpenField* field) {
                       return frame::copy_trimmed_to_zeroed(text, size, engine::F4STR(field));
                     });
}

// GET_MODEL_PRICE_STRS, likewise.
char** model_prices(int16_t line, int16_t style, int16_t* count) {
  return model_texts(line, style, count, "MSRP", kModelPriceSize,
                     [](char* text, std::size_t, engine::OpenField* field) {
                       return frame::write_comma_string(
                           frame::parse_whole_number(engine::F4STR(field)), text);
                     });
}

}  // namespace

int16_t style_count(int16_t line) {
  if (style_counts == nullptr || line < 0 || line >= style_table_lines ||
      model_line(line) == nullptr) {
    return 0;
  }
  return style_counts[line];
}

STYLE_RECORD* style_list(int16_t line) {
  if (style_lists == nullptr || style_counts == nullptr || line < 0 || line >= style_table_lines ||
      model_line(line) == nullptr) {
    return nullptr;
  }
  return style_lists[line];
}

const char* model_code(int16_t line, int16_t style, int16_t model) {
  const STYLE_RECORD* record = style_record(line, style);
  if (record == nullptr || record->pszModelCodes == nullptr || model < 0 ||
      model >= record->iNumModels) {
    return nullptr;
  }
  return record->pszModelCodes[model];
}

bool model_in_table(int16_t line, int16_t style, int16_t model) {
  return model_code(line, style, model) != nullptr;
}

}  // namespace velk::catalogue

namespace catalogue = velk::catalogue;
namespace engine = velk::engine;
namespace frame = velk::frame;

STYLE_RECORD** catalogue::build_model_style_table() {
  release_model_style_table();
  const int16_t lines = catalogue::model_line_table_size();
  auto* counts =
      static_cast<int16_t*>(frame::zero_block(static_cast<std::size_t>(lines), sizeof(int16_t)));
  auto* lists = static_cast<STYLE_RECORD**>(
      frame::zero_block(static_cast<std::size_t>(lines), sizeof(STYLE_RECORD*)));
  if (counts == nullptr || lists == nullptr) {
    frame::release_block(counts);
    frame::release_block(lists);
    return nullptr;
  }
  catalogue::style_counts = counts;
  catalogue::style_lists = lists;
  catalogue::style_table_lines = lines;

  // Styles. What is allocated before a failure stays attached and is freed by the KILL.
  for (int16_t i = 0; i < lines; ++i) {
    const MODEL_LINE_RECORD& line = *catalogue::model_line(i);
    if (line.iStyleFlag == 0) {
      lists[i] = static_cast<STYLE_RECORD*>(frame::zero_block(1, sizeof(STYLE_RECORD)));
      if (lists[i] == nullptr) return nullptr;
    } else if (!catalogue::build_styles(i, line)) {
      return nullptr;
    }
  }
  // Models, for every style of every model line that has a style list (style 0 always).
  for (int16_t i = 0; i < lines; ++i) {
    if (lists[i] == nullptr) continue;
    const MODEL_LINE_RECORD& line = *catalogue::model_line(i);
    for (int16_t j = 0; j < catalogue::records_of(counts[i]); ++j) {
      if (!catalogue::build_models(line, lists[i][j])) return nullptr;
    }
  }
  return lists;
}

STYLE_RECORD** BUILD_MODEL_STYLE_TABLE(void) {
  return catalogue::build_model_style_table();
}

void catalogue::release_model_style_table() {
  if (catalogue::style_lists != nullptr) {
    for (int16_t i = 0; i < catalogue::style_table_lines; ++i) {
      STYLE_RECORD* list = catalogue::style_lists[i];
      if (list == nullptr) continue;
      for (int16_t j = 0; j < catalogue::records_of(catalogue::style_counts[i]); ++j) {
        frame::release_block(list[j].pszModelCodes);
        list[j].pszModelCodes = nullptr;
      }
      frame::release_block(list);
      catalogue::style_lists[i] = nullptr;
    }
    frame::release_block(catalogue::style_lists);
    catalogue::style_lists = nullptr;
  }
  frame::release_block(catalogue::style_counts);
  catalogue::style_counts = nullptr;
  catalogue::style_table_lines = 0;
}

void KILL_MODEL_STYLE_TABLE(void) {
  catalogue::release_model_style_table();
}

char** GET_STYLE_STRS(int16_t model_line) {
  if (catalogue::style_counts == nullptr || model_line < 0 ||
      model_line >= catalogue::style_table_lines || catalogue::model_line(model_line) == nullptr) {
    return nullptr;
  }
  const STYLE_RECORD* list = catalogue::style_list(model_line);
  const int16_t n = list == nullptr ? 0 : catalogue::style_counts[model_line];
  char** names = frame::new_string_array(n, catalogue::kStyleNameSize);
  if (names == nullptr || n == 0) return names;

  engine::OpenTable* table = frame::open_table("STYLE.DBF", "STY_COD");
  engine::OpenField* name_field = table == nullptr ? nullptr : engine::D4FIELD(table, "STY_NAME");
  for (int16_t j = 0; j < n; ++j) {
    if (table == nullptr || !frame::seek_key(table, list[j].szStyleCode)) {
      frame::close_all_tables();
      return frame::free_string_array(&names, n);
    }
    frame::copy_trimmed(names[j], catalogue::kStyleNameSize, engine::F4STR(name_field));
  }
  frame::close_all_tables();
  return names;
}

char** GET_MODEL_STRS(int16_t model_line, int16_t style, int16_t* count) {
  return catalogue::model_names(model_line, style, count);
}

char** GET_MODEL_PRICE_STRS(int16_t model_line, int16_t style, int16_t* count) {
  return catalogue::model_prices(model_line, style, count);
}

void catalogue::write_model_key(int16_t model_line, int16_t style, int16_t model, char* key) {
  if (key == nullptr) return;
  key[0] = '\0';
  const char* code = catalogue::model_code(model_line, style, model);
  if (code == nullptr) return;
  catalogue::ModelKeys keys(*catalogue::model_line(model_line),
                            *catalogue::style_record(model_line, style));
  const char* joined = keys.key(code);
  std::memcpy(key, joined, std::strlen(joined) + 1);
}

void BUILD_MLL_STY_MOD_KEY(int16_t model_line, int16_t style, int16_t model, char* key) {
  catalogue::write_model_key(model_line, style, model, key);
}

// GET_MODEL_STRS and GET_MODEL_PRICE_STRS, joined.
int16_t IGETMODELS(int16_t model_line, char* buffer) {
  frame::HostText text(buffer);
  int16_t n = 0;
  int16_t price_count = 0;
  char** names = catalogue::model_names(model_line, 0, &n);
  char** prices = catalogue::model_prices(model_line, 0, &price_count);
  int16_t listed = 0;
  if (names != nullptr && prices != nullptr && buffer != nullptr) {
    for (int16_t k = 0; k < n; ++k) {
      text.append(names[k]);
      text.append('\t');
      text.append(prices[k]);
      text.append('|');
    }
    listed = n;
  }
  frame::free_string_array(&names, n);
  frame::free_string_array(&prices, price_count);
  return listed;
}
