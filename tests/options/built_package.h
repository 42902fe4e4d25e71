// An OPTIONPACKAGE built in memory from a description of its variable list, for tests of the
// menu rules that need no tables. The record points into vectors the object owns.
#ifndef VELK_TESTS_OPTIONS_BUILT_PACKAGE_H
#define VELK_TESTS_OPTIONS_BUILT_PACKAGE_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "options/option_data.h"
#include "velk600.h"

namespace velk::testing {

// One variable-list entry: class, table price, the indexes of its added options and its
// adjustments (target index, amount). Added options are described as entries of their own.
struct EntrySpec {
  char option_class = ' ';
  double price = 0.0;
  std::vector<int16_t> added;
  std::vector<std::pair<int16_t, double>> adjustments;
};

class BuiltPackage {
 public:
  explicit BuiltPackage(std::vector<EntrySpec> entries) : specs_(std::move(entries)) {
    const std::size_t n = specs_.size();
    texts_.resize(n);
    text_ptrs_.resize(n + 1, nullptr);
    classes_.resize(n);
    prices_.resize(n);
    selectable_.resize(n, 1);
    selected_.resize(n, 0);
    added_.assign(n, std::vector<int16_t>(options::kAddedOptionSlots, -1));
    adjustments_.assign(n, std::vector<OPTIONADJUSTMENT>(options::kAdjustmentSlots, {-1, 0.0}));
    for (std::size_t e = 0; e < n; ++e) {
      texts_[e] = "entry " + std::to_string(e);
      text_ptrs_[e] = texts_[e].data();
      classes_[e] = specs_[e].option_class;
      prices_[e] = specs_[e].price;
      for (std::size_t k = 0; k < specs_[e].added.size(); ++k) {
        added_[e][k] = specs_[e].added[k];
        selectable_[specs_[e].added[k]] = 0;
      }
      for (std::size_t k = 0; k < specs_[e].adjustments.size(); ++k) {
        adjustments_[e][k] = {specs_[e].adjustments[k].first, specs_[e].adjustments[k].second};
      }
      added_ptrs_.push_back(added_[e].data());
      adjustment_ptrs_.push_back(adjustments_[e].data());
    }
    record_.iNumVariableList = static_cast<int16_t>(n);
    record_.ppszVariableList = text_ptrs_.data();
    record_.pcClass = classes_.data();
    record_.pdOptionPrices = prices_.data();
    record_.piSelectableMap = selectable_.data();
    record_.piSelectedMap = selected_.data();
    record_.ppiAddedOptions = added_ptrs_.data();
    record_.ppAdjustments = adjustment_ptrs_.data();
  }
  BuiltPackage(const BuiltPackage&) = delete;
  BuiltPackage& operator=(const BuiltPackage&) = delete;

  OPTIONPACKAGE& record() { return record_; }
  const std::vector<EntrySpec>& specs() const { return specs_; }
  int16_t size() const { return record_.iNumVariableList; }
  double price(int16_t e) const { return prices_[e]; }
  bool selectable(int16_t e) const { return selectable_[e] != 0; }
  bool selected(int16_t e) const { return selected_[e] != 0; }

 private:
  std::vector<EntrySpec> specs_;
  std::vector<std::string> texts_;
  std::vector<char*> text_ptrs_;
  std::vector<char> classes_;
  std::vector<double> prices_;
  std::vector<int16_t> selectable_;
  std::vector<int16_t> selected_;
  std::vector<std::vector<int16_t>> added_;
  std::vector<std::vector<OPTIONADJUSTMENT>> adjustments_;
  std::vector<int16_t*> added_ptrs_;
  std::vector<OPTIONADJUSTMENT*> adjustment_ptrs_;
  OPTIONPACKAGE record_{};
};

// Makes PACKAGE package 0 of the loaded option data for its lifetime, so that the host entries
// (IHANDLEOPTIONSMENU, VGETOPTIONSMAPS, GET_OPTIONS_TOTAL) reach it. Nothing must be loaded.
class ScopedLoadedPackage {
 public:
  explicit ScopedLoadedPackage(BuiltPackage& package) {
    options::LoadedOptionData& data = options::loaded_option_data();
    data.packages = &package.record();
    data.package_count = 1;
  }
  ~ScopedLoadedPackage() {
    options::LoadedOptionData& data = options::loaded_option_data();
    data.packages = nullptr;
    data.package_count = 0;
  }
  ScopedLoadedPackage(const ScopedLoadedPackage&) = delete;
  ScopedLoadedPackage& operator=(const ScopedLoadedPackage&) = delete;
};

}  // namespace velk::testing

#endif  // VELK_TESTS_OPTIONS_BUILT_PACKAGE_H
