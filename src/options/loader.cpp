// The option package loader: the packages of one model from OPTIONP, their fixed and variable
// lists from POPTION (AUTOSELECT "X" and "O"), the option texts and classes from OPTION (TEXT
// is a memo), the added options from COPTION and the price adjustments from OPTIONCC.
//
// Every list is walked twice: a counting walk notes the entries and their text lengths, the
// list and one block per text are allocated to exactly that size, and a filling walk applying
// the same tests copies the data in. No list has a fixed maximum. An option keeps at most 5
// added options and an entry at most 8 adjustments (the sizes of their blocks); what lies
// beyond is left out with a message.
//
// Code comparisons treat a to z as A to Z. A code field is compared at its full width, trailing
// blanks included, so a trimmed model or package code shorter than its field matches nothing.
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "catalogue/model_tables.h"
#include "engine/operations.h"
#include "frame/error_log.h"
#include "frame/host_text.h"
#include "frame/memory.h"
#include "frame/price_text.h"
#include "frame/table_access.h"
#include "options/option_data.h"

namespace velk::options {

namespace {

using engine::OpenField;
using engine::OpenTable;

// The most entries one list (or the package array) can hold: its count is a 16-bit int.
constexpr std::size_t kMaxEntries = INT16_MAX;

using frame::log_error;

// A price held as a double as a long: the fraction dropped toward zero; a non-finite price
// gives 0 and one beyond the range of a long the nearest end of it.
int32_t price_as_long(double price) {
  if (!std::isfinite(price)) return 0;
  if (price >= 2147483647.0) return INT32_MAX;
  if (price <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(price);
}

// The current record's FIELD as stored, copied out of the shared field buffer.
std::string field_text(OpenField* field) {
  return engine::F4STR(field);
}

double field_double(OpenField* field) {
  double value = 0.0;
  engine::F4DOUBLE2(field, &value);
  return value;
}

// COUNT zero-filled elements of T (T may itself be a pointer: the lists of texts and blocks).
template <typename T>
T* new_blocks(std::size_t count) {
  return static_cast<T*>(
      frame::zero_block(count, sizeof(T)));  // NOLINT(bugprone-sizeof-expression)
}

// The four tables a load reads besides OPTIONP, open together for the whole load.
struct OptionTables {
  OpenTable* poption = nullptr;
  OpenField* poption_model = nullptr;
  OpenField* poption_package = nullptr;
  OpenField* poption_option = nullptr;
  OpenField* poption_price = nullptr;
  OpenField* poption_autoselect = nullptr;

  OpenTable* option = nullptr;
  OpenField* option_class = nullptr;
  OpenField* option_text = nullptr;

  OpenTable* coption = nullptr;
  OpenField* coption_model = nullptr;
  OpenField* coption_package = nullptr;
  OpenField* coption_option = nullptr;
  OpenField* coption_added = nullptr;
  OpenField* coption_price = nullptr;

  OpenTable* optioncc = nullptr;
  OpenField* optioncc_model = nullptr;
  OpenField* optioncc_package = nullptr;
  OpenField* optioncc_option = nullptr;
  OpenField* optioncc_target = nullptr;
  OpenField* optioncc_price = nullptr;

  // Opens the four tables with their tags and looks up their fields; false when a table or
  // a tag cannot be opened.
  bool open() {
    using engine::D4FIELD;
    poption = frame::open_table("POPTION.DBF", "POPTION");
    if (poption == nullptr) return false;
    poption_model = D4FIELD(poption, "MOD_CODE");
    poption_package = D4FIELD(poption, "PKG_CODE");
    poption_option = D4FIELD(poption, "OPT_CODE");
    poption_price = D4FIELD(poption, "PRICE");
    poption_autoselect = D4FIELD(poption, "AUTOSELECT");

    option = frame::open_table("OPTION.DBF", "OPTION");
    if (option == nullptr) return false;
    option_class = D4FIELD(option, "CLASS");
    option_text = D4FIELD(option, "TEXT");

    coption = frame::open_table("COPTION.DBF", "COPTION");
    if (coption == nullptr) return false;
    coption_model = D4FIELD(coption, "MOD_CODE");
    coption_package = D4FIELD(coption, "PKG_CODE");
    coption_option = D4FIELD(coption, "OPT_CODE");
    coption_added = D4FIELD(coption, "OPT_ADD");
    coption_price = D4FIELD(coption, "PRICE");

    optioncc = frame::open_table("OPTIONCC.DBF", "OPTIONCC");
    if (optioncc == nullptr) return false;
    optioncc_model = D4FIELD(optioncc, "MOD_CODE");
    optioncc_package = D4FIELD(optioncc, "PKG_CODE");
    optioncc_option = D4FIELD(optioncc, "OPT_CODE");
    optioncc_target = D4FIELD(optioncc, "OPT_ADJ");
    optioncc_price = D4FIELD(optioncc, "PRICE");
    return true;
  }
};

// An option found in OPTION.DBF: its class and its text (the TEXT memo, whole, up to a NUL).
struct FoundOption {
  char option_class;
  const char* text;
};

// An OPTION.DBF lookup as the first search of a load found it. The tables cannot change
// during a load (they are open for exclusive use), so the counting and the filling walks
// and the packages that share an option look it up once.
struct OptionLookup {
  bool found = false;
  char option_class = ' ';
  std::string text;
};

// One load of the packages of a model, with the tables it reads.
class PackageLoader {
 public:
  PackageLoader(LoadedOptionData& data, OptionTables& tables)
      : data_(data), tables_(tables), model_(data.model_code) {}

  // The fixed, variable and adjustment passes over every package; false when memory ran out.
  bool load_lists() {
    for (int16_t p = 0; p < data_.package_count; ++p) {
      if (!load_fixed_list(data_.packages[p])) return false;
    }
    variable_list_lengths_.resize(static_cast<std::size_t>(data_.package_count));
    for (int16_t p = 0; p < data_.package_count; ++p) {
      if (!count_variable_list(data_.packages[p])) return false;
      variable_list_lengths_[p] = std::move(variable_lengths_);
      variable_lengths_.clear();
    }
    for (int16_t p = 0; p < data_.package_count; ++p) {
      OPTIONPACKAGE& package = data_.packages[p];
      if (package.iNumVariableList == 0) continue;
      variable_lengths_ = std::move(variable_list_lengths_[p]);
      fill_variable_list(package);
    }
    return true;
  }

 private:
  // Finds option CODE (as stored, trailing blanks included) in OPTION.DBF.
  bool find_option(const std::string& code, FoundOption& found) {
    auto [entry, first] = options_.try_emplace(code);
    OptionLookup& lookup = entry->second;
    if (first && frame::seek_key(tables_.option, code.c_str())) {
      lookup.found = true;
      lookup.option_class = engine::F4CHAR(tables_.option_class);
      lookup.text = engine::F4MEMO_STR(tables_.option_text);
    }
    found.option_class = lookup.option_class;
    found.text = lookup.text.c_str();
    return lookup.found;
  }

  // Visits the POPTION records of PACKAGE; false when its key is not found.
  template <typename Visit>
  bool walk_package(const OPTIONPACKAGE& package, Visit visit) {
    OpenTable* table = tables_.poption;
    const std::string key = model_ + package.szPkgCode;
    if (!frame::seek_key(table, key.c_str())) return false;
    while (engine::D4EOF(table) == 0 && frame::field_matches(tables_.poption_model, model_) &&
           frame::field_matches(tables_.poption_package, package.szPkgCode)) {
      visit();
      engine::D4SKIP(table, 1);
    }
    return true;
  }

  // Visits the records of TABLE (COPTION or OPTIONCC) of option CODE of PACKAGE.
  template <typename Visit>
  void walk_option_records(OpenTable* table, OpenField* model_field, OpenField* package_field,
                           OpenField* option_field, const OPTIONPACKAGE& package,
                           const std::string& code, Visit visit) {
    if (!package_has_keys(table, package)) return;
    const std::string key = model_ + package.szPkgCode + code;
    if (!frame::seek_key(table, key.c_str())) return;
    while (engine::D4EOF(table) == 0 && frame::field_matches(option_field, code) &&
           frame::field_matches(model_field, model_) &&
           frame::field_matches(package_field, package.szPkgCode)) {
      visit();
      engine::D4SKIP(table, 1);
    }
  }

  // False when no key of TABLE begins with the model code and PACKAGE's code, so that no key
  // of one of its options can be found either: the seeks of those keys are spared. Asked of
  // the table once per package and load.
  bool package_has_keys(OpenTable* table, const OPTIONPACKAGE& package) {
    auto [entry, first] = package_prefixes_.try_emplace({table, &package}, false);
    if (first) {
      const std::string prefix = model_ + package.szPkgCode;
      entry->second = frame::seek_key(table, prefix.c_str());
    }
    return entry->second;
  }

  template <typename Visit>
  void walk_added_options(const OPTIONPACKAGE& package, const std::string& code, Visit visit) {
    // Most options have no added options: a key the counting walk did not find is not sought
    // again by the filling walk (the table cannot change in between).
    std::string key = model_ + package.szPkgCode + code;
    if (keys_without_added_options_.count(key) != 0) return;
    bool any = false;
    walk_option_records(tables_.coption, tables_.coption_model, tables_.coption_package,
                        tables_.coption_option, package, code, [&] {
                          any = true;
                          visit();
                        });
    if (!any) keys_without_added_options_.insert(std::move(key));
  }

  bool autoselect_is(const char* value) {
    return frame::field_matches(tables_.poption_autoselect, value);
  }

  // Allocates a text list of LENGTHS.size() + 1 slots with a block of each length + 1.
  static char** new_text_list(const std::vector<std::size_t>& lengths) {
    char** list = new_blocks<char*>(lengths.size() + 1);
    if (list == nullptr) return nullptr;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
      list[i] = new_blocks<char>(lengths[i] + 1);
      if (list[i] == nullptr) {
        frame::free_string_array(&list, static_cast<int16_t>(i));
        return nullptr;
      }
    }
    return list;
  }

  // Copies TEXT, cut to the LENGTH its block was sized for, and removes the trailing blanks.
  static void fill_text(char* block, std::size_t length, const char* text) {
    frame::copy_trimmed(block, length + 1, text);
  }

  // The fixed list ("X" options) of PACKAGE: counted, allocated, filled.
  bool load_fixed_list(OPTIONPACKAGE& package) {
    std::vector<std::size_t> lengths;
    const bool found = walk_package(package, [&] {
      if (!autoselect_is("X") || lengths.size() == kMaxEntries) return;
      const std::string code = field_text(tables_.poption_option);
      FoundOption option{};
      if (!find_option(code, option)) {
        log_error("Error option code %s option.dbf (#13).", code.c_str());
        return;
      }
      lengths.push_back(std::strlen(option.text));
    });
    if (!found) {
      log_error("Error model code %s pkg code %s poption.dbf (#4).", model_.c_str(),
                package.szPkgCode);
      return true;
    }

    package.ppszFixedList = new_text_list(lengths);
    if (package.ppszFixedList == nullptr) return false;
    package.iNumFixedList = static_cast<int16_t>(lengths.size());
    package.ppszFixedCodes = frame::new_string_array(package.iNumFixedList, kOptionCodeWidth + 1);
    if (package.ppszFixedCodes == nullptr) return false;

    std::size_t next = 0;
    const bool refound = walk_package(package, [&] {
      if (!autoselect_is("X")) return;
      const std::string code = field_text(tables_.poption_option);
      FoundOption option{};
      if (!find_option(code, option)) {
        log_error("Error option code %s in option.dbf (#6).", code.c_str());
        return;
      }
      if (next == lengths.size()) return;  // all the counted entries are filled
      fill_text(package.ppszFixedList[next], lengths[next], option.text);
      frame::copy_cut(package.ppszFixedCodes[next], kOptionCodeWidth + 1, code);
      ++next;
    });
    if (!refound) {
      log_error("Error model code %s pkg code %s poption.dbf (#4.1).", model_.c_str(),
                package.szPkgCode);
    }
    return true;
  }

  // Counts the variable list of PACKAGE ("O" options, each with its added options) and
  // allocates its lists; false when memory ran out.
  bool count_variable_list(OPTIONPACKAGE& package) {
    std::vector<std::size_t> lengths;
    const bool found = walk_package(package, [&] {
      if (!autoselect_is("O") || lengths.size() == kMaxEntries) return;
      const std::string code = field_text(tables_.poption_option);
      FoundOption option{};
      if (!find_option(code, option)) {
        log_error("Error option code %s in options.dbf (#8).", code.c_str());
        return;
      }
      lengths.push_back(std::strlen(option.text));
      int added = 0;
      walk_added_options(package, code, [&] {
        const std::string added_code = field_text(tables_.coption_added);
        FoundOption added_option{};
        if (!find_option(added_code, added_option)) {
          log_error("Error option code %s options.dbf (#9).", added_code.c_str());
          return;
        }
        if (added == kAddedOptionSlots || lengths.size() == kMaxEntries) {
          log_error("Error too many added options for option code %s (#14).", code.c_str());
          return;
        }
        lengths.push_back(std::strlen(added_option.text));
        ++added;
      });
    });
    if (!found) {
      log_error("Error model code %s and pkg code %spoption.dbf#7).", model_.c_str(),
                package.szPkgCode);
      return true;
    }
    if (lengths.empty()) return true;

    const std::size_t entries = lengths.size();
    package.ppszVariableList = new_text_list(lengths);
    variable_lengths_ = std::move(lengths);
    if (package.ppszVariableList == nullptr) return false;
    package.iNumVariableList = static_cast<int16_t>(entries);
    package.pcClass = new_blocks<char>(entries);
    package.pdOptionPrices = new_blocks<double>(entries);
    package.piSelectableMap = new_blocks<int16_t>(entries);
    package.piSelectedMap = new_blocks<int16_t>(entries);
    package.ppiAddedOptions = new_blocks<int16_t*>(entries);
    package.ppAdjustments = new_blocks<OPTIONADJUSTMENT*>(entries);
    if (package.pcClass == nullptr || package.pdOptionPrices == nullptr ||
        package.piSelectableMap == nullptr || package.piSelectedMap == nullptr ||
        package.ppiAddedOptions == nullptr || package.ppAdjustments == nullptr) {
      return false;
    }
    std::memset(package.pcClass, ' ', entries);
    for (std::size_t e = 0; e < entries; ++e) {
      package.ppiAddedOptions[e] = new_blocks<int16_t>(kAddedOptionSlots);
      package.ppAdjustments[e] = new_blocks<OPTIONADJUSTMENT>(kAdjustmentSlots);
      if (package.ppiAddedOptions[e] == nullptr || package.ppAdjustments[e] == nullptr) {
        return false;
      }
      for (int k = 0; k < kAddedOptionSlots; ++k) package.ppiAddedOptions[e][k] = -1;
      for (int k = 0; k < kAdjustmentSlots; ++k) package.ppAdjustments[e][k].iOption = -1;
    }
    return true;
  }

  // Fills the variable list of PACKAGE, then its adjustments.
  void fill_variable_list(OPTIONPACKAGE& package) {
    const int16_t entries = package.iNumVariableList;
    // The working codes follow the variable list position by position.
    std::vector<std::string> working;
    working.reserve(static_cast<std::size_t>(entries));
    const bool found = walk_package(package, [&] {
      if (!autoselect_is("O")) return;
      const std::string code = field_text(tables_.poption_option);
      FoundOption option{};
      if (!find_option(code, option)) {
        log_error("Error option code %s in options.dbf #11).", code.c_str());
        return;
      }
      if (working.size() == static_cast<std::size_t>(entries)) return;  // all filled
      const auto e = static_cast<int16_t>(working.size());
      copy_text(package, e, option.text);
      package.pcClass[e] = option.option_class;
      package.pdOptionPrices[e] = field_double(tables_.poption_price);
      package.piSelectableMap[e] = 1;
      working.push_back(code);

      int k = 0;
      walk_added_options(package, code, [&] {
        const std::string added_code = field_text(tables_.coption_added);
        FoundOption added_option{};
        if (!find_option(added_code, added_option)) {
          log_error("Error option code %s in options (#12).", added_code.c_str());
          return;
        }
        // Those beyond the block were logged by the counting walk.
        if (k == kAddedOptionSlots || working.size() == static_cast<std::size_t>(entries)) {
          return;
        }
        const auto a = static_cast<int16_t>(working.size());
        package.ppiAddedOptions[e][k] = a;
        copy_text(package, a, added_option.text);
        package.pcClass[a] = ' ';
        package.pdOptionPrices[a] = field_double(tables_.coption_price);
        working.push_back(added_code);
        ++k;
      });
    });
    if (!found) {
      log_error("Error model code %s,pkg code %spoption.dbf#10).", model_.c_str(),
                package.szPkgCode);
      return;
    }
    fill_adjustments(package, working);
  }

  // Entry E's text: the option text cut to the length its block was sized for.
  void copy_text(OPTIONPACKAGE& package, int16_t e, const char* text) const {
    fill_text(package.ppszVariableList[e], variable_lengths_[e], text);
  }

  // The adjustments of each filled entry: OPTIONCC records of the entry's working code whose
  // OPT_ADJ names a code of the working list (the first occurrence is the target).
  void fill_adjustments(OPTIONPACKAGE& package, const std::vector<std::string>& working) {
    for (std::size_t h = 0; h < working.size(); ++h) {
      OPTIONADJUSTMENT* adjustments = package.ppAdjustments[h];
      int used = 0;
      walk_option_records(tables_.optioncc, tables_.optioncc_model, tables_.optioncc_package,
                          tables_.optioncc_option, package, working[h], [&] {
                            const std::string target = field_text(tables_.optioncc_target);
                            for (std::size_t i = 0; i < working.size(); ++i) {
                              if (!frame::same_ignoring_case(working[i], target)) continue;
                              if (used == kAdjustmentSlots) {
                                log_error("Error too many adjustments for option code %s (#15).",
                                          working[h].c_str());
                                return;
                              }
                              adjustments[used].iOption = static_cast<int16_t>(i);
                              adjustments[used].dAmount = field_double(tables_.optioncc_price);
                              ++used;
                              return;
                            }
                          });
    }
  }

  LoadedOptionData& data_;
  OptionTables& tables_;
  const std::string model_;                                     // the current model code
  std::unordered_map<std::string, OptionLookup> options_;       // OPTION.DBF by option code
  std::unordered_set<std::string> keys_without_added_options_;  // COPTION keys with no records
  // Whether COPTION or OPTIONCC has keys of a package (by table and package).
  std::map<std::pair<const OpenTable*, const OPTIONPACKAGE*>, bool> package_prefixes_;
  // Text lengths noted by the counting walks of the variable lists, by package, and those of
  // the package being counted or filled.
  std::vector<std::vector<std::size_t>> variable_list_lengths_;
  std::vector<std::size_t> variable_lengths_;
};

// The packages of the current model from OPTIONP: counted, allocated, filled. The count
// is 0 when the model has none; false when the table cannot be read or memory ran out.
class PackageList {
 public:
  explicit PackageList(LoadedOptionData& data) : data_(data), model_(data.model_code) {}

  // Opens OPTIONP and counts the model's packages; logs #2 when it has none.
  bool count(std::size_t& packages) {
    packages = 0;
    table_ = frame::open_table("OPTIONP.DBF", "OPTIONP");
    if (table_ == nullptr) return false;
    model_field_ = engine::D4FIELD(table_, "MOD_CODE");
    package_field_ = engine::D4FIELD(table_, "PKG_CODE");
    name_field_ = engine::D4FIELD(table_, "PKG_NAME");
    price_field_ = engine::D4FIELD(table_, "PRICE");
    savings_field_ = engine::D4FIELD(table_, "SAVINGS");
    if (!frame::seek_key(table_, model_.c_str())) {
      log_error("Err model code %s optionp.dbf options module#2", model_.c_str());
      return false;
    }
    walk([&] { ++packages; }, [&] { return packages < kMaxEntries; });
    return true;
  }

  // Allocates the package array and lists for the counted packages and fills them in
  // OPTIONP order; false when memory ran out.
  bool fill() {
    const auto count = static_cast<std::size_t>(data_.package_count);
    data_.packages = new_blocks<OPTIONPACKAGE>(count);
    data_.package_names = frame::new_string_array(data_.package_count, kPackageNameWidth + 1);
    data_.package_prices = new_blocks<double>(count);
    data_.package_savings = new_blocks<double>(count);
    if (data_.packages == nullptr || data_.package_names == nullptr ||
        data_.package_prices == nullptr || data_.package_savings == nullptr) {
      return false;
    }
    std::size_t next = 0;
    if (!frame::seek_key(table_, model_.c_str())) return true;
    walk(
        [&] {
          // Cut to the block, then trimmed: a cut may leave blanks at the end.
          frame::copy_trimmed(data_.packages[next].szPkgCode, sizeof data_.packages[next].szPkgCode,
                              engine::F4STR(package_field_));
          frame::copy_trimmed(data_.package_names[next], kPackageNameWidth + 1,
                              engine::F4STR(name_field_));
          data_.package_prices[next] = field_double(price_field_);
          data_.package_savings[next] = field_double(savings_field_);
          ++next;
        },
        [&] { return next < count; });
    return true;
  }

 private:
  // From the record found, visits the records of the model while MORE allows.
  template <typename Visit, typename More>
  void walk(Visit visit, More more) {
    while (more() && engine::D4EOF(table_) == 0 && frame::field_matches(model_field_, model_)) {
      visit();
      engine::D4SKIP(table_, 1);
    }
  }

  LoadedOptionData& data_;
  const std::string model_;
  OpenTable* table_ = nullptr;
  OpenField* model_field_ = nullptr;
  OpenField* package_field_ = nullptr;
  OpenField* name_field_ = nullptr;
  OpenField* price_field_ = nullptr;
  OpenField* savings_field_ = nullptr;
};

// Ends a load that cannot be served: every table closed, the option data discarded.
OPTIONPACKAGE* give_up(int16_t* count) {
  frame::close_all_tables();
  velk::options::release_option_data();
  if (count != nullptr) *count = 0;
  return nullptr;
}

bool in_style_table(int16_t line, int16_t style, int16_t model) {
  return catalogue::model_in_table(line, style, model) &&
         catalogue::model_code(line, style, model) != nullptr;
}

}  // namespace

}  // namespace velk::options

using velk::options::LoadedOptionData;

extern "C" {

OPTIONPACKAGE* GET_OPTION_PACK_DATA(int16_t model_line, int16_t style, int16_t model,
                                    int16_t* count) {
  using namespace velk::options;
  LoadedOptionData& data = loaded_option_data();
  velk::frame::close_all_tables();
  // A model outside the style table is refused; the last request and the values stay.
  if (!in_style_table(model_line, style, model)) return give_up(count);
  if (model_line == data.last_line && style == data.last_style && model == data.last_model &&
      data.packages != nullptr) {
    if (count != nullptr) *count = data.package_count;
    return data.packages;
  }
  data.last_line = model_line;
  data.last_style = style;
  data.last_model = model;
  SET_MSRP_AND_ADJUSTMENT_VALUES(model_line, style, model);
  if (count != nullptr) *count = 0;
  velk::frame::copy_cut(data.model_code, velk::catalogue::model_code(model_line, style, model));

  PackageList packages(data);
  std::size_t counted = 0;
  if (!packages.count(counted)) return give_up(count);
  velk::options::release_option_data();
  data.package_count = static_cast<int16_t>(counted);
  if (count != nullptr) *count = data.package_count;
  if (counted == 0) return give_up(count);

  OptionTables tables;
  if (!tables.open() || !packages.fill()) return give_up(count);
  PackageLoader loader(data, tables);
  if (!loader.load_lists()) return give_up(count);
  velk::frame::close_all_tables();
  return data.packages;
}

void SET_MSRP_AND_ADJUSTMENT_VALUES(int16_t model_line, int16_t style, int16_t model) {
  using velk::engine::D4FIELD;
  if (!velk::options::in_style_table(model_line, style, model)) return;
  velk::engine::OpenTable* table = velk::frame::open_table("MODEL.DBF", "MODEL");
  if (table != nullptr) {
    velk::engine::OpenField* msrp = D4FIELD(table, "MSRP");
    velk::engine::OpenField* adj1 = D4FIELD(table, "LEASE_ADJ1");
    velk::engine::OpenField* adj2 = D4FIELD(table, "LEASE_ADJ2");
    velk::engine::OpenField* adj3 = D4FIELD(table, "LEASE_ADJ3");
    char key[32] = {};
    velk::catalogue::write_model_key(model_line, style, model, key);
    if (velk::frame::seek_key(table, key)) {
      using velk::options::field_double;
      velk::options::store_model_values(field_double(msrp), field_double(adj1), field_double(adj2),
                                        field_double(adj3));
    } else {
      velk::options::log_error("Err mod code %s model.dbf options e#1.", key);
    }
  }
  velk::frame::close_all_tables();
}

int16_t IGETOPTIONS(int16_t package, char* buffer) {
  velk::frame::HostText text(buffer);
  const OPTIONPACKAGE* p = velk::options::loaded_package(package);
  if (buffer == nullptr) return 0;  // no list without a place to put it
  if (p == nullptr || p->ppszVariableList == nullptr || p->pdOptionPrices == nullptr) return 0;
  for (int16_t e = 0; e < p->iNumVariableList; ++e) {
    char price[16];
    velk::frame::write_comma_string(velk::options::price_as_long(p->pdOptionPrices[e]), price);
    text.append("-\t");
    text.append(velk::frame::c_text(p->ppszVariableList[e]));
    text.append("\t");
    text.append(price);
    text.append("|");
  }
  return p->iNumVariableList;
}

}  // extern "C"
