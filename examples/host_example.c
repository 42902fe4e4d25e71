/*
 * A minimal host of velk600 in C: run it in a catalogue folder. The library initialises
 * itself when it is loaded (in the current directory) and shuts down when it is unloaded.
 *
 *   cc -I include examples/host_example.c -L build/release/src -lvelk600 -o host_example
 *   cd catalogue && LD_LIBRARY_PATH=... ./host_example
 *
 * Host text buffers carry no length: size them by the maxima the header declares
 * (VELK_MODEL_LINE_RECORD_MAX for a model line record, VELK_MODEL_RECORD_MAX for a model, ...).
 */
#include <stdio.h>
#include <string.h>

#include "velk600.h"

/* Room for 500 model line records and the terminator, and for 500 model records. */
static char lines[500 * VELK_MODEL_LINE_RECORD_MAX + 1];
static char models[500 * VELK_MODEL_RECORD_MAX + 1];

/* Prints the "|"-ended records of TEXT, one a line, tabs shown as " | ". */
static void print_records(const char* indent, char* text) {
  for (char* record = strtok(text, "|"); record != NULL; record = strtok(NULL, "|")) {
    printf("%s", indent);
    for (const char* c = record; *c != '\0'; ++c) {
      if (*c == '\t') {
        fputs(" | ", stdout);
      } else {
        putchar(*c);
      }
    }
    printf("\n");
  }
}

int main(void) {
  int16_t count = IGETMODELLINES(lines);
  printf("%d model lines (library version %d)\n", count, VDBGETVER());
  for (int16_t line = 0; line < count; ++line) {
    double charge = 0.0;
    VGETDESTCHARGE(line, &charge);
    int16_t n = IGETMODELS(line, models);
    printf("model line %d: destination charge %.2f, %d models\n", line, charge, n);
    print_records("  ", models);
  }
  IGETMODELLINES(lines);
  print_records("", lines);
  return 0;
}
