// name=value lists read from a text file or a string, one pair a line,
// owned by the caller: blank lines and "#" comments are skipped, names and
// values trimmed, nothing URL-decoded.
#include <cstdlib>
#include <cstring>

#include "qinternal.h"

using namespace qrequest;

namespace {

constexpr size_t kFirstLineSize = 1024;

// One line (up to and including its LF, or to the end of input) in a new
// heap buffer of any length; none at the end of input with nothing read.
char* _fgetline(FILE* stream) {
  size_t capacity = kFirstLineSize;
  char* line = static_cast<char*>(malloc(capacity));
  if (!line) qError("_fgetline() : Memory allocation fail.");
  size_t length = 0;
  int c;
  while ((c = getc_unlocked(stream)) != EOF) {
    if (length + 1 == capacity) {
      capacity *= 2;
      char* bigger = static_cast<char*>(realloc(line, capacity));
      if (!bigger) qError("_fgetline() : Memory allocation fail.");
      line = bigger;
    }
    line[length++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  if (length == 0) {
    free(line);
    return nullptr;
  }
  line[length] = '\0';
  return line;
}

// Adds the pair of one line (trimmed in place) unless it is empty or a comment.
void AddLine(char* line, EntryAppender* list) {
  qRemoveSpace(line);
  if (*line == '\0' || *line == '#') return;
  char* name = _makeword(&line, '=');
  char* value = CopyText(line);
  list->Append(qRemoveSpace(name), qRemoveSpace(value));
}

}  // namespace

Entry* qfDecoder(const char* path) {
  FILE* file = fopen(path, "r");
  if (!file) return nullptr;
  Entry* first = nullptr;
  EntryAppender list(&first);
  while (char* line = _fgetline(file)) {
    AddLine(line, &list);
    free(line);
  }
  fclose(file);
  return first;
}

Entry* qsDecoder(const char* text) {
  if (!text) return nullptr;
  char* copy = strdup(text);
  if (!copy) qError("qsDecoder() : Memory allocation fail.");
  Entry* first = nullptr;
  EntryAppender list(&first);
  for (char* rest = copy; *rest;) {
    char* line = _makeword(&rest, '\n');
    AddLine(line, &list);
    free(line);
  }
  free(copy);
  return first;
}

char* qfValue(Entry* first, const char* name) { return _EntryValue(first, name); }

int qfiValue(Entry* first, const char* name) { return _EntryiValue(first, name); }

void qfPrint(Entry* first) {
  qContentType(kHtmlContentType);
  _EntryPrint(first);
}

void qfFree(Entry* first) { _EntryFree(first); }

char* qsValue(Entry* first, const char* name) { return _EntryValue(first, name); }

int qsiValue(Entry* first, const char* name) { return _EntryiValue(first, name); }

void qsPrint(Entry* first) { qfPrint(first); }

void qsFree(Entry* first) { _EntryFree(first); }
