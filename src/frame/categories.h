// Category lists (SPEC_CAT.DBF, FEAT_CAT.DBF): the specifications and the features group
// their entries by them.
#ifndef VELK_FRAME_CATEGORIES_H
#define VELK_FRAME_CATEGORIES_H

#include <cstdint>
#include <memory>

#include "velk600.h"

namespace velk::frame {

// The records of TABLE_NAME, any table with the character fields TYPE and TEXT, in record
// order (no tag): one zero-filled block of *COUNT entries owned by the caller and released
// with release_categories. Null with *COUNT of 0 for an empty table or one that cannot be
// opened, null when memory runs out; null for a null argument. GET_CATEGORIES hands it to
// the host.
CATEGORIES* read_categories(const char* table_name, int16_t* count);
// Releases LIST (null: nothing); gives null. KILL_CATEGORIES hands it to the host.
CATEGORIES* release_categories(CATEGORIES* list);

// A category list from read_categories, released when it goes.
struct CategoryListRelease {
  void operator()(CATEGORIES* list) const { release_categories(list); }
};
using CategoryList = std::unique_ptr<CATEGORIES, CategoryListRelease>;

}  // namespace velk::frame

#endif  // VELK_FRAME_CATEGORIES_H
