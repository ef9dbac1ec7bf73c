// The plain-name rule for names that are joined to a directory.
#include "site_name.h"

#include <cstring>

bool IsPlainName(const char* name) {
  return name != nullptr && name[0] != '\0' && name[0] != '.' &&
         std::strpbrk(name, "/\\") == nullptr;
}
