#include "velk600.h"

// The library's version number as the host reads it.
int16_t VDBGETVER(void) {
  return 200;
}
