// libFuzzer target: the whole library over the reference catalogue with a catalogue table (.DBF)
// replaced by the input.
#include <cstddef>
#include <cstdint>

#include "library_session.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  velk::fuzzing::set_up(velk::fuzzing::Replaced::kTable);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velk::fuzzing::run(velk::fuzzing::Replaced::kTable, data, size);
  return 0;
}
