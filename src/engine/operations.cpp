// Placeholder until the engine lands: every operation fails.
#include "engine/operations.h"

namespace velk::engine {

namespace {
char empty_text[1] = {0};
}

int D4INIT(Context*) { return 0; }
int D4INIT_UNDO(Context*) { return 0; }
void MEM4RESET() {}
OpenTable* D4OPEN(Context*, const char*) { return nullptr; }
int D4CLOSE(OpenTable*) { return 1; }
int D4CLOSE_ALL(Context*) { return 0; }
OpenTag* D4TAG(OpenTable*, const char*) { return nullptr; }
void D4TAG_SELECT(OpenTable*, OpenTag*) {}
int D4TOP(OpenTable*) { return kError; }
int T4TOP(OpenTag*) { return kError; }
int D4SEEK(OpenTable*, const char*) { return kError; }
int D4SKIP(OpenTable*, int32_t) { return kError; }
int D4EOF(OpenTable*) { return 1; }
int D4GO(OpenTable*, int32_t) { return kError; }
int32_t D4RECCOUNT(OpenTable*) { return 0; }
OpenField* D4FIELD(OpenTable*, const char*) { return nullptr; }
OpenField* D4FIELD_J(OpenTable*, int16_t) { return nullptr; }
char* F4STR(OpenField*) { return empty_text; }
int F4TRUE(OpenField*) { return 0; }
int16_t F4INT(OpenField*) { return 0; }
int32_t F4LONG(OpenField*) { return 0; }
char F4CHAR(OpenField*) { return 0; }
int F4DOUBLE2(OpenField*, double* result) {
  if (result != nullptr) *result = 0.0;
  return 0;
}
char* F4MEMO_STR(OpenField*) { return empty_text; }

}  // namespace velk::engine
