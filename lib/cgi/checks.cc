// Address checks: e-mail addresses and the URL schemes that become links.
#include <cstring>
#include <initializer_list>

#include "qrequest.h"

namespace {

bool IsAddressByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

}  // namespace

// At least four bytes besides the signs, exactly one "@" (not first), at
// least one dot, no dot right after "@", no two dots after "@".
int qCheckEmail(const char* email) {
  if (!email) return 0;
  int ats = 0, dots = 0, others = 0;
  char previous = '\0';
  for (const char* p = email; *p; previous = *p++) {
    if (*p == '@') {
      if (others == 0 || ats > 0) return 0;
      ++ats;
    } else if (*p == '.') {
      if (previous == '@' || (ats > 0 && previous == '.')) return 0;
      ++dots;
    } else if (IsAddressByte(static_cast<unsigned char>(*p))) {
      ++others;
    } else {
      return 0;
    }
  }
  return others >= 4 && ats == 1 && dots >= 1 ? 1 : 0;
}

int qCheckURL(const char* url) {
  if (!url) return 0;
  for (const char* prefix : {"http://", "ftp://", "telnet://", "mailto:", "news:"}) {
    if (strncmp(url, prefix, strlen(prefix)) == 0) return 1;
  }
  return 0;
}
