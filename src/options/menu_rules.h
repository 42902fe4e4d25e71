// The option menu rules on one package: a pick switches an entry on or off, switches off the
// selected entry of the same exclusive class, shows or hides the entry's added options and
// applies or reverts its price adjustments.
#ifndef VELK_OPTIONS_MENU_RULES_H
#define VELK_OPTIONS_MENU_RULES_H

#include <cstdint>

#include "velk600.h"

namespace velk::options {

// The variable-list index of menu item ITEM (the ITEM-th entry, from 0, whose selectable flag
// is not 0), or -1 when there is no such entry.
int16_t menu_entry(const OPTIONPACKAGE& package, int16_t item);

// A pick of menu item ITEM: 1 when another entry was switched off, or the picked entry has
// added options or adjustments; else 0. A pick of no entry changes nothing and gives 0.
int16_t pick_menu_item(OPTIONPACKAGE& package, int16_t item);

}  // namespace velk::options

#endif  // VELK_OPTIONS_MENU_RULES_H
