// The loaded option data: the one library-wide set of packages of the last requested model,
// with the model's MSRP and lease adjustments, shared by the loader, the menu rules, the
// package presentation and the payment calculator.
#ifndef VELK_OPTIONS_OPTION_DATA_H
#define VELK_OPTIONS_OPTION_DATA_H

#include <cstdint>

#include "velk600.h"

namespace velk::options {

// Sizes of the per-entry blocks of an OPTIONPACKAGE and of a PEP map record.
inline constexpr int kAddedOptionSlots = 5;  // added options of one option
inline constexpr int kAdjustmentSlots = 8;   // price adjustments of one entry
inline constexpr int kPepMapPackages = 6;    // package marks of one PEP map record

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

}  // namespace velk::options

#endif  // VELK_OPTIONS_OPTION_DATA_H
