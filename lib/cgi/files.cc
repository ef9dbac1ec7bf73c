// Files: checking that one can be read, copying it to the response, and a
// whole download response.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qrequest.h"

namespace {

void CopyToStdout(FILE* in) {
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, in)) > 0) fwrite(buffer, 1, n, stdout);
}

// The last component of a path, after "/" or a backslash, trimmed.
std::string BaseName(const char* path) {
  const char* last = path;
  for (const char* p = path; *p; ++p) {
    if (*p == '/' || *p == '\\') last = p + 1;
  }
  std::string name(last);
  qRemoveSpace(name.data());
  name.resize(strlen(name.c_str()));
  return name;
}

}  // namespace

int qCheckFile(const char* filename) {
  FILE* f = fopen(filename, "r");
  if (!f) return 0;
  fclose(f);
  return 1;
}

int qSendFile(const char* filename) {
  FILE* f = fopen(filename, "r");
  if (!f) return 0;
  CopyToStdout(f);
  fclose(f);
  return 1;
}

void qDownload(const char* filename) {
  if (!filename) qError("qDownload() : Null pointer can not be used.");
  FILE* f = fopen(filename, "r");
  if (!f) qError("qDownload() : File(%s) not found.", filename);
  printf("Content-type: application/octet-stream\n");
  printf("Content-disposition: attachment; filename=%s\n", BaseName(filename).c_str());
  printf("Content-Transfer-Encoding: binary\n\n");
  CopyToStdout(f);
  fclose(f);
  fflush(stdout);
  exit(0);
}
