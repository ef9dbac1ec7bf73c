// Counter files: one decimal number and a line end, read and rewritten
// without locks (two requests at once may lose an increment).
#include <cstdio>

#include "qrequest.h"

int qReadCounter(const char* filename) {
  FILE* f = fopen(filename, "r");
  if (!f) return 0;
  int number = 0;
  if (fscanf(f, "%d", &number) != 1) number = 0;
  fclose(f);
  return number;
}

int qSaveCounter(const char* filename, int number) {
  FILE* f = fopen(filename, "w");
  if (!f) return 0;
  fprintf(f, "%d\n", number);
  return fclose(f) == 0 ? 1 : 0;
}

int qUpdateCounter(const char* filename) {
  int number = 0;
  FILE* f = fopen(filename, "r+");
  if (f) {
    if (fscanf(f, "%d", &number) != 1) number = 0;
    rewind(f);
  } else {
    f = fopen(filename, "w");
    if (!f) return 0;
  }
  ++number;
  fprintf(f, "%d\n", number);
  fclose(f);
  return number;
}
