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

}  // namespace velk::colours

#endif  // VELK_COLOURS_CATEGORIES_H
