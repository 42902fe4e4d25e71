// velk check, the model tables: makes and model lines (MODELLIN, with the profile values by
// position), styles (STYLE) and models (MODEL, with the specification codes by position).
#include <algorithm>
#include <optional>
#include <set>
#include <utility>

#include <fmt/core.h>

#include "check_core.h"

namespace velk::check {

namespace {

// A specification code that stands for no specification.
bool invalid_spec_code(std::string_view code) {
  // Blanks and case are ignored for these codes: "ddd " becomes "DDD" and is accepted as no
  // specification, as is a wholly blank field.
  const std::string text = upper(trim_right(code));
  return text.empty() || text == "DDD" || text == "EEE" || text == "FFF" || text == "PPP";
}

std::string joined_makes() {
  std::string out;
  // The separator goes in front of each name after the first; the padding of the names is cut for
  // display only.
  for (const std::string& make : writer::make_names()) {
    out += (out.empty() ? "" : ", ") + trim_right(make);
  }
  return out;
}

// The model lines by code with their style flags.
std::map<std::string, bool> check_model_lines(Catalogue& catalogue) {
  std::map<std::string, bool> lines;
  // An empty result can mean an unopened table as well as one without records, so users of the map
  // test usable("MODELLIN") before they report a line as unknown.
  if (!catalogue.usable("MODELLIN")) return lines;
  const std::vector<std::string> makes = writer::make_names();
  const Loaded& table = catalogue.at("MODELLIN");
  for (uint32_t n = 1; n <= table.records(); ++n) {
    // The make is read with raw(), not value(): it is compared whole with the names of
    // make_names(), and cutting its trailing blanks would make a padded name fail to match.
    const std::string make = upper(table.raw(n, table.field("MAKE")));
    if (std::find(makes.begin(), makes.end(), make) == makes.end()) {
      catalogue.add("MODELLIN", n, "MAKE",
                    fmt::format("make \"{}\" is none of {}", trim_right(make), joined_makes()));
    }
    const std::string code = upper(table.value(n, "MODLINECOD"));
    if (lines.count(code) != 0)
      catalogue.add("MODELLIN", n, "MODLINECOD",
                    fmt::format("model line code \"{}\" is used twice", code));
    // c_str() makes this work for an empty text too: its first character is then the closing NUL,
    // which counts as no style flag.
    const char flag = table.raw(n, table.field("STYLEFLAG")).c_str()[0];
    lines[code] = flag == 'T' || flag == 't' || flag == 'Y' || flag == 'y';
  }
  return lines;
}

// The (model line, style) pairs of STYLE.
std::set<std::pair<std::string, std::string>> check_styles(
    Catalogue& catalogue, const std::map<std::string, bool>& lines) {
  // The pairs go back to check_models, which tests each model's style against its own line; a
  // style code that exists only under another line does not count.
  std::set<std::pair<std::string, std::string>> styles;
  std::set<std::string> styled_lines_with_styles;
  std::map<std::string, std::pair<std::string, uint32_t>> style_names;  // code -> name, record
  if (catalogue.usable("STYLE")) {
    const Loaded& table = catalogue.at("STYLE");
    for (uint32_t n = 1; n <= table.records(); ++n) {
      const std::string line = upper(table.value(n, "MLL_CODE"));
      const std::string style = upper(table.value(n, "STY_CODE"));
      // With MODELLIN unopened the map is empty and would make every line look unknown, hence the
      // test of the table first.
      if (catalogue.usable("MODELLIN") && lines.count(line) == 0) {
        catalogue.add("STYLE", n, "MLL_CODE",
                      fmt::format("model line code \"{}\" is not in MODELLIN.DBF", line));
      }
      if (style.size() < 3) {
        catalogue.add("STYLE", n, "STY_CODE",
                      fmt::format("style code \"{}\" is shorter than 3 characters", style));
      }
      styles.insert({line, style});
      styled_lines_with_styles.insert(line);
      // The library names a style by the first STYLE record of its code, whatever the line.
      const std::string name = table.value(n, "STY_NAME");
      // emplace() leaves an existing entry alone, so the map keeps the first record of each style
      // code. If record 4 names "ABC" Sport and record 9 names it Touring, record 9 is reported
      // and refers to record 4; a repeat with the same name is accepted.
      const auto named = style_names.emplace(style, std::make_pair(name, n));
      if (!named.second && named.first->second.first != name) {
        catalogue.add("STYLE", n, "STY_CODE",
                      fmt::format("style code \"{}\" is also record {}'s, named \"{}\": the "
                                  "library shows one name for both",
                                  style, named.first->second.second, named.first->second.first));
      }
    }
  }
  // The opposite direction: each line flagged as styled needs at least one STYLE record. The
  // finding has record 0 because the map keeps only the flag of a line, not its record number.
  for (const auto& [line, styled] : lines) {
    if (styled && catalogue.usable("STYLE") && styled_lines_with_styles.count(line) == 0) {
      catalogue.add("MODELLIN", 0, "STYLEFLAG",
                    fmt::format("model line \"{}\" is divided into styles but STYLE.DBF has "
                                "none for it",
                                line));
    }
  }
  return styles;
}

// The positional fields of TABLE: the table, the records of its label table LABELS, which each
// name one field after the FIRST fixed ones, and the number of its fields, reported when too
// few for the labels (of kind WHAT). Nothing when TABLE cannot be read.
struct Positional {
  // A reference into the catalogue's map, whose entries keep their address when others are added;
  // it must not outlive the catalogue.
  const Loaded& table;
  int32_t labels = 0;
  int32_t fields = 0;
};

std::optional<Positional> positional(Catalogue& catalogue, const std::string& table,
                                     const std::string& labels, int32_t first, const char* what) {
  // The caller stops on nullopt. A table that merely has too few fields is still returned, so the
  // callers must bound their loops by the number of fields as well as by the labels.
  if (!catalogue.usable(table)) return std::nullopt;
  // An unopened label table counts as no labels, which leaves the callers' loops with nothing to
  // do and raises no finding here.
  const Positional found{
      catalogue.at(table),
      catalogue.usable(labels) ? static_cast<int32_t>(catalogue.at(labels).records()) : 0,
      static_cast<int32_t>(catalogue.at(table).table().fields().size())};
  // FIRST is both the number of fixed fields and the index of the first positional one. With 10
  // fixed fields and 40 labels the table needs 50 fields; one with 45 is reported.
  if (found.fields < first + found.labels) {
    catalogue.add(table, 0, "",
                  fmt::format("the table has {} fields; {} {} labels need {}", found.fields,
                              found.labels, what, first + found.labels));
  }
  return found;
}

void check_profile_values(Catalogue& catalogue) {
  constexpr int32_t kProfile = writer::kFirstProfileField;
  const auto found = positional(catalogue, "MODELLIN", "MODLILAB", kProfile, "profile");
  if (!found) return;
  const Loaded& lines = found->table;
  // Label i belongs to field kProfile + i, and the first two are not measured here. With 5 labels
  // the fields at kProfile + 2 to kProfile + 4 are read; the second condition keeps the index
  // inside a table that has fewer fields than labels.
  for (int32_t i = 2; i < found->labels && kProfile + i < found->fields; ++i) {
    for (uint32_t n = 1; n <= lines.records(); ++n) {
      // value() has cut the trailing blanks, so a wide field is reported only for the characters
      // it really holds.
      const std::string value = lines.value(n, kProfile + i);
      if (value.size() > static_cast<std::size_t>(writer::kProfileWidth)) {
        catalogue.add(
            "MODELLIN", n,
            lines.table().fields()[std::size_t{kProfile} + static_cast<std::size_t>(i)].name,
            fmt::format("profile value \"{}\" is {} characters; the library keeps {}", value,
                        value.size(), writer::kProfileWidth));
      }
    }
  }
}

void check_spec_codes(Catalogue& catalogue) {
  constexpr int32_t kSpecs = writer::kFirstSpecField;
  const auto found = positional(catalogue, "MODEL", "MODELLAB", kSpecs, "specification");
  if (!found) return;
  const Loaded& models = found->table;
  // When SPEC did not open, the lengths are still checked but the lookups are left out, since the
  // empty set would reject every code.
  const bool spec = catalogue.usable("SPEC");
  const std::set<std::string> codes =
      spec ? catalogue.at("SPEC").value_set("CODE") : std::set<std::string>{};
  // Specifications are read from the first label on, again stopping at whichever ends first, the
  // labels or the fields.
  for (int32_t i = 0; i < found->labels && kSpecs + i < found->fields; ++i) {
    const std::string field =
        models.table().fields()[std::size_t{kSpecs} + static_cast<std::size_t>(i)].name;
    for (uint32_t n = 1; n <= models.records(); ++n) {
      const std::string code = models.value(n, kSpecs + i);
      // The length comes first, so a code that is too long gives one finding and is not looked up
      // as well. The lookup itself respects case: "abc" is not found when SPEC has "ABC".
      if (code.size() > static_cast<std::size_t>(writer::kSpecCodeWidth)) {
        catalogue.add("MODEL", n, field,
                      fmt::format("specification code \"{}\" is longer than {} characters", code,
                                  writer::kSpecCodeWidth));
      } else if (!invalid_spec_code(code) && spec && codes.count(code) == 0) {
        catalogue.add("MODEL", n, field,
                      fmt::format("specification code \"{}\" is not in SPEC.DBF", code));
      }
    }
  }
}

}  // namespace

// Both checks work on whole columns, so their findings run field by field and not record by
// record.
void check_positional(Catalogue& catalogue) {
  check_profile_values(catalogue);
  check_spec_codes(catalogue);
}

// The maps returned are the input of check_colours and check_features, so this has to run before
// them. The tables are checked from the top down: lines, then the styles of those lines, then the
// models that use both.
ModelCodes check_models(Catalogue& catalogue) {
  ModelCodes found;
  found.lines = check_model_lines(catalogue);
  const std::set<std::pair<std::string, std::string>> styles = check_styles(catalogue, found.lines);
  // The lines are returned even when MODEL did not open; only the map of models stays empty.
  if (!catalogue.usable("MODEL")) return found;
  std::map<std::string, uint32_t>& model_codes = found.models;
  const Loaded& table = catalogue.at("MODEL");
  for (uint32_t n = 1; n <= table.records(); ++n) {
    const std::string line = upper(table.value(n, "MLL_CODE"));
    const std::string style = upper(table.value(n, "STY_CODE"));
    // Unlike the line and style codes, the model code keeps its case, so "ab1" and "AB1" are two
    // models.
    const std::string code = table.value(n, "MOD_CODE");
    // The first record of a code stays in the map, and later ones are reported against it: a code
    // at records 3, 8 and 12 gives findings at 8 and 12, both naming record 3.
    if (model_codes.count(code) != 0) {
      catalogue.add("MODEL", n, "MOD_CODE",
                    fmt::format("model code \"{}\" is also record {}'s", code, model_codes[code]));
    } else {
      model_codes[code] = n;
    }
    const auto line_found = found.lines.find(line);
    const bool known = line_found != found.lines.end();
    // At most one of these findings is made for a model. A line flagged as styled needs the pair
    // of line and style in STYLE; a line without the flag needs a blank style code. If MODELLIN
    // did not open, no line is known and none of the three branches applies.
    if (catalogue.usable("MODELLIN") && !known) {
      catalogue.add("MODEL", n, "MLL_CODE",
                    fmt::format("model line code \"{}\" is not in MODELLIN.DBF", line));
    } else if (known && line_found->second && catalogue.usable("STYLE") &&
               styles.count({line, style}) == 0) {
      catalogue.add("MODEL", n, "STY_CODE",
                    fmt::format("style code \"{}\" is not a style of model line \"{}\" in "
                                "STYLE.DBF",
                                style, line));
    } else if (known && !line_found->second && !style.empty()) {
      catalogue.add("MODEL", n, "STY_CODE",
                    fmt::format("model line \"{}\" has no styles, so the style code must be "
                                "blank, not \"{}\"",
                                line, style));
    }
  }
  return found;
}

}  // namespace velk::check
