/*
 * A Windows host of velk600.dll that binds every routine it calls at run time, either by name
 * or by ordinal alone (GetProcAddress with MAKEINTRESOURCE), and prints what the library
 * answers: the two bindings must print the same.
 *
 *   velk-ordinal-host name|ordinal    run in a catalogue folder, beside velk600.dll
 *   velk-ordinal-host cycles N        loads and frees the DLL N times: each load must find
 *                                     the library initialised again (the same model line count,
 *                                     WEP answering 1) and each FreeLibrary must unload it
 */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "velk600.h"

/* Binds the routines of velk600.dll to typed function pointers and prints their answers, so the
   output of a run by name can be compared with that of a run by ordinal. The mode and the module
   handle are shared statics that must be set before the first BIND, since bind_routine reads both.
   The main run walks model lines, then up to three models of each, then the packages of each
   model. Text answers land in two shared buffers that later calls overwrite, so each is printed
   before its buffer is used again. */
typedef int16_t(VELK_CALL* text_fn)(char*);
typedef int16_t(VELK_CALL* line_text_fn)(int16_t, char*);
typedef int16_t(VELK_CALL* line_fn)(int16_t);
typedef int16_t(VELK_CALL* two_text_fn)(int16_t, int16_t, char*, char*);
typedef int16_t(VELK_CALL* line_model_text_fn)(int16_t, int16_t, char*);
typedef int16_t(VELK_CALL* pep_items_fn)(int16_t, double*, double*, char*);
typedef int16_t(VELK_CALL* menu_fn)(int16_t, int16_t);
typedef void(VELK_CALL* colour_fn)(int16_t, int16_t, char*, int16_t*, int16_t*, int16_t*);
typedef void(VELK_CALL* payments_fn)(double, double, double, double*, double, int16_t, double*,
                                     int16_t, double*, double*);
typedef void(VELK_CALL* price_fn)(int16_t, double*, double*);
typedef void(VELK_CALL* maps_fn)(int16_t, int16_t*, int16_t*);
typedef void(VELK_CALL* charge_fn)(int16_t, double*);
typedef int16_t(VELK_CALL* version_fn)(void);
typedef int16_t(VELK_CALL* wep_fn)(int16_t);

static HMODULE library;
/* Stays 0 in cycles mode, because main returns before setting it; those bindings therefore go by
   name. */
static int by_ordinal;

/* The routine NAME at ORDINAL, bound as asked; ends the program when it is missing. */
static FARPROC bind_routine(const char* name, WORD ordinal) {
  /* MAKEINTRESOURCEA puts the ordinal in the low word of a pointer whose other bits are zero,
     which is how GetProcAddress tells an ordinal from a name. */
  FARPROC address = by_ordinal ? GetProcAddress(library, MAKEINTRESOURCEA(ordinal))
                               : GetProcAddress(library, name);
  if (address == NULL) {
    fprintf(stderr, "no routine %s (ordinal %u)\n", name, ordinal);
    /* Ending the process here means a BIND never yields a null pointer, so callers need no check
       of their own. */
    ExitProcess(2);
  }
  return address;
}
/* FARPROC to a routine's own type: through memcpy, as ISO C has no cast between them. */
#define BIND(type, var, name, ordinal)            \
  type var;                                       \
  do {                                            \
    FARPROC found_ = bind_routine(name, ordinal); \
    memcpy(&var, &found_, sizeof var);            \
  } while (0)

/* Static because two buffers of 1 MiB would not fit the usual 1 MiB stack of a Windows program. */
static char first[1 << 20];
static char second[1 << 20];

/* Loads and frees the DLL COUNT times by name; 0 when every cycle went as the first. */
static int cycles(int count) {
  int16_t first_count = -1;
  for (int cycle = 0; cycle < count; ++cycle) {
    library = LoadLibraryA("velk600.dll");
    if (library == NULL) {
      fprintf(stderr, "cycle %d: cannot load velk600.dll\n", cycle);
      return 1;
    }
    /* Bound anew in every cycle: an address from the previous load is invalid once the DLL has
       been freed. */
    BIND(wep_fn, wep, "WEP", 1);
    BIND(text_fn, model_lines, "IGETMODELLINES", 2);
    const int16_t lines = model_lines(first);
    if (cycle == 0) first_count = lines;
    /* In cycle 0 the count is compared with itself, so only the tests for a positive count and for
       WEP can fail there. */
    if (lines != first_count || lines <= 0 || wep(0) != 1) {
      fprintf(stderr, "cycle %d: %d model lines, WEP %d\n", cycle, lines, wep(0));
      return 1;
    }
    /* FreeLibrary succeeding only shows that a reference was dropped. GetModuleHandleA takes no
       reference itself, so its NULL shows that the module has really gone. */
    if (!FreeLibrary(library) || GetModuleHandleA("velk600.dll") != NULL) {
      fprintf(stderr, "cycle %d: the DLL stayed loaded\n", cycle);
      return 1;
    }
  }
  printf("cycles %d: %d model lines each time\n", count, first_count);
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 3 && strcmp(argv[1], "cycles") == 0) return cycles(atoi(argv[2]));
  if (argc != 2 || (strcmp(argv[1], "name") != 0 && strcmp(argv[1], "ordinal") != 0)) {
    fprintf(stderr, "usage: velk-ordinal-host name|ordinal|cycles N\n");
    return 2;
  }
  by_ordinal = strcmp(argv[1], "ordinal") == 0;
  library = LoadLibraryA("velk600.dll");
  if (library == NULL) {
    fprintf(stderr, "cannot load velk600.dll: error %lu\n", GetLastError());
    return 2;
  }
  BIND(wep_fn, wep, "WEP", 1);
  BIND(text_fn, model_lines, "IGETMODELLINES", 2);
  BIND(line_text_fn, models, "IGETMODELS", 3);
  BIND(line_fn, init_colours, "IINITCOLORTABLE", 4);
  BIND(colour_fn, colour_info, "VGETCOLORINFO", 5);
  BIND(text_fn, profile_labels, "IGETPROFILESTRINGS", 6);
  BIND(line_text_fn, profile_values, "IGETPROFILEDATA", 7);
  BIND(two_text_fn, specs, "IGETSPECS", 8);
  BIND(two_text_fn, features, "IGETFEATURES", 9);
  BIND(line_model_text_fn, peps, "IGETPEPS", 10);
  BIND(pep_items_fn, pep_items, "IGETPEPITEMS", 11);
  BIND(line_text_fn, options, "IGETOPTIONS", 12);
  BIND(payments_fn, payments, "VCOMPUTEMONTHLYPAYMENTS", 13);
  BIND(two_text_fn, pep_map, "IGETPEPMAP", 14);
  BIND(price_fn, pep_price, "VGETPEPPRICE", 15);
  BIND(menu_fn, menu, "IHANDLEOPTIONSMENU", 16);
  BIND(maps_fn, option_maps, "VGETOPTIONSMAPS", 17);
  BIND(charge_fn, destination_charge, "VGETDESTCHARGE", 18);
  /* The ordinals run from 1 to 18 without a gap up to here; this routine sits at 29, among the
     other routines. */
  BIND(version_fn, version, "VDBGETVER", 29);

  printf("WEP %d, version %d\n", wep(0), version());
  const int16_t lines = model_lines(first);
  printf("model lines %d [%s]\n", lines, first);
  /* The buffer goes to printf as a pointer and is read only after all arguments are evaluated, so
     the text shown is what this same call wrote. The later calls nested in printf rely on this
     too. */
  printf("profile labels %d [%s]\n", profile_labels(first), first);
  for (int16_t l = 0; l < lines; ++l) {
    /* A routine that leaves its output untouched shows up as -1 in the transcript. The 17 digits
       are enough to tell any two different doubles apart. */
    double charge = -1.0;
    destination_charge(l, &charge);
    printf("line %d: charge %.17g, profile %d [%s]\n", l, charge, profile_values(l, first), first);
    const int16_t model_count = models(l, first);
    printf("  models %d [%s]\n", model_count, first);
    const int16_t colours = init_colours(l);
    int16_t rgb[3][70];
    char name[256];
    colour_info(l, 0, name, rgb[0], rgb[1], rgb[2]);
    /* Samples the first entry of one row, the last of the next and the middle of the third, rather
       than printing all 210 values. */
    printf("  colours %d, first [%s] %d %d %d\n", colours, name, rgb[0][0], rgb[1][69], rgb[2][35]);
    /* Limits the transcript: a line with ten models details models 0, 1 and 2, though the full
       count and list are printed above. */
    for (int16_t k = 0; k < model_count && k < 3; ++k) {
      printf("  model %d: specs %d [%s] [%s]\n", k, specs(l, k, first, second), first, second);
      printf("    features %d [%s] [%s]\n", features(l, k, first, second), first, second);
      const int16_t packages = peps(l, k, first);
      printf("    packages %d [%s]\n", packages, first);
      for (int16_t p = 0; p < packages; ++p) {
        double price = -1.0;
        double savings = -1.0;
        printf("    package %d: items %d [%s]", p, pep_items(p, &price, &savings, first), first);
        /* A separate printf, because price and savings are passed by value: as arguments of the
           call above they could be copied before pep_items had filled them. */
        printf(" %.17g %.17g\n", price, savings);
        const int16_t entries = options(p, first);
        printf("      options %d [%s]\n", entries, first);
        printf("      pick 0 -> %d, pick 1 -> %d\n", menu(p, 0), menu(p, 1));
        int16_t selectable[512];
        int16_t selected[512];
        /* The routine is not told how long the arrays are, so this test is what keeps it within
           512 entries. A package with 600 options gets no maps line. */
        if (entries > 0 && entries <= 512) {
          option_maps(p, selectable, selected);
          printf("      maps");
          /* Each pair is selectable, then selected: 1 and 0 print as 10. The maps are fetched
             after the two picks, so the picks must stay ahead of them. */
          for (int16_t e = 0; e < entries; ++e) printf(" %d%d", selectable[e], selected[e]);
          printf("\n");
        }
        pep_price(p, &price, &savings);
        printf("      price %.17g %.17g\n", price, savings);
      }
      printf("    map %d [%s] [%s]\n", pep_map(l, k, first, second), first, second);
      double figures[4] = {-1.0, -1.0, -1.0, -1.0};
      /* The inputs are the same for every model. The four results come back through pointers, so
         they are printed in a statement of their own. */
      payments(25990.0, 2500.0, 6.0, &figures[0], 7.9, 48, &figures[1], 36, &figures[2],
               &figures[3]);
      printf("    payments %.17g %.17g %.17g %.17g\n", figures[0], figures[1], figures[2],
             figures[3]);
    }
  }
  return FreeLibrary(library) ? 0 : 1;
}
