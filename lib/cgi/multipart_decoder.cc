// The multipart/form-data decoder: splits an upload body at its boundary
// into fields, giving each uploaded file's bytes under the field name and
// its length and client file name under "NAME.length" and "NAME.filename".
#include <climits>
#include <cstdlib>
#include <cstring>

#include "qinternal.h"

using namespace qrequest;

namespace {

constexpr size_t kBoundarySize = 256;  // holds the longest delimiter form
constexpr int kLineSize = 1024;        // part header lines are read in such pieces
constexpr size_t kFirstValueSize = 16384;
constexpr size_t kMaxValueSize = static_cast<size_t>(INT_MAX) + 1;
constexpr char kDispositionPrefix[] = "Content-Disposition: form-data; name=\"";
constexpr size_t kDispositionLength = sizeof kDispositionPrefix - 1;
constexpr char kFilenameMarker[] = "; filename=\"";

// The boundary in its four forms: B1 opens a part, B2 closes the body, and
// D1/D2 are the same with the line end that ends the value before them.
struct Delimiters {
  std::string b1, b2, d1, d2;
};

bool MakeDelimiters(const char* content_type, Delimiters* d, std::string* error) {
  const char* boundary = strstr(content_type, "boundary=");
  if (!boundary) {
    *error = "_parse_multipart_data() : No boundary in the content type.";
    return false;
  }
  std::string b1 = std::string("--") + (boundary + strlen("boundary="));
  qRemoveSpace(b1.data());
  b1.resize(strlen(b1.c_str()));
  if (b1.size() + 4 >= kBoundarySize) {
    *error = "_parse_multipart_data() : Boundary is too long.";
    return false;
  }
  d->b1 = b1;
  d->b2 = b1 + "--";
  d->d1 = "\r\n" + b1 + "\r\n";
  d->d2 = "\r\n" + d->b2;
  return true;
}

// Reads bytes until after an LF, until size-1 bytes, or until the end of
// input, and NUL-terminates them. Returns the number of bytes read (0 when
// nothing could be read).
size_t _fgetstring(char* buffer, int size, FILE* stream) {
  size_t length = 0;
  int c;
  while (length + 1 < static_cast<size_t>(size) && (c = getc_unlocked(stream)) != EOF) {
    buffer[length++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  buffer[length] = '\0';
  return length;
}

bool EndsWith(const char* bytes, size_t length, const std::string& tail) {
  return length >= tail.size() && memcmp(bytes + length - tail.size(), tail.data(), tail.size()) == 0;
}

bool Equals(const char* bytes, size_t length, const std::string& text) {
  return length == text.size() && memcmp(bytes, text.data(), length) == 0;
}

// The client's file name: the text after the last backslash (a Windows
// path gives its last component; a slash is not a separator), trimmed.
std::string ClientFileName(const char* line) {
  const char* marker = strstr(line, kFilenameMarker);
  if (!marker) return "";
  const char* start = marker + strlen(kFilenameMarker);
  std::string name(start, strcspn(start, "\"\r\n"));
  size_t backslash = name.rfind('\\');
  if (backslash != std::string::npos) name.erase(0, backslash + 1);
  qRemoveSpace(name.data());
  name.resize(strlen(name.c_str()));
  return name;
}

// Reads the header block of one part: the field and file name from its
// first line, then every line up to the empty one. A line longer than the
// buffer arrives in pieces; only a whole line can end the block.
bool ReadPartHeaders(FILE* in, std::string* name, std::string* filename, std::string* error) {
  char line[kLineSize];
  size_t length = _fgetstring(line, kLineSize, in);
  if (length == 0) {
    *error = "_parse_multipart_data() : Body ends inside the part headers.";
    return false;
  }
  if (strlen(line) < kDispositionLength) {
    *error = "_parse_multipart_data() : Invalid part header.";
    return false;
  }
  const char* start = line + kDispositionLength;
  name->assign(start, strcspn(start, "\"\r\n"));
  *filename = ClientFileName(line);
  bool whole_line = line[length - 1] == '\n';
  for (;;) {
    length = _fgetstring(line, kLineSize, in);
    if (length == 0) {
      *error = "_parse_multipart_data() : Body ends inside the part headers.";
      return false;
    }
    if (whole_line && length == 2 && line[0] == '\r' && line[1] == '\n') return true;
    whole_line = line[length - 1] == '\n';
  }
}

enum class ValueEnd { kMoreParts, kLastPart, kEndOfInput, kNoMemory };

// Reads one value byte by byte up to the delimiter that ends it. The tests
// run after each LF or "-", the last bytes of every delimiter form. On
// success `*value` is a heap buffer of `*length` bytes and a NUL.
ValueEnd ReadValue(FILE* in, const Delimiters& d, char** value, size_t* length) {
  size_t capacity = kFirstValueSize;
  char* bytes = static_cast<char*>(malloc(capacity));
  if (!bytes) return ValueEnd::kNoMemory;
  size_t n = 0;
  ValueEnd end = ValueEnd::kEndOfInput;
  int c;
  while ((c = getc_unlocked(in)) != EOF) {
    if (n + 1 == capacity) {
      char* bigger = capacity < kMaxValueSize ? static_cast<char*>(realloc(bytes, capacity * 2)) : nullptr;
      if (!bigger) {
        free(bytes);
        return ValueEnd::kNoMemory;
      }
      bytes = bigger;
      capacity *= 2;
    }
    bytes[n++] = static_cast<char>(c);
    if (c == '\n') {
      if (EndsWith(bytes, n, d.d1)) {
        n -= d.d1.size();
        end = ValueEnd::kMoreParts;
        break;
      }
      if (n == d.b1.size() + 2 && memcmp(bytes, d.b1.data(), d.b1.size()) == 0 &&
          bytes[n - 2] == '\r') {
        n = 0;
        end = ValueEnd::kMoreParts;
        break;
      }
    } else if (c == '-') {
      if (EndsWith(bytes, n, d.d2)) {
        n -= d.d2.size();
        end = ValueEnd::kLastPart;
        break;
      }
      if (Equals(bytes, n, d.b2)) {
        n = 0;
        end = ValueEnd::kLastPart;
        break;
      }
    }
  }
  if (end == ValueEnd::kEndOfInput) {
    free(bytes);
    return end;
  }
  bytes[n] = '\0';
  char* fitted = static_cast<char*>(realloc(bytes, n + 1));
  *value = fitted ? fitted : bytes;
  *length = n;
  return end;
}

// Reads up to the first boundary line. Returns 1 when parts follow, 0 when
// the body is only the closing boundary (a form with no fields), -1 on error.
int ReadFirstBoundary(FILE* in, const Delimiters& d, std::string* error) {
  char line[kLineSize];
  if (_fgetstring(line, kLineSize, in) == 0) {
    *error = "_parse_multipart_data() : Your browser sent a non-HTTP compliant message.";
    return -1;
  }
  if (strcmp(line, "\r\n") == 0) _fgetstring(line, kLineSize, in);
  if (strncmp(line, d.b1.c_str(), d.b1.size()) != 0) {
    *error = "_parse_multipart_data() : String format invalid.";
    return -1;
  }
  if (strncmp(line, d.b2.c_str(), d.b2.size()) == 0) {
    const char* rest = line + d.b2.size();
    if (*rest == '\0' || strcmp(rest, "\r\n") == 0) return 0;
  }
  return 1;
}

}  // namespace

namespace qrequest {

int _parse_multipart_data(const RequestSource& request, Entry** first, std::string* error) {
  Delimiters d;
  if (!MakeDelimiters(request.content_type, &d, error)) return -1;
  int start = ReadFirstBoundary(request.body, d, error);
  if (start <= 0) return start;

  EntryAppender list(first);
  int count = 0;
  for (;;) {
    if (count == kMaxFields) {
      *error = "_parse_multipart_data() : Too many fields (more than " + std::to_string(kMaxFields) + ").";
      return -1;
    }
    std::string name, filename;
    if (!ReadPartHeaders(request.body, &name, &filename, error)) return -1;
    char* value = nullptr;
    size_t length = 0;
    ValueEnd end = ReadValue(request.body, d, &value, &length);
    if (end == ValueEnd::kEndOfInput) {
      *error = "_parse_multipart_data() : Internal bug at '" + name + "'.";
      return -1;
    }
    if (end == ValueEnd::kNoMemory) {
      *error = "_parse_multipart_data() : Memory allocation fail.";
      return -1;
    }
    list.Append(CopyText(name.c_str()), value);
    if (!filename.empty()) {
      char number[21];
      snprintf(number, sizeof number, "%d", static_cast<int>(length));
      list.Append(CopyText((name + ".length").c_str()), CopyText(number));
      list.Append(CopyText((name + ".filename").c_str()), CopyText(filename.c_str()));
    }
    ++count;
    if (end == ValueEnd::kLastPart) return count;
  }
}

}  // namespace qrequest
