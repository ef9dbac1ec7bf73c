// The files of one table: made under a work name, then removed or put in
// place together.
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "dbctrl.h"
#include "wpatch.h"

namespace {

constexpr const char* kExtensions[] = {".dbf", ".fpt", ".cdx"};

}  // namespace

DATA4* create_work_table(const std::string& path, const FIELD4INFO* fields) {
  cb.exclusive = 1;
  DATA4* data = d4create(&cb, path.c_str(), fields, nullptr);
  cb.exclusive = 0;
  return data;
}

void remove_table_files(const std::string& dir, const std::string& base) {
  for (const char* ext : kExtensions) std::remove((dir + "/" + base + ext).c_str());
}

void set_table_mode(const std::string& dir, const std::string& base, unsigned mode) {
  for (const char* ext : kExtensions) chmod((dir + "/" + base + ext).c_str(), mode);
}

std::string rename_table_files(const std::string& dir, const std::string& from,
                               const std::string& to) {
  for (const char* ext : kExtensions) {
    std::string source = dir + "/" + from + ext;
    if (std::rename(source.c_str(), (dir + "/" + to + ext).c_str()) != 0) return source;
  }
  return std::string();
}
