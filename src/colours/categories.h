// Category lists (SPEC_CAT.DBF, FEAT_CAT.DBF) as the specifications and features use them.
#ifndef VELK_COLOURS_CATEGORIES_H
#define VELK_COLOURS_CATEGORIES_H

#include <cstdint>
#include <memory>

#include "velk600.h"

namespace velk::colours {

// A category list from GET_CATEGORIES, released with KILL_CATEGORIES when it goes.
struct CategoryListRelease {
  void operator()(CATEGORIES* list) const { KILL_CATEGORIES(list); }
};
using CategoryList = std::unique_ptr<CATEGORIES, CategoryListRelease>;

// True when category INDEX of LIST is the first listing of its type (letter case ignored).
// A table that repeats a type code gets its entries grouped under the first listing only, so
// that no entry is listed twice and a list never outgrows the room counted for it.
bool first_listing_of_type(const CATEGORIES* list, int index);

}  // namespace velk::colours

#endif  // VELK_COLOURS_CATEGORIES_H
