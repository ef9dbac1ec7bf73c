// A reader for text files of separated fields: one file open at a time,
// each line trimmed and split at the separator byte into 256-byte slots.
#include <cstdio>
#include <cstring>

#include "qinternal.h"

namespace {

FILE* _awkfp = nullptr;
char _awksep = ':';

constexpr int kAwkLineSize = 1024;

}  // namespace

int qAwkOpen(const char* filename, char separator) {
  if (_awkfp) qError("qAwk: There is already opened handle.");
  _awkfp = fopen(filename, "r");
  if (!_awkfp) return 0;
  _awksep = separator;
  return 1;
}

// Fields longer than 255 characters are cut to fit their slot; fields past
// the caller's last slot are dropped, so the count never exceeds `slots`.
int qAwkNext(char array[][256], int slots) {
  if (!_awkfp) qError("qAwk: There is no opened handle.");
  char line[kAwkLineSize];
  if (!fgets(line, sizeof line, _awkfp)) return -1;
  qRemoveSpace(line);
  const char separators[] = {_awksep, '\0'};
  char stop;
  int count = 0;
  for (char* field = qrequest::_strtok2(line, separators, &stop); field && count < slots;
       field = qrequest::_strtok2(nullptr, separators, &stop)) {
    snprintf(array[count++], 256, "%s", field);
  }
  return count;
}

void qAwkClose() {
  if (!_awkfp) qError("qAwk: There is no opened handle.");
  fclose(_awkfp);
  _awkfp = nullptr;
}
