/* Run in a catalogue folder: the library initialises itself there when it is loaded. */
#include <stdio.h>

#include <velk600.h>

int main(void) {
  printf("library version %d, %d model lines\n", VDBGETVER(), GET_NUM_MODEL_LINE_RECORDS());
  return 0;
}
