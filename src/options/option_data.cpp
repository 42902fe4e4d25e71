// The held set of option data and its accessors. Every block the exported records point at
// comes from frame::zero_block and goes back through frame::release_block (the string arrays
// through KILL_CHAR_ARRAY), so a discard after a half-finished load frees exactly what exists.
#include "options/option_data.h"

#include "frame/database.h"
#include "frame/memory.h"

namespace velk::options {

namespace {

LoadedOptionData the_data;

// Frees BLOCK (any kind) and nulls the caller's pointer.
template <typename T>
void release(T*& block) {
  if (block != nullptr) frame::release_block(static_cast<void*>(block));
  block = nullptr;
}

// Frees the lists of one package. A list pointer that is null was never allocated.
void release_package(OPTIONPACKAGE& package) {
  frame::free_string_array(&package.ppszFixedList, package.iNumFixedList);
  frame::free_string_array(&package.ppszFixedCodes, package.iNumFixedList);
  const int16_t entries = package.iNumVariableList;
  if (entries != 0) frame::free_string_array(&package.ppszVariableList, entries);
  release(package.pcClass);
  release(package.pdOptionPrices);
  release(package.piSelectableMap);
  release(package.piSelectedMap);
  if (package.ppiAddedOptions != nullptr) {
    for (int16_t e = 0; e < entries; ++e) release(package.ppiAddedOptions[e]);
    release(package.ppiAddedOptions);
  }
  if (package.ppAdjustments != nullptr) {
    for (int16_t e = 0; e < entries; ++e) release(package.ppAdjustments[e]);
    release(package.ppAdjustments);
  }
}

}  // namespace

LoadedOptionData& loaded_option_data() {
  return the_data;
}

OPTIONPACKAGE* loaded_package(int16_t package) {
  if (the_data.packages == nullptr || package < 0 || package >= the_data.package_count) {
    return nullptr;
  }
  return &the_data.packages[package];
}

void store_model_values(double msrp, double lease_adj1, double lease_adj2, double lease_adj3) {
  the_data.msrp = msrp;
  the_data.lease_adjustments[0] = lease_adj1;
  the_data.lease_adjustments[1] = lease_adj2;
  the_data.lease_adjustments[2] = lease_adj3;
}

void release_option_data() {
  // The PEP map points into the fixed lists, so it goes first.
  release(the_data.pep_map);
  if (the_data.packages != nullptr) {
    for (int16_t p = 0; p < the_data.package_count; ++p) {
      release_package(the_data.packages[p]);
    }
    release(the_data.packages);
  }
  frame::free_string_array(&the_data.package_names, the_data.package_count);
  release(the_data.package_prices);
  release(the_data.package_savings);
  the_data.package_count = 0;
}

double options_total(int16_t package) {
  const OPTIONPACKAGE* p = loaded_package(package);
  if (p == nullptr || p->piSelectedMap == nullptr || p->pdOptionPrices == nullptr) return 0.0;
  double total = 0.0;
  for (int16_t e = 0; e < p->iNumVariableList; ++e) {
    if (p->piSelectedMap[e] != 0) total += p->pdOptionPrices[e];
  }
  return total;
}

double lease_adjustment(int16_t term_class) {
  if (term_class < 0 || term_class > 2) return 0.0;
  return the_data.lease_adjustments[term_class];
}

}  // namespace velk::options

using velk::options::loaded_package;
using velk::options::the_data;

extern "C" {

double GET_MSRP(void) {
  return the_data.msrp;
}

double GET_LEASE_ADJ(int16_t i) {
  return velk::options::lease_adjustment(i);
}

char** GET_PACKAGE_NAMES(void) {
  return the_data.package_names;
}
double* GET_PACKAGE_PRICES(void) {
  return the_data.package_prices;
}
double* GET_PACKAGE_SAVINGS(void) {
  return the_data.package_savings;
}

// A set without one of its lists is no set: releasing any of the three discards all loaded
// option data, so that nothing goes on serving the packages as if the list were still there
// and the next request for the same model loads it again.
char** KILL_PACKAGE_NAMES(void) {
  velk::options::release_option_data();
  return the_data.package_names;
}

double* KILL_PACKAGE_PRICES(void) {
  velk::options::release_option_data();
  return the_data.package_prices;
}

double* KILL_PACKAGE_SAVINGS(void) {
  velk::options::release_option_data();
  return the_data.package_savings;
}

void KILL_GLOB_OPT_DATA(void) {
  velk::options::release_option_data();
}

double GET_OPTIONS_TOTAL(int16_t package) {
  return velk::options::options_total(package);
}

char** GET_FIXED_LIST(int16_t package) {
  const OPTIONPACKAGE* p = loaded_package(package);
  return p == nullptr ? nullptr : p->ppszFixedList;
}

char** GET_VARIABLE_LIST(int16_t package) {
  const OPTIONPACKAGE* p = loaded_package(package);
  return p == nullptr ? nullptr : p->ppszVariableList;
}

int16_t GET_NUM_FIXED_LIST(int16_t package) {
  const OPTIONPACKAGE* p = loaded_package(package);
  return p == nullptr ? 0 : p->iNumFixedList;
}

int16_t GET_NUM_VARIABLE_LIST(int16_t package) {
  const OPTIONPACKAGE* p = loaded_package(package);
  return p == nullptr ? 0 : p->iNumVariableList;
}

double* GET_OPTION_PRICES(int16_t package) {
  const OPTIONPACKAGE* p = loaded_package(package);
  return p == nullptr ? nullptr : p->pdOptionPrices;
}

int16_t* GET_SELECTABLE_MAP(int16_t package) {
  const OPTIONPACKAGE* p = loaded_package(package);
  return p == nullptr ? nullptr : p->piSelectableMap;
}

int16_t* GET_SELECTED_MAP(int16_t package) {
  const OPTIONPACKAGE* p = loaded_package(package);
  return p == nullptr ? nullptr : p->piSelectedMap;
}

}  // extern "C"
