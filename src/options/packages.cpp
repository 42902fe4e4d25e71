// The packages of a model as the host sees them: the package names, one package's fixed list
// with its price and savings, and the PEP map, a grid of every distinct fixed-list option
// against the packages that include it. Nothing here reads a table: the loader does.
#include <cstring>

#include "frame/error_log.h"
#include "frame/host_text.h"
#include "frame/memory.h"
#include "options/option_data.h"

namespace velk::options {

namespace {

// Places fixed-list entry (CODE, TEXT) of package P in MAP: in the record of its code when the
// code is already there, else in the first unused record. A record is unused while it points
// at no text, so an entry whose code is empty still gets a record of its own.
void place_in_map(PEPMAPITEM* map, int total, int16_t p, const char* code, char* text,
                  int16_t& distinct) {
  for (int j = 0; j < total; ++j) {
    PEPMAPITEM& item = map[j];
    if (item.pszText == nullptr) {
      std::strncpy(item.szOptCode, code, sizeof item.szOptCode - 1);
      item.pszText = text;
      item.iInPackage[p] = 1;
      ++distinct;
      return;
    }
    if (std::strcmp(item.szOptCode, code) == 0) {
      item.iInPackage[p] = 1;
      return;
    }
  }
}

}  // namespace

}  // namespace velk::options

extern "C" {

int16_t IGETPEPS(int16_t model_line, int16_t model, char* buffer) {
  velk::frame::HostText text(buffer);
  if (buffer == nullptr) return 0;  // no list without a place to put it
  int16_t count = 0;
  if (GET_OPTION_PACK_DATA(model_line, 0, model, &count) == nullptr) return 0;
  char** names = GET_PACKAGE_NAMES();
  for (int16_t p = 0; p < count; ++p) {
    text.append(velk::frame::c_text(names[p]));
    text.append("|");
  }
  return count;
}

int16_t IGETPEPITEMS(int16_t package, double* price, double* savings, char* buffer) {
  velk::frame::HostText text(buffer);
  const OPTIONPACKAGE* p = velk::options::loaded_package(package);
  // Without all three outputs the answer is the empty one (prices 0.0 where there is room).
  if (price == nullptr || savings == nullptr || buffer == nullptr) p = nullptr;
  if (price != nullptr) *price = p == nullptr ? 0.0 : GET_PACKAGE_PRICES()[package];
  if (savings != nullptr) *savings = p == nullptr ? 0.0 : GET_PACKAGE_SAVINGS()[package];
  if (p == nullptr || p->ppszFixedList == nullptr) return 0;
  for (int16_t f = 0; f < p->iNumFixedList; ++f) {
    text.append(velk::frame::c_text(p->ppszFixedList[f]));
    text.append("|");
  }
  return p->iNumFixedList;
}

void VGETPEPPRICE(int16_t package, double* price, double* savings) {
  const bool loaded = velk::options::loaded_package(package) != nullptr;
  if (savings != nullptr) *savings = loaded ? GET_PACKAGE_SAVINGS()[package] : 0.0;
  if (price != nullptr) *price = loaded ? GET_PACKAGE_PRICES()[package] : 0.0;
}

PEPMAPITEM* GETPEPMAP(int16_t* count) {
  using namespace velk::options;
  LoadedOptionData& data = loaded_option_data();
  if (count == nullptr) return nullptr;
  *count = 0;
  int total = 0;
  for (int16_t p = 0; data.packages != nullptr && p < data.package_count; ++p) {
    total += data.packages[p].iNumFixedList;
  }
  velk::frame::release_block(data.pep_map);
  data.pep_map = nullptr;
  // A record has a mark for 6 packages: a model with more gets no map.
  if (data.package_count > kPepMapPackages) {
    velk::frame::log_error("Error too many packages for pep map of model code %s (#16).",
                           data.model_code);
    return nullptr;
  }
  data.pep_map = static_cast<PEPMAPITEM*>(
      velk::frame::zero_block(static_cast<std::size_t>(total) + 1, sizeof(PEPMAPITEM)));
  if (data.pep_map == nullptr) return nullptr;
  int16_t distinct = 0;
  for (int16_t p = 0; data.packages != nullptr && p < data.package_count; ++p) {
    const OPTIONPACKAGE& package = data.packages[p];
    if (package.ppszFixedList == nullptr || package.ppszFixedCodes == nullptr) continue;
    for (int16_t f = 0; f < package.iNumFixedList; ++f) {
      place_in_map(data.pep_map, total, p, package.ppszFixedCodes[f], package.ppszFixedList[f],
                   distinct);
    }
  }
  *count = distinct;
  return data.pep_map;
}

int16_t IGETPEPMAP(int16_t model_line, int16_t model, char* items, char* map) {
  velk::frame::HostText item_text(items);
  velk::frame::HostText map_text(map);
  if (items == nullptr || map == nullptr) return 0;  // the two columns go together
  int16_t packages = 0;
  if (GET_OPTION_PACK_DATA(model_line, 0, model, &packages) == nullptr) return 0;
  int16_t distinct = 0;
  const PEPMAPITEM* pep_map = GETPEPMAP(&distinct);
  if (pep_map == nullptr) return 0;
  for (int16_t k = 0; k < distinct; ++k) {
    item_text.append(velk::frame::c_text(pep_map[k].pszText));
    item_text.append("|");
    for (int16_t q = 0; q < packages; ++q) {
      map_text.append(pep_map[k].iInPackage[q] == 1 ? "X" : "-");
      if (q + 1 < packages) map_text.append("\t");
    }
    map_text.append("|");
  }
  return distinct;
}

}  // extern "C"
