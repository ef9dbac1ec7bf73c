// Helpers shared by the request-library fuzz targets: cutting a fuzz input
// into a first line and the rest, and a read stream over bytes in memory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "qinternal.h"

namespace fuzz {

// The text before the first LF (NUL bytes cut it short, as they would in
// an environment variable) and the bytes after it.
inline void SplitFirstLine(const uint8_t* data, size_t size, std::string* line, std::string* rest) {
  std::string all(reinterpret_cast<const char*>(data), size);
  size_t lf = all.find('\n');
  *line = all.substr(0, lf);
  line->resize(line->find('\0') == std::string::npos ? line->size() : line->find('\0'));
  *rest = lf == std::string::npos ? "" : all.substr(lf + 1);
}

// A read stream over `bytes` (which must outlive it).
inline FILE* OpenBytes(std::string& bytes) {
  if (bytes.empty()) return fopen("/dev/null", "r");
  return fmemopen(bytes.data(), bytes.size(), "r");
}

inline int ListLength(const Entry* first) {
  int n = 0;
  for (; first; first = first->next) ++n;
  return n;
}

}  // namespace fuzz
