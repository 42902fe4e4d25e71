// The loaded option data: the one library-wide set of packages of the last requested model,
// with the model's MSRP and lease adjustments, shared by the loader, the menu rules, the
// package presentation and the payment calculator.
#ifndef VELK_OPTIONS_OPTION_DATA_H
#define VELK_OPTIONS_OPTION_DATA_H

#include <cstdint>

#include "velk600.h"

namespace velk::options {

// Where the options subsystem settles what the older design left open or mends its faults:
// - Lists are sized by their counting walks only; there is no limit of 100 entries a list.
// - An option keeps its first 5 added options and an entry its first 8 adjustments; each one
//   left out is logged (#14 in the counting walk, #15) and is in no list.
// - A load that fails (a table or tag that cannot be opened, memory that runs out) or finds
//   no packages discards the loaded data at once and closes every table: count 0, null.
// - A request for a model outside the style table is refused (null, count 0), discards the
//   loaded data and logs nothing; the last request and the model values stay.
// - KILL_PACKAGE_NAMES, KILL_PACKAGE_PRICES and KILL_PACKAGE_SAVINGS discard all loaded
//   option data, not that list alone: the next request for the same model loads it anew, and
//   until then the routines on the loaded data find nothing loaded.
// - Package numbers outside the loaded data, and menu items that address no selectable entry,
//   give 0, 0.0, null or empty texts and change nothing.
// - A model with more than 6 packages gets no PEP map (#16). A map record is unused while it
//   points at no text, so an option with an empty code still gets a record of its own.
// - Codes and names longer than the fixed fields of the exported records are cut to fit.
// - Payments: a rate of 0 gives the limit of the formulas (amount ÷ term); the lease rounding
//   works in 64 bits; null output pointers are never written through.

// Sizes of the per-entry blocks of an OPTIONPACKAGE and of a PEP map record.
inline constexpr int kAddedOptionSlots = VELK_ADDED_OPTIONS;      // added options of one option
inline constexpr int kAdjustmentSlots = VELK_OPTION_ADJUSTMENTS;  // adjustments of one entry
inline constexpr int kPepMapPackages = VELK_PEP_MAP_PACKAGES;     // marks of a PEP map record

// Widths of the fixed text blocks of the exported records, without the terminating NUL.
inline constexpr int kModelCodeWidth = 4;
inline constexpr int kPackageCodeWidth = 3;
inline constexpr int kPackageNameWidth = 4;
inline constexpr int kOptionCodeWidth = 4;

struct LoadedOptionData {
  // (model line, style, model) of the last load request, remembered even when it failed.
  int16_t last_line = -1;
  int16_t last_style = -1;
  int16_t last_model = -1;
  char model_code[kModelCodeWidth + 1] = {};  // model code of the last request
  // MODEL.DBF values of the last model found there.
  double msrp = 0.0;
  double lease_adjustments[3] = {};
  int16_t package_count = 0;          // packages of the loaded model
  OPTIONPACKAGE* packages = nullptr;  // package_count records; null when nothing is loaded
  char** package_names = nullptr;     // package_count + 1 slots of 5-byte names
  double* package_prices = nullptr;   // package_count OPTIONP PRICE values
  double* package_savings = nullptr;  // package_count OPTIONP SAVINGS values
  PEPMAPITEM* pep_map = nullptr;      // the last map GETPEPMAP built
};

// The library's loaded option data.
LoadedOptionData& loaded_option_data();

// Package PACKAGE of the loaded set, or null when nothing is loaded or PACKAGE is negative or
// not below the package count.
OPTIONPACKAGE* loaded_package(int16_t package);

// Stores the MODEL.DBF values of a model that was found.
void store_model_values(double msrp, double lease_adj1, double lease_adj2, double lease_adj3);

// Discards all loaded option data (KILL_GLOB_OPT_DATA): nothing is loaded afterwards; the last
// request and the model values stay.
void release_option_data();
// The prices of the selected options of loaded package PACKAGE, summed; 0.0 when there is no
// such package (GET_OPTIONS_TOTAL).
double options_total(int16_t package);
// The lease adjustment of term class 0..2 of the last model found; 0.0 for any other class
// (GET_LEASE_ADJ).
double lease_adjustment(int16_t term_class);

}  // namespace velk::options

#endif  // VELK_OPTIONS_OPTION_DATA_H
