// libFuzzer target: the whole library over the reference catalogue with a compound index (.CDX)
// replaced by the input.
#include <cstddef>
#include <cstdint>

#include "library_session.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  velk::fuzzing::set_up(velk::fuzzing::Replaced::kIndex);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velk::fuzzing::run(velk::fuzzing::Replaced::kIndex, data, size);
  return 0;
}
