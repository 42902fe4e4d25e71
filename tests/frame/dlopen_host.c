/*
 * A host written in C that loads libvelk600.so at run time, as a desk application does.
 *
 *   dlopen_host LIBRARY calls     loads the library in the current directory (a catalogue
 *                                 folder) and prints what the entry points answer
 *   dlopen_host LIBRARY cycles N  loads and unloads the library N times, listing the model
 *                                 lines and the colours each time; fails when an unload
 *                                 leaves it loaded
 *
 * Exit status 0 when everything went as expected.
 */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "velk600.h"

typedef int16_t (*text_entry)(char*);
typedef int16_t (*line_text_entry)(int16_t, char*);
typedef void (*charge_entry)(int16_t, double*);
typedef int16_t (*version_entry)(void);
typedef int16_t (*line_entry)(int16_t);

static char buffer[64 * 1024];

/* Looks NAME up into the function pointer at POINTER (copied: ISO C has no cast from an
 * object pointer to a function pointer). Ends the program when it is missing. */
static void look_up(void* library, const char* name, void* pointer, size_t size) {
  void* address = dlsym(library, name);
  if (address == NULL || size != sizeof address) {
    fprintf(stderr, "no entry point %s\n", name);
    exit(2);
  }
  memcpy(pointer, &address, size);
}
#define LOOK_UP(library, name, function) \
  look_up(library, name, (void*)&(function), sizeof(function))

static int calls(const char* path) {
  void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (library == NULL) {
    fprintf(stderr, "dlopen: %s\n", dlerror());
    return 2;
  }
  version_entry version;
  LOOK_UP(library, "VDBGETVER", version);
  text_entry model_lines;
  LOOK_UP(library, "IGETMODELLINES", model_lines);
  line_text_entry models;
  LOOK_UP(library, "IGETMODELS", models);
  text_entry labels;
  LOOK_UP(library, "IGETPROFILESTRINGS", labels);
  line_text_entry values;
  LOOK_UP(library, "IGETPROFILEDATA", values);
  charge_entry charge;
  LOOK_UP(library, "VGETDESTCHARGE", charge);

  printf("version %d\n", version());
  int16_t n = model_lines(buffer);
  printf("model lines %d: %s\n", n, buffer);
  n = models(0, buffer);
  printf("models %d: %s\n", n, buffer);
  n = labels(buffer);
  printf("labels %d: %s\n", n, buffer);
  n = values(0, buffer);
  printf("values %d: %s\n", n, buffer);
  double destination = -1.0;
  charge(0, &destination);
  printf("charge %.2f\n", destination);
  line_entry colours;
  LOOK_UP(library, "IINITCOLORTABLE", colours);
  printf("colours %d\n", colours(0));
  return dlclose(library) == 0 ? 0 : 3;
}

static int cycles(const char* path, long count) {
  for (long i = 0; i < count; ++i) {
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (library == NULL) {
      fprintf(stderr, "dlopen %ld: %s\n", i, dlerror());
      return 2;
    }
    text_entry model_lines;
    LOOK_UP(library, "IGETMODELLINES", model_lines);
    line_entry colours;
    LOOK_UP(library, "IINITCOLORTABLE", colours);
    if (model_lines(buffer) <= 0 || colours(0) <= 0) {
      fprintf(stderr, "cycle %ld: no model lines or no colours\n", i);
      return 4;
    }
    if (dlclose(library) != 0) return 3;
    if (dlopen(path, RTLD_NOW | RTLD_NOLOAD) != NULL) {
      fprintf(stderr, "cycle %ld: the library stayed loaded\n", i);
      return 5;
    }
  }
  printf("cycles %ld\n", count);
  return 0;
}

int main(int argc, char** argv) {
  if (argc >= 3 && strcmp(argv[2], "calls") == 0) return calls(argv[1]);
  if (argc >= 4 && strcmp(argv[2], "cycles") == 0)
    return cycles(argv[1], strtol(argv[3], NULL, 10));
  fprintf(stderr, "usage: %s LIBRARY calls | LIBRARY cycles N\n", argv[0]);
  return 2;
}
