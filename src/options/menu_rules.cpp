// The option menu rules. They change only the selected and selectable maps and the current
// prices of one package; nothing is read from the tables and nothing is logged.
//
// Option classes: a blank and "O" exclude nothing; every other byte is an exclusive class
// within the package, compared byte for byte (so "o" and "O" differ).
#include "options/menu_rules.h"

#include "options/option_data.h"

namespace velk::options {

namespace {

// Requires both maps as well as an index in range, so callers that pass this check index either
// map without testing it again.
bool is_entry(const OPTIONPACKAGE* package, int16_t entry) {
  return package != nullptr && entry >= 0 && entry < package->iNumVariableList &&
         package->piSelectedMap != nullptr && package->piSelectableMap != nullptr;
}

bool is_exclusive(char option_class) {
  return option_class != ' ' && option_class != 'O';
}

// Adds SIGN × the amounts of ENTRY's adjustments to their targets' prices; true when the
// entry has at least one adjustment.
bool shift_prices(OPTIONPACKAGE& package, int16_t entry, double sign) {
  if (package.ppAdjustments == nullptr || package.pdOptionPrices == nullptr) return false;
  const OPTIONADJUSTMENT* adjustments = package.ppAdjustments[entry];
  if (adjustments == nullptr) return false;
  bool any = false;
  for (int k = 0; k < kAdjustmentSlots; ++k) {
    const int16_t target = adjustments[k].iOption;
    // A target of -1 ends the list early, while any other target out of range is skipped and does
    // not by itself make the result true.
    if (target == -1) break;
    if (target < 0 || target >= package.iNumVariableList) continue;
    package.pdOptionPrices[target] += sign * adjustments[k].dAmount;
    any = true;
  }
  return any;
}

// ENTRY's added options, -1 ending the list early; null when the entry has no block.
const int16_t* added_options(const OPTIONPACKAGE& package, int16_t entry) {
  return package.ppiAddedOptions == nullptr ? nullptr : package.ppiAddedOptions[entry];
}

bool is_added_option(const OPTIONPACKAGE& package, int16_t added) {
  return added >= 0 && added < package.iNumVariableList;
}

}  // namespace

// Counts selectable entries only: with flags 1, 0, 1, 1, item 1 is entry 2. Item numbers therefore
// shift whenever a pick shows or hides an option, and an index must not be kept across picks.
int16_t menu_entry(const OPTIONPACKAGE& package, int16_t item) {
  if (item < 0 || package.piSelectableMap == nullptr) return -1;
  int16_t seen = 0;
  for (int16_t e = 0; e < package.iNumVariableList; ++e) {
    if (package.piSelectableMap[e] == 0) continue;
    if (seen == item) return e;
    ++seen;
  }
  return -1;
}

int16_t pick_menu_item(OPTIONPACKAGE& package, int16_t item) {
  const int16_t picked = menu_entry(package, item);
  // Catches the -1 of a pick that matched nothing, and also a null selected map, which menu_entry
  // does not test.
  if (!is_entry(&package, picked)) return 0;
  // Without a class array the blank stands in; it is not exclusive, so the loop below never reads
  // the null pcClass.
  const char picked_class = package.pcClass == nullptr ? ' ' : package.pcClass[picked];
  int16_t conflict = 0;
  // Only switching an entry on can conflict; a pick that switches it off leaves the rest of its
  // class alone.
  if (package.piSelectedMap[picked] == 0 && is_exclusive(picked_class)) {
    for (int16_t k = 0; k < package.iNumVariableList; ++k) {
      if (k == picked || package.piSelectableMap[k] == 0 || package.piSelectedMap[k] == 0 ||
          package.pcClass[k] != picked_class) {
        continue;
      }
      DESELECT_OPTION(&package, k);
      conflict = 1;
      break;
    }
  }
  // The selected flag decides the direction, which keeps SELECT_OPTION and DESELECT_OPTION from
  // applying or reverting the same adjustments twice in a row.
  const int16_t changed = package.piSelectedMap[picked] != 0 ? DESELECT_OPTION(&package, picked)
                                                             : SELECT_OPTION(&package, picked);
  return conflict != 0 ? 1 : changed;
}

}  // namespace velk::options

extern "C" {

int16_t SELECT_OPTION_ADJUSTMENTS(OPTIONPACKAGE* package, int16_t entry) {
  if (!velk::options::is_entry(package, entry)) return 0;
  return velk::options::shift_prices(*package, entry, 1.0) ? 1 : 0;
}

// Mirrors the select call with the sign reversed: an adjustment of -200 takes a target from 1000
// to 800 on selection and back to 1000 here.
int16_t DESELECT_OPTION_ADJUSTMENTS(OPTIONPACKAGE* package, int16_t entry) {
  if (!velk::options::is_entry(package, entry)) return 0;
  return velk::options::shift_prices(*package, entry, -1.0) ? 1 : 0;
}

// Does not test whether the entry is already selected, so a second call in a row would add its
// adjustments again; callers check the flag first.
int16_t SELECT_OPTION(OPTIONPACKAGE* package, int16_t entry) {
  using velk::options::kAddedOptionSlots;
  if (!velk::options::is_entry(package, entry)) return 0;
  bool has_added = false;
  if (const int16_t* added = velk::options::added_options(*package, entry)) {
    for (int k = 0; k < kAddedOptionSlots && added[k] != -1; ++k) {
      // Set before the range check, so a listed option outside the variable list still makes the
      // result 1.
      has_added = true;
      if (velk::options::is_added_option(*package, added[k])) {
        package->piSelectableMap[added[k]] = 1;
      }
    }
  }
  const int16_t adjusted = SELECT_OPTION_ADJUSTMENTS(package, entry);
  package->piSelectedMap[entry] = 1;
  return has_added ? 1 : adjusted;
}

int16_t DESELECT_OPTION(OPTIONPACKAGE* package, int16_t entry) {
  using velk::options::kAddedOptionSlots;
  if (!velk::options::is_entry(package, entry)) return 0;
  bool has_added = false;
  if (const int16_t* added = velk::options::added_options(*package, entry)) {
    for (int k = 0; k < kAddedOptionSlots && added[k] != -1; ++k) {
      has_added = true;
      const int16_t a = added[k];
      if (!velk::options::is_added_option(*package, a)) continue;
      // The adjustments of an added option are in the prices only while it is selected, so the
      // flag must be read before it is cleared below; otherwise amounts never added would be
      // subtracted.
      if (package->piSelectedMap[a] != 0) DESELECT_OPTION_ADJUSTMENTS(package, a);
      package->piSelectedMap[a] = 0;
      package->piSelectableMap[a] = 0;
    }
  }
  // Reverts without looking at the entry's own flag, so the entry is expected to be selected on
  // arrival.
  const int16_t reverted = DESELECT_OPTION_ADJUSTMENTS(package, entry);
  package->piSelectedMap[entry] = 0;
  return has_added ? 1 : reverted;
}

int16_t HANDLE_OPTION_MENU_INTERACTION(int16_t package, int16_t item) {
  OPTIONPACKAGE* p = velk::options::loaded_package(package);
  return p == nullptr ? 0 : velk::options::pick_menu_item(*p, item);
}

int16_t IHANDLEOPTIONSMENU(int16_t package, int16_t item) {
  return HANDLE_OPTION_MENU_INTERACTION(package, item) != 0 ? 1 : 0;
}

// Each output may be null on its own; one that is given needs room for every variable-list entry.
void VGETOPTIONSMAPS(int16_t package, int16_t* selectable, int16_t* selected) {
  const int16_t* selectable_map = GET_SELECTABLE_MAP(package);
  const int16_t* selected_map = GET_SELECTED_MAP(package);
  const int16_t entries = GET_NUM_VARIABLE_LIST(package);
  // For a package that is not loaded the maps are null and the outputs keep their old contents.
  if (selectable_map == nullptr || selected_map == nullptr) return;
  for (int16_t i = 0; i < entries; ++i) {
    if (selectable != nullptr) selectable[i] = selectable_map[i];
    if (selected != nullptr) selected[i] = selected_map[i];
  }
}

}  // extern "C"
