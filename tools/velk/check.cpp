// velk check: every table of the catalogue is opened through the engine core and read whole;
// the findings say what the library would do wrong or log with the catalogue as it is.
#include "check.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <tuple>
#include <utility>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "engine/compound_index.h"
#include "engine/table_files.h"
#include "engine/text.h"
#include "writer/key_expression.h"
#include "writer/record_layout.h"

namespace velk::check {

namespace {

using engine::Bytes;

// A field the library reads: its name, the widest value it keeps (0: no limit of its own),
// and whether it holds a code (upper case, filling its field).
struct FieldRule {
  const char* name;
  int keep = 0;
  bool code = false;
};

// A tag the library reads and the fields its key begins with, in order.
struct TagRule {
  const char* name;
  std::vector<std::string> key_fields;
};

struct TableRule {
  std::string name;
  std::vector<FieldRule> fields;
  std::vector<TagRule> tags;
};

const std::vector<TableRule>& table_rules() {
  static const std::vector<TableRule> rules = {
      {"CONFIG", {{"VELK"}, {"SORANTE"}, {"BALDIVO"}}, {}},
      {"MODELLIN",
       {{"MAKE", 8},
        {"MODLINECOD", 3, true},
        {"MODLINENAM", 23},
        {"STYLEFLAG"},
        {"LOBASEPRIC"},
        {"HIBASEPRIC"},
        {"DESTCHRG"},
        {"CARCLIP", 15}},
       {{"MLL_MAKE", {"MAKE"}}, {"MLL_CODE", {"MODLINECOD"}}}},
      {"MODLILAB", {{"LABEL", 30}}, {{"MODLILAB", {}}}},
      {"STYLE",
       {{"MLL_CODE", 3, true}, {"STY_CODE", 3}, {"STY_NAME", 30}},
       {{"STY_MLL", {"MLL_CODE", "STY_CODE"}}, {"STY_COD", {"STY_CODE"}}}},
      {"MODEL",
       {{"MLL_CODE", 3, true},
        {"STY_CODE", 3},
        {"MOD_CODE", 4, true},
        {"MODEL_NAME", 50},
        {"MSRP"},
        {"LEASE_ADJ1"},
        {"LEASE_ADJ2"},
        {"LEASE_ADJ3"}},
       {{"MODEL", {"MLL_CODE", "STY_CODE", "MOD_CODE"}}}},
      {"MODELLAB", {{"LABEL", 30}}, {{"MODELLAB", {}}}},
      {"SPEC", {{"CODE", 5}, {"TYPE", 1}, {"TEXT", 250}}, {{"SPEC", {"CODE"}}}},
      {"SPEC_CAT", {{"TYPE", 1}, {"TEXT", 30}}, {}},
      {"OPTIONP",
       {{"MOD_CODE", 4, true}, {"PKG_CODE", 3, true}, {"PKG_NAME", 4}, {"PRICE"}, {"SAVINGS"}},
       {{"OPTIONP", {"MOD_CODE", "PKG_CODE"}}}},
      {"POPTION",
       {{"MOD_CODE", 4, true},
        {"PKG_CODE", 3, true},
        {"OPT_CODE", 4, true},
        {"PRICE"},
        {"AUTOSELECT", 1}},
       {{"POPTION", {"MOD_CODE", "PKG_CODE", "OPT_CODE"}}}},
      {"OPTION", {{"OPT_CODE", 4, true}, {"CLASS", 1}, {"TEXT"}}, {{"OPTION", {"OPT_CODE"}}}},
      {"COPTION",
       {{"MOD_CODE", 4, true},
        {"PKG_CODE", 3, true},
        {"OPT_CODE", 4, true},
        {"OPT_ADD", 4, true},
        {"PRICE"}},
       {{"COPTION", {"MOD_CODE", "PKG_CODE", "OPT_CODE"}}}},
      {"OPTIONCC",
       {{"MOD_CODE", 4, true},
        {"PKG_CODE", 3, true},
        {"OPT_CODE", 4, true},
        {"OPT_ADJ", 4, true},
        {"PRICE"}},
       {{"OPTIONCC", {"MOD_CODE", "PKG_CODE", "OPT_CODE"}}}},
      {"COLORM", {{"MLL_CODE", 3, true}, {"CLR_CODE", 4, true}}, {{"COLORM", {"MLL_CODE"}}}},
      {"COLOR", {{"CLR_CODE", 4, true}, {"CLR_NAME", 255}}, {{"COLOR", {"CLR_CODE"}}}},
      {"FEAT_CAT", {{"TYPE", 3}, {"TEXT", 30}}, {}},
      {"FEATLINK", {{"MOD_CODE", 4, true}, {"CODE", 4, true}}, {{"FEATLINK", {"MOD_CODE"}}}},
      {"FEATTEXT", {{"CODE", 4, true}, {"TYPE", 3}, {"TEXT", 255}}, {{"FEATTEXT", {"CODE"}}}},
  };
  return rules;
}

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string trim_right(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

// A specification code that stands for no specification.
bool invalid_spec_code(std::string_view code) {
  const std::string text = upper(trim_right(code));
  return text.empty() || text == "DDD" || text == "EEE" || text == "FFF" || text == "PPP";
}

std::string join_names(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : "+") + name;
  return out;
}

// The key a tag should hold for record N, LENGTH bytes long.
using KeyOf = std::function<std::string(uint32_t n, std::size_t length)>;

// One opened table.
struct Loaded {
  std::string file;                           // "MODEL.DBF"
  std::unique_ptr<engine::TableFiles> files;  // null when it could not be opened
  std::optional<text::TextCodec> codec;       // the code page its texts are shown in

  const engine::Table& table() const { return files->table; }
  uint32_t records() const { return files != nullptr ? table().record_count() : 0; }
  int field(std::string_view name) const {
    return files != nullptr ? table().find_field(name) : -1;
  }
  // Field FIELD of record N as the library's texts see it: the stored bytes up to a NUL.
  std::string raw(uint32_t n, int field) const {
    if (field < 0) return {};
    const Bytes bytes = engine::Table::field_bytes(
        table().record(n), table().fields()[static_cast<std::size_t>(field)]);
    std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const std::size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
    return text;
  }
  std::string value(uint32_t n, int field) const { return trim_right(raw(n, field)); }
  std::string value(uint32_t n, std::string_view name) const { return value(n, field(name)); }
};

class Checker {
 public:
  Checker(std::filesystem::path dir, const text::CodePage* fallback)
      : dir_(std::move(dir)), fallback_(fallback) {}

  std::vector<Finding> run() {
    for (const TableRule& rule : table_rules()) open(rule);
    for (const TableRule& rule : table_rules()) {
      Loaded& table = tables_[rule.name];
      if (table.files == nullptr) continue;
      check_fields(rule, table);
      check_tags(rule, table);
      check_values(rule, table);
      check_code_page(rule, table);
    }
    check_positional();
    check_catalogue();
    check_options();
    check_descriptions();
    return std::move(findings_);
  }

 private:
  void add(const std::string& table, uint32_t record, std::string field, std::string message) {
    // A message may quote the table's texts: shown in its code page.
    const auto found = tables_.find(table);
    const std::optional<text::TextCodec>* codec =
        found != tables_.end() ? &found->second.codec : nullptr;
    if (codec != nullptr && codec->has_value()) {
      message = codec->value().to_utf8(message);
    } else {
      message = text::valid_utf8(message);
    }
    findings_.push_back({table + ".DBF", record, std::move(field), std::move(message)});
  }
  bool usable(const std::string& table) const { return tables_.at(table).files != nullptr; }
  const Loaded& at(const std::string& table) const { return tables_.at(table); }

  void open(const TableRule& rule) {
    Loaded& table = tables_[rule.name];
    table.file = rule.name + ".DBF";
    engine::OpenOptions options;
    options.exclusive = true;  // as the library opens it: a table another program holds fails
    engine::Result<engine::TableFiles> result =
        engine::open_table_files(dir_ / table.file, options);
    if (!result.ok()) {
      const engine::Status& status = result.status();
      add(rule.name, 0, "",
          status.code() == engine::ErrorCode::kNotFound &&
                  status.message().find("index") == std::string::npos
              ? "the table is missing"
              : "the table cannot be opened: " + status.message());
      return;
    }
    table.files = std::make_unique<engine::TableFiles>(std::move(result.value()));
    table.codec.emplace(text::shown_code_page(table.table().header().code_page, fallback_));
    if (table.files->table.truncated()) {
      // The engine refuses to open a table shorter than its header says.
      add(rule.name, 0, "",
          fmt::format("the table cannot be opened: it holds {} of its {} records", table.records(),
                      table.table().header().record_count));
      table.files.reset();
    }
  }
  void check_fields(const TableRule& rule, const Loaded& table) {
    for (const FieldRule& field : rule.fields) {
      if (table.field(field.name) < 0) add(rule.name, 0, field.name, "the field is missing");
    }
    if (rule.name == "MODELLIN") {
      const int make = table.field("MAKE");
      if (make >= 0 && table.table().fields()[static_cast<std::size_t>(make)].width != 8) {
        add(rule.name, 0, "MAKE",
            "the field must be 8 wide: the library compares it whole with 8-character make keys");
      }
    }
    if (rule.name == "CONFIG" && table.records() == 0) {
      add(rule.name, 0, "", "the table has no record 1: every make is disabled");
    }
    if (rule.name == "OPTION" && table.field("TEXT") >= 0 &&
        !table.table().fields()[static_cast<std::size_t>(table.field("TEXT"))].is_memo()) {
      add(rule.name, 0, "TEXT", "the field must be a memo");
    }
  }

  // The fields of a key expression made of field names, "+" and UPPER(); nothing when it is
  // another kind of expression.
  static std::optional<std::pair<std::vector<int>, bool>> key_fields(const Loaded& table,
                                                                     std::string expression) {
    expression.erase(std::remove(expression.begin(), expression.end(), ' '), expression.end());
    expression = upper(expression);
    bool upper_case = false;
    if (expression.starts_with("UPPER(") && expression.ends_with(")")) {
      upper_case = true;
      expression = expression.substr(6, expression.size() - 7);
    }
    std::vector<int> fields;
    std::size_t at = 0;
    while (at <= expression.size()) {
      std::size_t end = expression.find('+', at);
      if (end == std::string::npos) end = expression.size();
      const int field = table.field(expression.substr(at, end - at));
      if (field < 0) return std::nullopt;
      fields.push_back(field);
      at = end + 1;
    }
    return std::make_pair(fields, upper_case);
  }

  void check_tags(const TableRule& rule, const Loaded& table) {
    if (rule.tags.empty()) return;
    const std::optional<engine::CompoundIndex>& index = table.files->index;
    if (!index.has_value()) {
      add(rule.name, 0, "", "the table has no production index (" + rule.name + ".CDX)");
      return;
    }
    for (const TagRule& want : rule.tags) {
      const engine::Tag* tag = index->find_tag(want.name);
      if (tag == nullptr) {
        add(rule.name, 0, want.name, "the tag is missing");
        continue;
      }
      const auto fields = key_fields(table, tag->expression());
      if (fields) {
        std::vector<std::string> names;
        for (int f : fields->first)
          names.push_back(table.table().fields()[static_cast<std::size_t>(f)].name);
        if (!std::equal(want.key_fields.begin(), want.key_fields.end(), names.begin(),
                        names.begin() + static_cast<std::ptrdiff_t>(
                                            std::min(names.size(), want.key_fields.size()))) ||
            names.size() < want.key_fields.size()) {
          add(rule.name, 0, want.name,
              fmt::format("the tag is keyed on {}; the library seeks it by {} first",
                          tag->expression(), join_names(want.key_fields)));
        }
      }
      KeyOf expected;
      if (fields) {
        expected = [&table, key_fields = *fields](uint32_t n, std::size_t length) {
          return expected_key(table, n, key_fields, length);
        };
      } else if (auto key = writer_key(table, tag->expression())) {
        // Another expression the writer evaluates (STR(), LEFT(), ...): its key as FoxPro
        // stores it.
        expected = [&table, key = std::move(*key)](uint32_t n, std::size_t length) {
          std::string bytes(key.key_length(), ' ');
          key.Evaluate(reinterpret_cast<const char*>(table.table().record(n).data()), bytes.data());
          bytes.resize(length, key.filler());
          return bytes;
        };
      }
      walk_tag(rule.name, table, *tag, expected);
    }
  }

  // The key the tag should hold for record N.
  static std::string expected_key(const Loaded& table, uint32_t n,
                                  const std::pair<std::vector<int>, bool>& fields,
                                  std::size_t length) {
    std::string key;
    const Bytes record = table.table().record(n);
    for (int f : fields.first) {
      const Bytes bytes =
          engine::Table::field_bytes(record, table.table().fields()[static_cast<std::size_t>(f)]);
      key.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    if (fields.second) key = upper(key);
    key.resize(length, ' ');
    return key;
  }

  // The character key of a tag expression that the writer can evaluate over the table's
  // fields; nothing for another expression or fields laid out otherwise (Visual FoxPro types).
  static std::optional<writer::KeyExpression> writer_key(const Loaded& table,
                                                         const std::string& expression) {
    writer::TableDef def{"T", {}, {}};
    for (const engine::FieldInfo& field : table.table().fields())
      def.fields.push_back({field.name, field.type, static_cast<int>(field.width), field.decimals});
    writer::RecordLayout layout;
    if (!writer::RecordLayout::Make(def, &layout).ok()) return std::nullopt;
    for (std::size_t f = 0; f < def.fields.size(); ++f) {
      if (layout.fields()[f].offset != table.table().fields()[f].offset) return std::nullopt;
    }
    writer::KeyExpression key;
    if (!writer::KeyExpression::Parse(expression, layout, &key).ok() ||
        key.type() != writer::KeyType::kCharacter)
      return std::nullopt;
    return key;
  }

  void walk_tag(const std::string& name, const Loaded& table, const engine::Tag& tag,
                const KeyOf& expected) {
    engine::Cursor cursor(tag);
    engine::Status status = cursor.top();
    std::string previous;
    uint32_t previous_record = 0;
    uint32_t keys = 0;
    bool order_reported = false;
    bool key_reported = false;
    const bool compare =
        expected && tag.key_kind() == engine::KeyKind::kCharacter &&
        (tag.for_expression().empty() || writer::is_not_deleted_condition(tag.for_expression()));
    const uint32_t limit = table.records() + 1;
    while (status.ok() && !cursor.at_end()) {
      const Bytes bytes = cursor.key();
      std::string key(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      const uint32_t record = cursor.record();
      if (++keys > limit) break;
      if (record < 1 || record > table.records()) {
        add(name, 0, tag.name(),
            fmt::format("the tag has a key for record {}, which the table does not have", record));
      } else if (compare && !key_reported && key != expected(record, key.size())) {
        add(name, record, tag.name(),
            fmt::format("the tag's key \"{}\" is not the record's \"{}\"", trim_right(key),
                        trim_right(expected(record, key.size()))));
        key_reported = true;
      }
      if (keys > 1 && !order_reported) {
        const int order = key.compare(previous);
        const bool wrong = tag.descending()
                               ? (order > 0 || (order == 0 && record > previous_record))
                               : (order < 0 || (order == 0 && record < previous_record));
        if (wrong) {
          add(name, record, tag.name(),
              fmt::format("the tag's keys are out of order: \"{}\" comes after \"{}\"",
                          trim_right(key), trim_right(previous)));
          order_reported = true;
        }
      }
      previous = std::move(key);
      previous_record = record;
      status = cursor.next();
    }
    if (!status.ok()) {
      add(name, 0, tag.name(), "the tag cannot be read: " + status.message());
    } else if (tag.for_expression().empty() && keys != table.records()) {
      add(name, 0, tag.name(),
          fmt::format("the tag has {}{} keys; the table has {} records",
                      keys > limit ? "more than " : "", std::min(keys, limit), table.records()));
    }
  }

  void check_values(const TableRule& rule, const Loaded& table) {
    for (const FieldRule& field : rule.fields) {
      const int f = table.field(field.name);
      if (f < 0) continue;
      const engine::FieldInfo& info = table.table().fields()[static_cast<std::size_t>(f)];
      if (info.type != 'C') continue;
      for (uint32_t n = 1; n <= table.records(); ++n) {
        const std::string value = table.value(n, f);
        if (field.keep > 0 && value.size() > static_cast<std::size_t>(field.keep)) {
          add(rule.name, n, field.name,
              fmt::format("\"{}\" is {} characters; the library keeps {}", value, value.size(),
                          field.keep));
        }
        if (!field.code) continue;
        const std::size_t fill =
            std::min<std::size_t>(info.width, static_cast<std::size_t>(field.keep));
        if (value.size() < fill) {
          add(rule.name, n, field.name,
              fmt::format("code \"{}\" is shorter than its field ({} characters): the library "
                          "matches it against "
                          "nothing",
                          value, fill));
        } else if (upper(value) != value) {
          add(rule.name, n, field.name, fmt::format("code \"{}\" is not in upper case", value));
        }
      }
    }
  }

  // Profile values by position in MODELLIN, specification codes by position in MODEL.
  void check_positional() {
    const int32_t profile = usable("MODLILAB") ? static_cast<int32_t>(at("MODLILAB").records()) : 0;
    const int32_t specs = usable("MODELLAB") ? static_cast<int32_t>(at("MODELLAB").records()) : 0;
    if (usable("MODELLIN")) {
      const Loaded& lines = at("MODELLIN");
      const auto count = static_cast<int32_t>(lines.table().fields().size());
      if (count < 4 + profile) {
        add("MODELLIN", 0, "",
            fmt::format("the table has {} fields; {} profile labels need {}", count, profile,
                        4 + profile));
      }
      for (int32_t i = 2; i < profile && 4 + i < count; ++i) {
        for (uint32_t n = 1; n <= lines.records(); ++n) {
          const std::string value = lines.value(n, 4 + i);
          if (value.size() > 45) {
            add("MODELLIN", n, lines.table().fields()[4 + static_cast<std::size_t>(i)].name,
                fmt::format("profile value \"{}\" is {} characters; the library keeps 45", value,
                            value.size()));
          }
        }
      }
    }
    if (usable("MODEL")) {
      const Loaded& models = at("MODEL");
      const auto count = static_cast<int32_t>(models.table().fields().size());
      if (count < 8 + specs) {
        add("MODEL", 0, "",
            fmt::format("the table has {} fields; {} specification labels need {}", count, specs,
                        8 + specs));
      }
      std::set<std::string> codes;
      if (usable("SPEC")) {
        const Loaded& spec = at("SPEC");
        for (uint32_t n = 1; n <= spec.records(); ++n) codes.insert(spec.value(n, "CODE"));
      }
      for (int32_t i = 0; i < specs && 8 + i < count; ++i) {
        const std::string field = models.table().fields()[8 + static_cast<std::size_t>(i)].name;
        for (uint32_t n = 1; n <= models.records(); ++n) {
          const std::string code = models.value(n, 8 + i);
          if (code.size() > 5) {
            add("MODEL", n, field,
                fmt::format("specification code \"{}\" is longer than 5 characters", code));
          } else if (!invalid_spec_code(code) && usable("SPEC") && codes.count(code) == 0) {
            add("MODEL", n, field,
                fmt::format("specification code \"{}\" is not in SPEC.DBF", code));
          }
        }
      }
    }
  }

  // Makes, model lines, styles, models, specifications, colours and features.
  void check_catalogue() {
    std::map<std::string, bool> lines;  // upper-case model line code -> style flag
    std::set<std::string> styled_lines_with_styles;
    std::set<std::pair<std::string, std::string>> styles;
    std::map<std::string, std::pair<std::string, uint32_t>> style_names;  // code -> name, record
    if (usable("MODELLIN")) {
      const Loaded& table = at("MODELLIN");
      for (uint32_t n = 1; n <= table.records(); ++n) {
        const std::string make = upper(table.raw(n, table.field("MAKE")));
        if (make != "VELK    " && make != "SORANTE " && make != "BALDIVO ") {
          add("MODELLIN", n, "MAKE",
              fmt::format("make \"{}\" is none of VELK, SORANTE, BALDIVO", trim_right(make)));
        }
        const std::string code = upper(table.value(n, "MODLINECOD"));
        if (lines.count(code) != 0)
          add("MODELLIN", n, "MODLINECOD",
              fmt::format("model line code \"{}\" is used twice", code));
        const char flag = table.raw(n, table.field("STYLEFLAG")).c_str()[0];
        lines[code] = flag == 'T' || flag == 't' || flag == 'Y' || flag == 'y';
      }
    }
    if (usable("STYLE")) {
      const Loaded& table = at("STYLE");
      for (uint32_t n = 1; n <= table.records(); ++n) {
        const std::string line = upper(table.value(n, "MLL_CODE"));
        const std::string style = upper(table.value(n, "STY_CODE"));
        if (usable("MODELLIN") && lines.count(line) == 0) {
          add("STYLE", n, "MLL_CODE",
              fmt::format("model line code \"{}\" is not in MODELLIN.DBF", line));
        }
        if (style.size() < 3) {
          add("STYLE", n, "STY_CODE",
              fmt::format("style code \"{}\" is shorter than 3 characters", style));
        }
        styles.insert({line, style});
        styled_lines_with_styles.insert(line);
        // The library names a style by the first STYLE record of its code, whatever the line.
        const std::string name = table.value(n, "STY_NAME");
        const auto named = style_names.emplace(style, std::make_pair(name, n));
        if (!named.second && named.first->second.first != name) {
          add("STYLE", n, "STY_CODE",
              fmt::format("style code \"{}\" is also record {}'s, named \"{}\": the library shows "
                          "one name for both",
                          style, named.first->second.second, named.first->second.first));
        }
      }
    }
    for (const auto& [line, styled] : lines) {
      if (styled && usable("STYLE") && styled_lines_with_styles.count(line) == 0) {
        add("MODELLIN", 0, "STYLEFLAG",
            fmt::format("model line \"{}\" is divided into styles but STYLE.DBF has none for it",
                        line));
      }
    }
    std::map<std::string, uint32_t> model_codes;
    if (usable("MODEL")) {
      const Loaded& table = at("MODEL");
      for (uint32_t n = 1; n <= table.records(); ++n) {
        const std::string line = upper(table.value(n, "MLL_CODE"));
        const std::string style = upper(table.value(n, "STY_CODE"));
        const std::string code = table.value(n, "MOD_CODE");
        if (model_codes.count(code) != 0) {
          add("MODEL", n, "MOD_CODE",
              fmt::format("model code \"{}\" is also record {}'s", code, model_codes[code]));
        } else {
          model_codes[code] = n;
        }
        const auto found = lines.find(line);
        if (usable("MODELLIN") && found == lines.end()) {
          add("MODEL", n, "MLL_CODE",
              fmt::format("model line code \"{}\" is not in MODELLIN.DBF", line));
        } else if (found != lines.end() && found->second && usable("STYLE") &&
                   styles.count({line, style}) == 0) {
          add("MODEL", n, "STY_CODE",
              fmt::format("style code \"{}\" is not a style of model line \"{}\" in STYLE.DBF",
                          style, line));
        } else if (found != lines.end() && !found->second && !style.empty()) {
          add("MODEL", n, "STY_CODE",
              fmt::format(
                  "model line \"{}\" has no styles, so the style code must be blank, not \"{}\"",
                  line, style));
        }
      }
    }
    check_colours(lines);
    check_features(model_codes);
    check_categories("SPEC", "SPEC_CAT", "specification");
  }

  void check_colours(const std::map<std::string, bool>& lines) {
    if (!usable("COLORM")) return;
    const Loaded& table = at("COLORM");
    std::set<std::string> names;
    if (usable("COLOR")) {
      for (uint32_t n = 1; n <= at("COLOR").records(); ++n)
        names.insert(at("COLOR").value(n, "CLR_CODE"));
    }
    std::set<std::string> coloured;
    for (int i = 0; i < 70; ++i) {
      for (const char* channel : {"R", "G", "B"}) {
        const std::string field = fmt::format("{}{:02}", channel, i);
        if (table.field(field) < 0) add("COLORM", 0, field, "the field is missing");
      }
    }
    for (uint32_t n = 1; n <= table.records(); ++n) {
      const std::string line = upper(table.value(n, "MLL_CODE"));
      const std::string colour = table.value(n, "CLR_CODE");
      coloured.insert(line);
      if (usable("MODELLIN") && lines.count(line) == 0) {
        add("COLORM", n, "MLL_CODE",
            fmt::format("model line code \"{}\" is not in MODELLIN.DBF", line));
      }
      if (usable("COLOR") && names.count(colour) == 0) {
        add("COLORM", n, "CLR_CODE",
            fmt::format("colour code \"{}\" is not in COLOR.DBF: the model line gets no colours",
                        colour));
      }
    }
    for (const auto& entry : lines) {
      if (coloured.count(entry.first) == 0) {
        add("COLORM", 0, "MLL_CODE", fmt::format("model line \"{}\" has no colours", entry.first));
      }
    }
  }

  void check_features(const std::map<std::string, uint32_t>& model_codes) {
    if (!usable("FEATLINK")) return;
    const Loaded& links = at("FEATLINK");
    std::set<std::string> texts;
    if (usable("FEATTEXT")) {
      for (uint32_t n = 1; n <= at("FEATTEXT").records(); ++n)
        texts.insert(at("FEATTEXT").value(n, "CODE"));
    }
    std::set<std::string> linked;
    for (uint32_t n = 1; n <= links.records(); ++n) {
      const std::string model = links.value(n, "MOD_CODE");
      const std::string code = links.value(n, "CODE");
      linked.insert(upper(model));
      if (usable("MODEL") && model_codes.count(model) == 0) {
        add("FEATLINK", n, "MOD_CODE", fmt::format("model code \"{}\" is not in MODEL.DBF", model));
      }
      if (usable("FEATTEXT") && texts.count(code) == 0) {
        add("FEATLINK", n, "CODE",
            fmt::format("feature code \"{}\" is not in FEATTEXT.DBF: the model gets no features",
                        code));
      }
    }
    for (const auto& entry : model_codes) {
      if (linked.count(upper(entry.first)) == 0) {
        add("MODEL", entry.second, "MOD_CODE",
            fmt::format("model \"{}\" has no features in FEATLINK.DBF", entry.first));
      }
    }
    check_categories("FEATTEXT", "FEAT_CAT", "feature");
  }

  // Every type of TABLE is listed by CATEGORIES; a category type is listed once.
  void check_categories(const std::string& table, const std::string& categories, const char* what) {
    if (!usable(table) || !usable(categories)) return;
    std::set<std::string> types;
    const Loaded& list = at(categories);
    if (list.records() == 0)
      add(categories, 0, "", fmt::format("the table has no category: no {} is listed", what));
    for (uint32_t n = 1; n <= list.records(); ++n) {
      const std::string type = upper(list.value(n, "TYPE"));
      if (!types.insert(type).second) {
        add(categories, n, "TYPE", fmt::format("category type \"{}\" is listed twice", type));
      }
    }
    const Loaded& entries = at(table);
    for (uint32_t n = 1; n <= entries.records(); ++n) {
      const std::string type = upper(entries.value(n, "TYPE"));
      if (types.count(type) == 0) {
        add(table, n, "TYPE",
            fmt::format("{} type \"{}\" is in no category of {}.DBF: it is never listed", what,
                        type, categories));
      }
    }
  }

  // Packages, options, added options and adjustments.
  void check_options() {
    std::set<std::string> options;
    if (usable("OPTION")) {
      for (uint32_t n = 1; n <= at("OPTION").records(); ++n)
        options.insert(at("OPTION").value(n, "OPT_CODE"));
    }
    auto known_option = [&](const std::string& table, uint32_t n, const char* field,
                            const std::string& code) {
      if (usable("OPTION") && options.count(code) == 0) {
        add(table, n, field, fmt::format("option code \"{}\" is not in OPTION.DBF", code));
      }
    };
    using Package = std::pair<std::string, std::string>;
    std::map<std::string, int> packages_per_model;
    std::set<Package> packages;
    std::map<Package, uint32_t> package_record;
    std::set<std::string> model_codes;
    if (usable("MODEL")) {
      for (uint32_t n = 1; n <= at("MODEL").records(); ++n)
        model_codes.insert(at("MODEL").value(n, "MOD_CODE"));
    }
    if (usable("OPTIONP")) {
      const Loaded& table = at("OPTIONP");
      for (uint32_t n = 1; n <= table.records(); ++n) {
        const std::string model = table.value(n, "MOD_CODE");
        const Package package{model, table.value(n, "PKG_CODE")};
        if (usable("MODEL") && model_codes.count(model) == 0) {
          add("OPTIONP", n, "MOD_CODE",
              fmt::format("model code \"{}\" is not in MODEL.DBF", model));
        }
        if (++packages_per_model[model] == 7) {
          add("OPTIONP", n, "MOD_CODE",
              fmt::format("model \"{}\" has more than 6 packages: it gets no PEP map", model));
        }
        packages.insert(package);
        package_record.emplace(package, n);
      }
      for (const std::string& model : model_codes) {
        if (packages_per_model.count(model) == 0) {
          add("OPTIONP", 0, "MOD_CODE", fmt::format("model \"{}\" has no packages", model));
        }
      }
    }
    // The variable list of each package: its "O" options and their added options.
    std::map<Package, std::set<std::string>> variable;
    std::set<Package> listed;
    std::set<std::tuple<std::string, std::string, std::string>> parents;
    if (usable("POPTION")) {
      const Loaded& table = at("POPTION");
      for (uint32_t n = 1; n <= table.records(); ++n) {
        const Package package{table.value(n, "MOD_CODE"), table.value(n, "PKG_CODE")};
        const std::string code = table.value(n, "OPT_CODE");
        const std::string list = upper(table.value(n, "AUTOSELECT"));
        listed.insert(package);
        if (usable("OPTIONP") && packages.count(package) == 0) {
          add("POPTION", n, "PKG_CODE",
              fmt::format("package \"{}\" of model \"{}\" is not in OPTIONP.DBF", package.second,
                          package.first));
        }
        if (list != "X" && list != "O") {
          add("POPTION", n, "AUTOSELECT",
              fmt::format("\"{}\" puts option \"{}\" in no list (X: fixed, O: variable)", list,
                          code));
          continue;
        }
        known_option("POPTION", n, "OPT_CODE", code);
        if (list == "O") {
          variable[package].insert(code);
          parents.insert({package.first, package.second, code});
        }
      }
      for (const auto& [package, n] : package_record) {
        if (listed.count(package) == 0) {
          add("OPTIONP", n, "PKG_CODE",
              fmt::format("package \"{}\" of model \"{}\" has no options in POPTION.DBF",
                          package.second, package.first));
        }
      }
    }
    if (usable("COPTION")) {
      const Loaded& table = at("COPTION");
      std::map<std::tuple<std::string, std::string, std::string>, int> added;
      for (uint32_t n = 1; n <= table.records(); ++n) {
        const auto parent = std::make_tuple(table.value(n, "MOD_CODE"), table.value(n, "PKG_CODE"),
                                            table.value(n, "OPT_CODE"));
        const std::string code = table.value(n, "OPT_ADD");
        known_option("COPTION", n, "OPT_CODE", std::get<2>(parent));
        known_option("COPTION", n, "OPT_ADD", code);
        if (usable("POPTION") && parents.count(parent) == 0) {
          add("COPTION", n, "OPT_CODE",
              fmt::format("option \"{}\" is not a variable option of package \"{}\" of model "
                          "\"{}\": the added option is "
                          "never shown",
                          std::get<2>(parent), std::get<1>(parent), std::get<0>(parent)));
        } else {
          variable[{std::get<0>(parent), std::get<1>(parent)}].insert(code);
        }
        if (++added[parent] == 6) {
          add("COPTION", n, "OPT_ADD",
              fmt::format(
                  "option \"{}\" has more than 5 added options; the library keeps the first 5",
                  std::get<2>(parent)));
        }
      }
    }
    if (usable("OPTIONCC")) {
      const Loaded& table = at("OPTIONCC");
      std::map<std::tuple<std::string, std::string, std::string>, int> adjustments;
      for (uint32_t n = 1; n <= table.records(); ++n) {
        const Package package{table.value(n, "MOD_CODE"), table.value(n, "PKG_CODE")};
        const std::string source = table.value(n, "OPT_CODE");
        const std::string target = table.value(n, "OPT_ADJ");
        known_option("OPTIONCC", n, "OPT_CODE", source);
        known_option("OPTIONCC", n, "OPT_ADJ", target);
        if (usable("OPTIONP") && packages.count(package) == 0) {
          add("OPTIONCC", n, "PKG_CODE",
              fmt::format("package \"{}\" of model \"{}\" is not in OPTIONP.DBF", package.second,
                          package.first));
          continue;
        }
        if (!usable("POPTION")) continue;
        const std::set<std::string>& list = variable[package];
        if (list.count(source) == 0) {
          add("OPTIONCC", n, "OPT_CODE",
              fmt::format("option \"{}\" is not in the variable list of package \"{}\": the "
                          "adjustment is never made",
                          source, package.second));
        } else if (list.count(target) == 0) {
          add("OPTIONCC", n, "OPT_ADJ",
              fmt::format("option \"{}\" is not in the variable list of package \"{}\": the "
                          "adjustment is never made",
                          target, package.second));
        } else if (++adjustments[{package.first, package.second, source}] == 9) {
          add("OPTIONCC", n, "OPT_CODE",
              fmt::format(
                  "option \"{}\" has more than 8 adjustments; the library keeps the first 8",
                  source));
        }
      }
    }
  }

  // Character and memo texts holding bytes that the table's code page does not define.
  void check_code_page(const TableRule& rule, const Loaded& table) {
    if (!table.codec.has_value()) return;
    const text::TextCodec& codec = table.codec.value();
    const auto& fields = table.table().fields();
    for (uint32_t n = 1; n <= table.records(); ++n) {
      const Bytes record = table.table().record(n);
      for (const engine::FieldInfo& field : fields) {
        if (field.type != 'C' && field.type != 'M') continue;
        std::string_view text;
        if (field.type == 'C') {
          text = engine::as_text(engine::Table::field_bytes(record, field));
        } else {
          if (!table.files->memo) continue;
          const engine::Result<Bytes> memo = table.files->memo_bytes(record, field);
          if (!memo.ok()) continue;  // an unreadable memo is reported on its own
          text = engine::as_text(*memo);
        }
        const std::optional<std::size_t> at = codec.first_undefined(text);
        if (!at) continue;
        add(rule.name, n, field.name,
            fmt::format("byte 0x{:02X} (at {}) is not a character of {}, the table's code page: "
                        "velk shows it as U+FFFD",
                        static_cast<unsigned char>(text[*at]), *at + 1, codec.page().name));
      }
    }
  }

  // Memo texts of OPTION that cannot be read.
  void check_descriptions() {
    if (!usable("OPTION")) return;
    const Loaded& table = at("OPTION");
    const int f = table.field("TEXT");
    if (f < 0 || !table.table().fields()[static_cast<std::size_t>(f)].is_memo() ||
        !table.files->memo)
      return;
    for (uint32_t n = 1; n <= table.records(); ++n) {
      engine::Result<Bytes> memo = table.files->memo_bytes(
          table.table().record(n), table.table().fields()[static_cast<std::size_t>(f)]);
      if (!memo.ok())
        add("OPTION", n, "TEXT", "the memo text cannot be read: " + memo.status().message());
    }
  }

  std::filesystem::path dir_;
  const text::CodePage* fallback_;  // for tables whose header names no known code page
  std::map<std::string, Loaded> tables_;
  std::vector<Finding> findings_;
};

}  // namespace

std::vector<Finding> check_catalogue(const std::filesystem::path& dir,
                                     const text::CodePage* fallback) {
  return Checker(dir, fallback).run();
}

nlohmann::ordered_json report(const std::filesystem::path& dir,
                              const std::vector<Finding>& findings) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const Finding& f : findings) {
    list.push_back(
        {{"table", f.table}, {"record", f.record}, {"field", f.field}, {"message", f.message}});
  }
  return {{"catalogue", text::valid_utf8(dir.string())},
          {"tables", table_rules().size()},
          {"problems", findings.size()},
          {"findings", list}};
}

int run(const std::filesystem::path& dir, bool json, const text::CodePage* fallback) {
  const std::vector<Finding> findings = check_catalogue(dir, fallback);
  const std::size_t tables = table_rules().size();
  if (json) {
    fmt::print("{}\n", report(dir, findings)
                           .dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
  } else {
    for (const Finding& f : findings) {
      std::string where = f.table;
      if (f.record > 0) where += fmt::format(" record {}", f.record);
      if (!f.field.empty()) where += " " + f.field;
      fmt::print("{}: {}\n", where, f.message);
    }
    if (findings.empty()) {
      fmt::print("velk check: {} tables of {}: no problems found\n", tables, dir.string());
    } else {
      fmt::print("velk check: {} tables of {}: {} problem{}\n", tables, dir.string(),
                 findings.size(), findings.size() == 1 ? "" : "s");
    }
  }
  return findings.empty() ? 0 : 1;
}

}  // namespace velk::check
