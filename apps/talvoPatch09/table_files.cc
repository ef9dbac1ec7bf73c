// The files of one table, removed or put in place together.
#include <cstdio>
#include <string>

#include "wpatch.h"

namespace {

constexpr const char* kExtensions[] = {".dbf", ".fpt", ".cdx"};

}  // namespace

void remove_table_files(const std::string& dir, const std::string& base) {
  for (const char* ext : kExtensions) std::remove((dir + "/" + base + ext).c_str());
}

std::string rename_table_files(const std::string& dir, const std::string& from,
                               const std::string& to) {
  for (const char* ext : kExtensions) {
    std::string source = dir + "/" + from + ext;
    if (std::rename(source.c_str(), (dir + "/" + to + ext).c_str()) != 0) return source;
  }
  return std::string();
}
