// velk check, the options: packages (OPTIONP), their options (POPTION), the option texts
// (OPTION), added options (COPTION) and adjustments (OPTIONCC).
#include <set>
#include <tuple>
#include <utility>

#include <fmt/core.h>

#include "check_core.h"
#include "velk600.h"

namespace velk::check {

namespace {

using Package = std::pair<std::string, std::string>;               // model, package
using Parent = std::tuple<std::string, std::string, std::string>;  // model, package, option

// What the checks of one options table leave for those of the next.
struct Options {
  // The option codes are read once here and used by all the checks, so the catalogue's tables must
  // have been opened before this is built.
  explicit Options(Catalogue& c) : catalogue(c) {
    if (catalogue.usable("OPTION")) codes = catalogue.at("OPTION").value_set("OPT_CODE");
  }

  // Reports CODE of record N of TABLE when OPTION does not have it.
  void known(const std::string& table, uint32_t n, const char* field, const std::string& code) {
    // An unopened OPTION leaves the set empty; testing the table first avoids a finding for every
    // code. The comparison respects case.
    if (catalogue.usable("OPTION") && codes.count(code) == 0) {
      catalogue.add(table, n, field, fmt::format("option code \"{}\" is not in OPTION.DBF", code));
    }
  }
  void check_packages();
  void check_package_options();
  void check_added_options();
  void check_adjustments();

  // Held by reference: the checks add their findings straight to the caller's catalogue, which
  // must outlive this object.
  Catalogue& catalogue;
  std::set<std::string> codes;                 // of OPTION
  std::set<Package> packages;                  // of OPTIONP
  // With a repeated package this is the first of its records, where a finding about the whole
  // package is placed.
  std::map<Package, uint32_t> package_record;  // the OPTIONP record of each package
  // The variable list of each package: its "O" options and their added options.
  std::map<Package, std::set<std::string>> variable;
  std::set<Parent> parents;  // the "O" options of POPTION
};

// Fills packages and package_record, which the later checks compare with. If OPTIONP did not open
// both stay empty, so those checks test the table before they call a package unknown.
void Options::check_packages() {
  if (!catalogue.usable("OPTIONP")) return;
  const bool models = catalogue.usable("MODEL");
  const std::set<std::string> model_codes =
      models ? catalogue.at("MODEL").value_set("MOD_CODE") : std::set<std::string>{};
  std::map<std::string, int> packages_per_model;
  const Loaded& table = catalogue.at("OPTIONP");
  for (uint32_t n = 1; n <= table.records(); ++n) {
    const std::string model = table.value(n, "MOD_CODE");
    const Package package{model, table.value(n, "PKG_CODE")};
    if (models && model_codes.count(model) == 0) {
      catalogue.add("OPTIONP", n, "MOD_CODE",
                    fmt::format("model code \"{}\" is not in MODEL.DBF", model));
    }
    // Comparing for equality with one past the limit reports a model once, at the record that
    // crosses it: with a limit of 4, the fifth record is reported and the sixth is not. Records
    // are counted, so a repeated package counts again.
    if (++packages_per_model[model] == VELK_PEP_MAP_PACKAGES + 1) {
      catalogue.add("OPTIONP", n, "MOD_CODE",
                    fmt::format("model \"{}\" has more than {} packages: it gets no PEP map", model,
                                static_cast<int>(VELK_PEP_MAP_PACKAGES)));
    }
    packages.insert(package);
    package_record.emplace(package, n);
  }
  // The opposite direction, from the models to their packages. The set is empty when MODEL did not
  // open, and holds a repeated model code once, so a model gets one finding at most.
  for (const std::string& model : model_codes) {
    if (packages_per_model.count(model) == 0) {
      catalogue.add("OPTIONP", 0, "MOD_CODE", fmt::format("model \"{}\" has no packages", model));
    }
  }
}

void Options::check_package_options() {
  if (!catalogue.usable("POPTION")) return;
  const Loaded& table = catalogue.at("POPTION");
  std::set<Package> listed;
  for (uint32_t n = 1; n <= table.records(); ++n) {
    const Package package{table.value(n, "MOD_CODE"), table.value(n, "PKG_CODE")};
    const std::string code = table.value(n, "OPT_CODE");
    const std::string list = upper(table.value(n, "AUTOSELECT"));
    // Noted before the list is checked, so a package whose options are all in no list is not also
    // reported as having no options.
    listed.insert(package);
    if (catalogue.usable("OPTIONP") && packages.count(package) == 0) {
      catalogue.add("POPTION", n, "PKG_CODE",
                    fmt::format("package \"{}\" of model \"{}\" is not in OPTIONP.DBF",
                                package.second, package.first));
    }
    // The value was put in upper case above, so "x" and "o" are accepted; a blank is not.
    if (list != "X" && list != "O") {
      catalogue.add(
          "POPTION", n, "AUTOSELECT",
          fmt::format("\"{}\" puts option \"{}\" in no list (X: fixed, O: variable)", list, code));
      // An option in no list is neither looked up in OPTION nor added to the sets that the next
      // checks use.
      continue;
    }
    known("POPTION", n, "OPT_CODE", code);
    // Only variable options are kept. A fixed one passes here, but an added option or an
    // adjustment that names it is reported later.
    if (list == "O") {
      variable[package].insert(code);
      // Kept apart from the variable list, which check_added_options extends. An added option so
      // enters the list for adjustments without becoming a parent of further added options.
      parents.insert({package.first, package.second, code});
    }
  }
  // Empty when OPTIONP did not open, so no package is reported then.
  for (const auto& [package, n] : package_record) {
    if (listed.count(package) == 0) {
      catalogue.add("OPTIONP", n, "PKG_CODE",
                    fmt::format("package \"{}\" of model \"{}\" has no options in POPTION.DBF",
                                package.second, package.first));
    }
  }
}

void Options::check_added_options() {
  if (!catalogue.usable("COPTION")) return;
  const Loaded& table = catalogue.at("COPTION");
  std::map<Parent, int> added;
  for (uint32_t n = 1; n <= table.records(); ++n) {
    const auto parent = std::make_tuple(table.value(n, "MOD_CODE"), table.value(n, "PKG_CODE"),
                                        table.value(n, "OPT_CODE"));
    const std::string code = table.value(n, "OPT_ADD");
    known("COPTION", n, "OPT_CODE", std::get<2>(parent));
    known("COPTION", n, "OPT_ADD", code);
    // With POPTION unopened no parent can be judged, and the added option is taken as it is.
    if (catalogue.usable("POPTION") && parents.count(parent) == 0) {
      catalogue.add("COPTION", n, "OPT_CODE",
                    fmt::format("option \"{}\" is not a variable option of package \"{}\" of "
                                "model \"{}\": the added option is never shown",
                                std::get<2>(parent), std::get<1>(parent), std::get<0>(parent)));
    } else {
      // Adjustments may name added options as well as "O" options, so the list has to be complete
      // before check_adjustments reads it.
      variable[{std::get<0>(parent), std::get<1>(parent)}].insert(code);
    }
    // The count is kept per model, package and option, and reports the crossing of the limit once.
    // Records whose parent is unknown count too.
    if (++added[parent] == VELK_ADDED_OPTIONS + 1) {
      catalogue.add("COPTION", n, "OPT_ADD",
                    fmt::format("option \"{0}\" has more than {1} added options; the library "
                                "keeps the first {1}",
                                std::get<2>(parent), static_cast<int>(VELK_ADDED_OPTIONS)));
    }
  }
}

void Options::check_adjustments() {
  if (!catalogue.usable("OPTIONCC")) return;
  const Loaded& table = catalogue.at("OPTIONCC");
  std::map<Parent, int> adjustments;
  for (uint32_t n = 1; n <= table.records(); ++n) {
    const Package package{table.value(n, "MOD_CODE"), table.value(n, "PKG_CODE")};
    const std::string source = table.value(n, "OPT_CODE");
    const std::string target = table.value(n, "OPT_ADJ");
    known("OPTIONCC", n, "OPT_CODE", source);
    known("OPTIONCC", n, "OPT_ADJ", target);
    if (catalogue.usable("OPTIONP") && packages.count(package) == 0) {
      catalogue.add("OPTIONCC", n, "PKG_CODE",
                    fmt::format("package \"{}\" of model \"{}\" is not in OPTIONP.DBF",
                                package.second, package.first));
      // An unknown package has no variable list to search, so a second finding for the same record
      // would add nothing.
      continue;
    }
    // The lists come from POPTION; without it every option would seem to be missing.
    if (!catalogue.usable("POPTION")) continue;
    // operator[] makes an empty list for a package without variable options, and the adjustment is
    // then reported at OPT_CODE.
    const std::set<std::string>& list = variable[package];
    // The source is tested first and one field at most is reported. With the list A1 and B2, an
    // adjustment from A1 to C3 is reported at OPT_ADJ and names C3; one from C3 to D4 is reported
    // at OPT_CODE.
    const char* missing = list.count(source) == 0   ? "OPT_CODE"
                          : list.count(target) == 0 ? "OPT_ADJ"
                                                    : nullptr;
    if (missing != nullptr) {
      catalogue.add("OPTIONCC", n, missing,
                    fmt::format("option \"{}\" is not in the variable list of package \"{}\": "
                                "the adjustment is never made",
                                list.count(source) == 0 ? source : target, package.second));
    } else if (++adjustments[{package.first, package.second, source}] ==
               VELK_OPTION_ADJUSTMENTS + 1) {
      catalogue.add("OPTIONCC", n, "OPT_CODE",
                    fmt::format("option \"{0}\" has more than {1} adjustments; the library keeps "
                                "the first {1}",
                                source, static_cast<int>(VELK_OPTION_ADJUSTMENTS)));
    }
  }
}

}  // namespace

// The order matters: packages are collected first, then their variable options, then the added
// options that extend those lists, and the adjustments are checked against the result.
void check_options(Catalogue& catalogue) {
  Options options(catalogue);
  options.check_packages();
  options.check_package_options();
  options.check_added_options();
  options.check_adjustments();
}

void check_descriptions(Catalogue& catalogue) {
  if (!catalogue.usable("OPTION")) return;
  const Loaded& table = catalogue.at("OPTION");
  const int f = table.field("TEXT");
  // The index is tested before it is used. A TEXT field of another type is reported by
  // check_fields, so it is passed over in silence here.
  if (f < 0 || !table.table().fields()[static_cast<std::size_t>(f)].is_memo() || !table.files->memo)
    return;
  for (uint32_t n = 1; n <= table.records(); ++n) {
    // The text itself is not used, only whether it can be read. check_code_page skips unreadable
    // memos and leaves them to this check.
    engine::Result<engine::Bytes> memo = table.files->memo_bytes(
        table.table().record(n), table.table().fields()[static_cast<std::size_t>(f)]);
    if (!memo.ok()) {
      catalogue.add("OPTION", n, "TEXT",
                    "the memo text cannot be read: " + memo.status().message());
    }
  }
}

}  // namespace velk::check
