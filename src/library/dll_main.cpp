// velk600.dll's load and unload events, the Windows counterpart of load_hooks.cpp. Linked into
// the DLL only, never into the test programs, which call the initialisation themselves.
//
// DllMain runs under the loader lock: the load hook does file I/O and allocation only (it opens
// the catalogue tables of the current directory), nothing that loads another DLL or waits on a
// thread.
#include <windows.h>

#include "library/lifecycle.h"
#include "velk600.h"

namespace {

// Load hook: full initialisation in the current directory; the outcome is not reported.
void velk_load_hook() {
  velk::library::initialise(0);
}

// Unload hook: as on Linux, everything the library holds is given back, so that loading and
// unloading again and again leaves nothing behind.
void velk_unload_hook() {
  velk::library::unload();
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE /*instance*/, DWORD reason, LPVOID reserved) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      velk_load_hook();
      break;
    case DLL_PROCESS_DETACH:
      // A null RESERVED is a FreeLibrary: the host goes on, so the library gives back what it
      // holds. Otherwise the process is ending, other threads may have been stopped anywhere,
      // and Windows takes back the memory and the files itself: nothing is done.
      if (reserved == nullptr) velk_unload_hook();
      break;
    default:
      break;
  }
  return TRUE;
}

int16_t VELK_CALL WEP(int16_t /*exit_type*/) {
  return 1;
}
