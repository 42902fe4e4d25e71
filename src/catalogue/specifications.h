// The specifications of a model as the library keeps them between calls.
#ifndef VELK_CATALOGUE_SPECIFICATIONS_H
#define VELK_CATALOGUE_SPECIFICATIONS_H

#include <cstdint>

namespace velk::catalogue {

// The number of specifications found by the last GET_SPECIFICATION_DATA (0 until the first).
int16_t specification_count();

}  // namespace velk::catalogue

#endif  // VELK_CATALOGUE_SPECIFICATIONS_H
