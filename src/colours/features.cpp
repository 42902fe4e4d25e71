// The feature list of a model: its links in FEATLINK.DBF (tag FEATLINK, key model code +
// feature code), each feature's text and category type in FEATTEXT.DBF (tag FEATTEXT, key
// feature code), grouped by the categories of FEAT_CAT.DBF in record order.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/model_tables.h"
#include "colours/categories.h"
#include "colours/fixed_text.h"
#include "colours/messages.h"
#include "engine/operations.h"
#include "frame/memory.h"
#include "frame/table_access.h"

namespace velk::colours {
namespace {

// One link of the model with what FEATTEXT.DBF says of its feature.
struct Link {
  std::string code;            // FEATLINK.DBF CODE as stored
  std::array<char, 4> type{};  // FEATTEXT.DBF TYPE, at most 3 characters, trailing blanks removed
  std::string text;            // FEATTEXT.DBF TEXT as stored
};

// The links of MODEL_CODE in FEATLINK order with their features, or false when the list is to
// be given up: a table that cannot be opened, the model code not found (logged), or a linked
// code missing from FEATTEXT.DBF (not logged). The links are read once and grouped in memory:
// the tables cannot change during the call, so walking FEATLINK again for every category
// would find the same links and features.
bool read_links(const char* model_code, std::vector<Link>& links) {
  engine::OpenTable* featlink = frame::open_table("FEATLINK.DBF", "FEATLINK");
  if (featlink == nullptr) return false;
  engine::OpenField* mod_code = engine::D4FIELD(featlink, "MOD_CODE");
  engine::OpenField* code = engine::D4FIELD(featlink, "CODE");
  if (!frame::seek_key(featlink, model_code)) {
    log_message("Error locating mod code %s featlink.dbf (#1).", model_code);
    return false;
  }
  engine::OpenTable* feattext = frame::open_table("FEATTEXT.DBF", "FEATTEXT");
  if (feattext == nullptr) return false;
  engine::OpenField* text = engine::D4FIELD(feattext, "TEXT");
  engine::OpenField* type = engine::D4FIELD(feattext, "TYPE");

  // The list has room for one entry more than there are links, and its count is 16-bit.
  constexpr std::size_t kMostLinks = INT16_MAX - 1;
  int moved = engine::kFound;
  while (moved == engine::kFound && links.size() < kMostLinks &&
         frame::field_matches(mod_code, model_code)) {
    Link link;
    link.code = c_text(engine::F4STR(code));
    if (!frame::seek_key(feattext, link.code.c_str())) return false;
    copy_trimmed(link.type, c_text(engine::F4STR(type)));
    link.text = c_text(engine::F4STR(text));
    links.push_back(std::move(link));
    moved = engine::D4SKIP(featlink, 1);
  }
  return true;
}

void fill_entry(FEATURE_ENTRY& entry, const Link& link, const CATEGORIES& category) {
  copy_trimmed(entry.szCode, link.code);
  copy_trimmed(entry.szText, link.text);
  copy_trimmed(entry.szCatType, category.szType);
  copy_trimmed(entry.szCatText, category.szText);
}

// The lines IGETFEATURES writes, one "|"-terminated cell per line in each column.
struct Columns {
  std::string labels;
  std::string texts;
  int16_t lines = 0;
  std::string previous_type;   // category type of the last heading
  std::string previous_label;  // the last label shown, kept whole at any length

  void add_heading(const FEATURE_ENTRY& entry) {
    previous_type = entry.szCatType;
    labels += entry.szCatText;
    labels += '|';
    texts += " |";
    previous_label.clear();
    ++lines;
  }

  // A text "Label - rest" shows "Label:" beside " rest"; the same label again in a row shows a
  // single blank. A text without a hyphen followed by a blank shows "." beside the whole text.
  void add_feature(std::string_view text) {
    const std::size_t hyphen = text.find('-');
    std::string_view rest = text;
    if (hyphen != std::string_view::npos && hyphen + 1 < text.size() && text[hyphen + 1] == ' ') {
      // The character before the hyphen becomes the colon that ends the label; a leading
      // hyphen gives the empty label (there is no character before it to replace).
      std::string label;
      if (hyphen > 0) label.append(text.substr(0, hyphen - 1)).push_back(':');
      if (label != previous_label) {
        labels += label;
        previous_label = std::move(label);
      } else {
        labels += ' ';
      }
      rest = text.substr(hyphen + 1);
    } else {
      labels += '.';
      previous_label.clear();
    }
    labels += '|';
    texts.append(rest).push_back('|');
    ++lines;
  }
};

// Copies TEXT with its terminator into a host buffer.
void write_host_text(char* buffer, const std::string& text) {
  text.copy(buffer, text.size());
  buffer[text.size()] = '\0';
}

}  // namespace
}  // namespace velk::colours

using namespace velk;

extern "C" FEATURE_ENTRY* VDBGETFEATURES(int16_t model_line, int16_t style, int16_t model,
                                         int16_t* count) {
  if (count == nullptr) return nullptr;
  *count = 0;
  const char* model_code = catalogue::model_code(model_line, style, model);
  if (model_code == nullptr) return nullptr;  // outside the model style table: nothing is read
  int16_t category_count = 0;
  const colours::CategoryList categories(GET_CATEGORIES("FEAT_CAT.DBF", &category_count));
  if (categories == nullptr) return nullptr;

  std::vector<colours::Link> links;
  const bool read = colours::read_links(model_code, links);
  frame::close_all_tables();
  if (!read || links.empty()) return nullptr;
  auto* list =
      static_cast<FEATURE_ENTRY*>(frame::zero_block(links.size() + 1, sizeof(FEATURE_ENTRY)));
  if (list == nullptr) return nullptr;

  // Every link matches at most one first listing of a type, so the filled entries never
  // outnumber the links.
  std::size_t filled = 0;
  for (int c = 0; c < category_count; ++c) {
    if (!colours::first_listing_of_type(categories.get(), c)) continue;
    const CATEGORIES& category = categories.get()[c];
    for (const colours::Link& link : links) {
      if (filled < links.size() && frame::same_ignoring_case(category.szType, link.type.data())) {
        colours::fill_entry(list[filled++], link, category);
      }
    }
  }
  *count = static_cast<int16_t>(filled);
  return list;
}

extern "C" FEATURE_ENTRY* KILL_FEATURES(FEATURE_ENTRY* list) {
  if (list != nullptr) frame::release_block(list);
  return nullptr;
}

extern "C" int16_t IGETFEATURES(int16_t model_line, int16_t model, char* labels, char* texts) {
  // Every path leaves each buffer the host gave as the empty text; the two columns go together.
  if (labels != nullptr) labels[0] = '\0';
  if (texts != nullptr) texts[0] = '\0';
  if (labels == nullptr || texts == nullptr) return 0;
  int16_t count = 0;
  FEATURE_ENTRY* list = VDBGETFEATURES(model_line, 0, model, &count);
  colours::Columns columns;
  for (int i = 0; list != nullptr && i < count; ++i) {
    const FEATURE_ENTRY& entry = list[i];
    if (columns.previous_type != entry.szCatType) columns.add_heading(entry);
    columns.add_feature(entry.szText);
  }
  KILL_FEATURES(list);
  colours::write_host_text(labels, columns.labels);
  colours::write_host_text(texts, columns.texts);
  return columns.lines;
}
