// The feature list of a model: its links in FEATLINK.DBF (tag FEATLINK, key model code +
// feature code), each feature's text and category type in FEATTEXT.DBF (tag FEATTEXT, key
// feature code), grouped by the categories of FEAT_CAT.DBF in record order.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/model_tables.h"
#include "engine/operations.h"
#include "frame/categories.h"
#include "frame/error_log.h"
#include "frame/fixed_text.h"
#include "frame/host_text.h"
#include "frame/memory.h"
#include "frame/table_access.h"

namespace velk::colours {

using frame::c_text;
using frame::fixed_text;
using frame::folded_key;
using frame::without_trailing_blanks;
namespace {

// One link of the model with what FEATTEXT.DBF says of its feature, each text already cut and
// trimmed as its list entry holds it.
struct Link {
  std::array<char, sizeof FEATURE_ENTRY::szCode> code{};  // FEATLINK.DBF CODE
  std::array<char, 4> type{};  // FEATTEXT.DBF TYPE, at most 3 characters, trailing blanks removed
  std::uint64_t type_key = 0;  // folded_key of the type
  std::size_t text_at = 0;     // where its TEXT starts in Links::texts
  std::size_t text_size = 0;   // and its length (at most 255)
  int next = -1;               // the next link listed under the same category (-1: none)
};

// The links of one model in FEATLINK order. Their texts share one buffer, so that reading a
// model's links costs two allocations, not one per link.
struct Links {
  // Room for a typical model, so that neither buffer grows on the way.
  static constexpr std::size_t kTypicalLinks = 32;
  static constexpr std::size_t kTypicalText = 64;

  std::vector<Link> links;
  std::string texts;

  Links() {
    links.reserve(kTypicalLinks);
    texts.reserve(kTypicalLinks * kTypicalText);
  }

  std::string_view text(const Link& link) const {
    return std::string_view(texts).substr(link.text_at, link.text_size);
  }
};

// Reads the current FEATLINK.DBF record's link with its FEATTEXT.DBF feature into LINKS:
// false when the linked code is missing from FEATTEXT.DBF.
bool read_link(engine::OpenField* code, engine::OpenTable* feattext, engine::OpenField* text,
               engine::OpenField* type, Links& links) {
  // Made in place; when the code is missing the whole list is given up, this link with it.
  Link& link = links.links.emplace_back();
  // The seek key is CODE as stored; F4STR's text stays valid until the next F4STR, so the
  // seek takes it as it is.
  const char* stored_code = engine::F4STR(code);
  frame::copy_trimmed(link.code.data(), link.code.size(), stored_code);
  if (!frame::seek_key(feattext, stored_code)) return false;
  frame::copy_trimmed(link.type.data(), link.type.size(), engine::F4STR(type));
  link.type_key = folded_key(std::span<const char, sizeof link.type>(link.type));
  const std::string_view kept = without_trailing_blanks(
      c_text(engine::F4STR(text)).substr(0, sizeof FEATURE_ENTRY::szText - 1));
  link.text_at = links.texts.size();
  link.text_size = kept.size();
  links.texts.append(kept);
  return true;
}

// The links of MODEL_CODE in FEATLINK order with their features, or false when the list is to
// be given up: a table that cannot be opened, the model code not found (logged), or a linked
// code missing from FEATTEXT.DBF (not logged). The links are read once and grouped in memory:
// the tables cannot change during the call, so walking FEATLINK again for every category
// would find the same links and features.
bool read_links(const char* model_code, Links& links) {
  engine::OpenTable* featlink = frame::open_table("FEATLINK.DBF", "FEATLINK");
  if (featlink == nullptr) return false;
  engine::OpenField* mod_code = engine::D4FIELD(featlink, "MOD_CODE");
  engine::OpenField* code = engine::D4FIELD(featlink, "CODE");
  if (!frame::seek_key(featlink, model_code)) {
    frame::log_error("Error locating mod code %s featlink.dbf (#1).", model_code);
    return false;
  }
  engine::OpenTable* feattext = frame::open_table("FEATTEXT.DBF", "FEATTEXT");
  if (feattext == nullptr) return false;
  engine::OpenField* text = engine::D4FIELD(feattext, "TEXT");
  engine::OpenField* type = engine::D4FIELD(feattext, "TYPE");

  const std::string_view key(model_code);  // measured once for all the links it is compared with
  // The list has room for one entry more than there are links, and its count is 16-bit.
  constexpr std::size_t kMostLinks = INT16_MAX - 1;
  int moved = engine::kFound;
  while (moved == engine::kFound && links.links.size() < kMostLinks &&
         frame::field_matches(mod_code, key)) {
    if (!read_link(code, feattext, text, type, links)) return false;
    moved = engine::D4SKIP(featlink, 1);
  }
  return true;
}

// A category's type and text as a list entry holds them, as views of the category list: cut
// to the room of their entry fields, trailing blanks removed.
struct CategoryTexts {
  std::string_view type;
  std::string_view text;

  explicit CategoryTexts(const CATEGORIES& category)
      : type(kept(fixed_text(category.szType), sizeof FEATURE_ENTRY::szCatType)),
        text(kept(fixed_text(category.szText), sizeof FEATURE_ENTRY::szCatText)) {}

 private:
  static std::string_view kept(std::string_view text, std::size_t room) {
    return without_trailing_blanks(text.substr(0, room - 1));
  }
};

// A category's type and text as its entries hold them (CategoryTexts, zero-filled after),
// made once for all of its entries.
struct EntryCategory {
  std::array<char, sizeof FEATURE_ENTRY::szCatType> type{};
  std::array<char, sizeof FEATURE_ENTRY::szCatText> text{};

  explicit EntryCategory(const CATEGORIES& category) {
    const CategoryTexts texts(category);
    texts.type.copy(type.data(), texts.type.size());
    texts.text.copy(text.data(), texts.text.size());
  }
};

// Fills a zero-filled entry. The code and the category are copied whole: they were
// zero-filled before their texts went in, so the entry gets the same bytes either way.
void fill_entry(FEATURE_ENTRY& entry, std::string_view text, const Link& link,
                const EntryCategory& category) {
  static_assert(sizeof entry.szCode == sizeof link.code);
  std::memcpy(entry.szCode, link.code.data(), sizeof entry.szCode);
  // TEXT is cut and trimmed already, and the entry's zero bytes terminate it.
  if (!text.empty()) {  // an empty view's data may be null
    std::memcpy(entry.szText, text.data(), std::min(text.size(), sizeof entry.szText - 1));
  }
  std::memcpy(entry.szCatType, category.type.data(), sizeof entry.szCatType);
  std::memcpy(entry.szCatText, category.text.data(), sizeof entry.szCatText);
}

// Calls VISIT(c, link) for each link to be listed, in list order: in category order and,
// within a category, in FEATLINK order, each link under the first category whose type equals
// its own (ignoring letter case). That is the first listing of its type, and a later listing of
// the same type lists none of its links, so every link is listed at most once. Each
// category's type is folded once, each link finds its category once and joins that category's
// chain of links (in FEATLINK order), and the chains are then visited category by category.
// More categories than kChained (the catalogue has a handful) are walked by scans_listed.
constexpr int kChained = 64;

template <typename Visit>
void scans_listed(const CATEGORIES* categories, int category_count, const Links& links,
                  Visit visit) {
  std::vector<bool> listed(links.links.size());
  for (int c = 0; c < category_count; ++c) {
    const std::uint64_t key = folded_key(categories[c].szType);
    for (std::size_t i = 0; i < links.links.size(); ++i) {
      if (listed[i] || links.links[i].type_key != key) continue;
      visit(c, links.links[i]);
      listed[i] = true;
    }
  }
}

template <typename Visit>
void for_each_listed(const CATEGORIES* categories, int category_count, Links& links, Visit visit) {
  if (category_count > kChained) return scans_listed(categories, category_count, links, visit);
  // A category's folded type and its chain of links (-1: none).
  struct Chain {
    std::uint64_t key;
    int first;
    int last;
  };
  // Only the first category_count chains are used, and they are set here: the array is not
  // zeroed first, which costs a string instruction longer than the whole walk.
  std::array<Chain, kChained> chains;  // NOLINT(cppcoreguidelines-pro-type-member-init)
  for (int c = 0; c < category_count; ++c) chains[c] = {folded_key(categories[c].szType), -1, -1};
  for (std::size_t i = 0; i < links.links.size(); ++i) {
    // The first category of the link's type, looked for in every category without a branch
    // (where it stops differs from link to link, so a loop that stops there mispredicts).
    const std::uint64_t key = links.links[i].type_key;
    int c = category_count;
    for (int k = category_count - 1; k >= 0; --k) c = chains[k].key == key ? k : c;
    if (c == category_count) continue;  // a type that no category lists
    Chain& chain = chains[c];
    const int at = static_cast<int>(i);
    if (chain.first < 0) {
      chain.first = at;
    } else {
      links.links[static_cast<std::size_t>(chain.last)].next = at;
    }
    chain.last = at;
  }
  for (int c = 0; c < category_count; ++c) {
    for (int at = chains[c].first; at >= 0; at = links.links[static_cast<std::size_t>(at)].next) {
      visit(c, links.links[static_cast<std::size_t>(at)]);
    }
  }
}

// Fills LIST with the links in list order; returns the number of entries filled, which never
// outnumber the links.
std::size_t fill_list(FEATURE_ENTRY* list, const CATEGORIES* categories, int category_count,
                      Links& links) {
  std::size_t filled = 0;
  int made = -1;                          // the category made last
  std::optional<EntryCategory> category;  // made when its first link comes
  for_each_listed(categories, category_count, links, [&](int c, const Link& link) {
    if (c != made) {
      category.emplace(categories[c]);
      made = c;
    }
    fill_entry(list[filled++], links.text(link), link, *category);
  });
  return filled;
}

// Appends texts to a host buffer, which must hold the whole answer (the host gives no length).
class HostWriter {
 public:
  explicit HostWriter(char* buffer) : at_(buffer) {}
  void add(std::string_view text) {
    text.copy(at_, text.size());
    at_ += text.size();
  }
  void add(char c) { *at_++ = c; }
  void end() { *at_ = '\0'; }

 private:
  char* at_;
};

// How a feature text shows: "Label - rest" shows "Label:" beside " rest" (the character
// before the hyphen becomes the colon; a leading hyphen gives the empty label); a text without
// a hyphen followed by a blank shows "." beside the whole text.
struct FeatureLine {
  bool labelled = false;
  std::string_view stem;  // the label without its colon
  bool colon = false;     // the label ends in a colon (false for the empty label)
  std::string_view rest;  // what the text column shows

  explicit FeatureLine(std::string_view text) : rest(text) {
    const std::size_t hyphen = text.find('-');
    if (hyphen == std::string_view::npos || hyphen + 1 >= text.size() || text[hyphen + 1] != ' ')
      return;
    labelled = true;
    colon = hyphen > 0;
    if (colon) stem = text.substr(0, hyphen - 1);
    rest = text.substr(hyphen + 1);
  }
};

// A label as the labels column compares it with the last one shown. The empty label and the
// cleared one are the same (no stem, no colon); a label with a colon is never empty.
struct Label {
  std::string_view stem;
  bool colon = false;
  bool operator==(const Label&) const = default;
};

// One entry as the columns show it: the category heading before it, if its category type
// differs from the last heading's (exact comparison, starting from the empty type), then its
// feature line. The two columns are written one after the other from the same lines, so each
// feature text is measured and split once.
struct EntryLines {
  bool headed = false;       // a heading comes before it
  std::string_view heading;  // the heading's category text
  FeatureLine feature;
};

// The lines of the entries of a feature list of CATEGORIES and LINKS, made from the links
// themselves: the list's entries would hold the same texts (its feature texts are the links'
// texts, its category types and texts those of CategoryTexts), so IGETFEATURES reads no list.
std::vector<EntryLines> entry_lines(const CATEGORIES* categories, int category_count,
                                    Links& links) {
  std::vector<EntryLines> lines;
  lines.reserve(links.links.size());
  std::string_view previous_type;  // the empty type
  int made = -1;                   // the category of the last entry
  std::optional<CategoryTexts> category;
  for_each_listed(categories, category_count, links, [&](int c, const Link& link) {
    if (c != made) {
      category.emplace(categories[c]);
      made = c;
    }
    EntryLines& line = lines.emplace_back(EntryLines{false, {}, FeatureLine(links.text(link))});
    if (category->type != previous_type) {
      previous_type = category->type;
      line.headed = true;
      line.heading = category->text;
    }
  });
  return lines;
}

// The labels column: category headings and feature labels, a label shown once while it
// repeats. The label texts stay in the list, so the last one shown is kept whole. Returns the
// number of lines.
int16_t write_labels(std::span<const EntryLines> lines, char* buffer) {
  HostWriter labels(buffer);
  Label previous;
  int16_t count = 0;
  for (const EntryLines& entry : lines) {
    if (entry.headed) {
      labels.add(entry.heading);
      labels.add('|');
      previous = {};
      ++count;
    }
    const FeatureLine& line = entry.feature;
    if (!line.labelled) {
      labels.add('.');
      previous = {};
    } else if (const Label label{line.stem, line.colon}; label != previous) {
      labels.add(line.stem);
      if (line.colon) labels.add(':');
      previous = label;
    } else {
      labels.add(' ');
    }
    labels.add('|');
    ++count;
  }
  labels.end();
  return count;
}

// The texts column, line by line beside the labels.
void write_texts(std::span<const EntryLines> lines, char* buffer) {
  HostWriter texts(buffer);
  for (const EntryLines& entry : lines) {
    if (entry.headed) texts.add(" |");
    texts.add(entry.feature.rest);
    texts.add('|');
  }
  texts.end();
}

}  // namespace
}  // namespace velk::colours

using namespace velk;

namespace velk::colours {
namespace {

// What a feature list is made of: the category list of FEAT_CAT.DBF and the links of the model
// with their features, read with every table closed again; false when there is no list (the
// model outside the model style table, no categories, or read_links gave up), or no links.
bool read_features(int16_t model_line, int16_t style, int16_t model,
                   frame::CategoryList* categories, int16_t* category_count, Links* links) {
  const char* model_code = catalogue::model_code(model_line, style, model);
  if (model_code == nullptr) return false;  // outside the model style table: nothing is read
  categories->reset(frame::read_categories("FEAT_CAT.DBF", category_count));
  if (*categories == nullptr) return false;
  const bool read = read_links(model_code, *links);
  frame::close_all_tables();
  return read && !links->links.empty();
}

}  // namespace
}  // namespace velk::colours

extern "C" FEATURE_ENTRY* VDBGETFEATURES(int16_t model_line, int16_t style, int16_t model,
                                         int16_t* count) {
  if (count == nullptr) return nullptr;
  *count = 0;
  frame::CategoryList categories;
  int16_t category_count = 0;
  colours::Links links;
  if (!colours::read_features(model_line, style, model, &categories, &category_count, &links)) {
    return nullptr;
  }
  const std::size_t link_count = links.links.size();
  auto* list =
      static_cast<FEATURE_ENTRY*>(frame::zero_block(link_count + 1, sizeof(FEATURE_ENTRY)));
  if (list == nullptr) return nullptr;

  *count = static_cast<int16_t>(colours::fill_list(list, categories.get(), category_count, links));
  return list;
}

extern "C" FEATURE_ENTRY* KILL_FEATURES(FEATURE_ENTRY* list) {
  if (list != nullptr) frame::release_block(list);
  return nullptr;
}

// The columns of the feature list VDBGETFEATURES would give for style 0, made from what it is
// made of (entry_lines), without building the list and reading it back.
extern "C" int16_t IGETFEATURES(int16_t model_line, int16_t model, char* labels, char* texts) {
  // Every path leaves each buffer the host gave as the empty text; the two columns go together.
  if (labels != nullptr) labels[0] = '\0';
  if (texts != nullptr) texts[0] = '\0';
  if (labels == nullptr || texts == nullptr) return 0;
  frame::CategoryList categories;
  int16_t category_count = 0;
  colours::Links links;
  if (!colours::read_features(model_line, 0, model, &categories, &category_count, &links)) {
    return 0;
  }
  // The labels column is written whole before the texts column, as the host has always seen
  // them written, whatever the two buffers are.
  const std::vector<colours::EntryLines> entry_lines =
      colours::entry_lines(categories.get(), category_count, links);
  const int16_t lines = colours::write_labels(entry_lines, labels);
  colours::write_texts(entry_lines, texts);
  return lines;
}
