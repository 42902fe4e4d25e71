// velk check, the features: the links of the models (FEATLINK), the feature texts (FEATTEXT)
// and the category tables that list features and specifications (FEAT_CAT, SPEC_CAT).
#include <set>

#include <fmt/core.h>

#include "check_core.h"

namespace velk::check {

// Checks the links in both directions: each FEATLINK record against the models and the feature
// texts, then each model against the links. MODEL_CODES comes from check_models, so that has to
// run first.
void check_features(Catalogue& catalogue, const std::map<std::string, uint32_t>& model_codes) {
  if (!catalogue.usable("FEATLINK")) return;
  const Loaded& links = catalogue.at("FEATLINK");
  const bool texts_usable = catalogue.usable("FEATTEXT");
  const std::set<std::string> texts =
      texts_usable ? catalogue.at("FEATTEXT").value_set("CODE") : std::set<std::string>{};
  std::set<std::string> linked;
  for (uint32_t n = 1; n <= links.records(); ++n) {
    const std::string model = links.value(n, "MOD_CODE");
    const std::string code = links.value(n, "CODE");
    // Collected in upper case while the lookup below is exact. A link to "ab1" for model "AB1" is
    // therefore reported at its own record, but the model is not reported a second time as having
    // no features.
    linked.insert(upper(model));
    if (catalogue.usable("MODEL") && model_codes.count(model) == 0) {
      catalogue.add("FEATLINK", n, "MOD_CODE",
                    fmt::format("model code \"{}\" is not in MODEL.DBF", model));
    }
    // Without the test of texts_usable the empty set would report every link.
    if (texts_usable && texts.count(code) == 0) {
      catalogue.add("FEATLINK", n, "CODE",
                    fmt::format("feature code \"{}\" is not in FEATTEXT.DBF: the model gets no "
                                "features",
                                code));
    }
  }
  for (const auto& entry : model_codes) {
    if (linked.count(upper(entry.first)) == 0) {
      catalogue.add("MODEL", entry.second, "MOD_CODE",
                    fmt::format("model \"{}\" has no features in FEATLINK.DBF", entry.first));
    }
  }
  check_categories(catalogue, "FEATTEXT", "FEAT_CAT", "feature");
}

void check_categories(Catalogue& catalogue, const std::string& table, const std::string& categories,
                      const char* what) {
  // Both tables are needed: with an empty set of types from an unopened category table, every
  // entry would seem unlisted.
  if (!catalogue.usable(table) || !catalogue.usable(categories)) return;
  std::set<std::string> types;
  const Loaded& list = catalogue.at(categories);
  if (list.records() == 0) {
    catalogue.add(categories, 0, "",
                  fmt::format("the table has no category: no {} is listed", what));
  }
  for (uint32_t n = 1; n <= list.records(); ++n) {
    const std::string type = upper(list.value(n, "TYPE"));
    // insert() fails for a type already seen, so the first record passes and each later one is
    // reported: a type at records 2, 5 and 9 gives findings at 5 and 9.
    if (!types.insert(type).second) {
      catalogue.add(categories, n, "TYPE",
                    fmt::format("category type \"{}\" is listed twice", type));
    }
  }
  const Loaded& entries = catalogue.at(table);
  for (uint32_t n = 1; n <= entries.records(); ++n) {
    // Types are compared in upper case on both sides, so "a" matches category "A".
    const std::string type = upper(entries.value(n, "TYPE"));
    if (types.count(type) == 0) {
      catalogue.add(table, n, "TYPE",
                    fmt::format("{} type \"{}\" is in no category of {}.DBF: it is never listed",
                                what, type, categories));
    }
  }
}

}  // namespace velk::check
