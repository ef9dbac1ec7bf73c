// String helpers: trimming, character class and case functions, a
// case-blind search, thousands separators and the tokenizer that keeps
// empty tokens.
#include <cstdio>
#include <cstring>

#include "qinternal.h"

namespace {

char* tokensp = nullptr;  // start of the next token
char* tokenep = nullptr;  // end of the text being split

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

namespace qrequest {

char* _strtok2(char* text, const char* delimiters, char* stop) {
  if (text) {
    tokensp = text;
    tokenep = text + strlen(text);
  }
  if (!tokensp || tokensp >= tokenep) return nullptr;
  char* token = tokensp;
  char* end = token + strcspn(token, delimiters);
  *stop = *end;
  if (end < tokenep) {
    *end = '\0';
    tokensp = end + 1;
  } else {
    tokensp = tokenep;
  }
  return token;
}

}  // namespace qrequest

char* qRemoveSpace(char* str) {
  if (!str) return nullptr;
  size_t length = strlen(str);
  while (length > 0 && IsBlank(str[length - 1])) --length;
  size_t start = 0;
  while (start < length && IsBlank(str[start])) ++start;
  memmove(str, str + start, length - start);
  str[length - start] = '\0';
  return str;
}

int qStr09AZaz(const char* str) {
  if (!str) return 0;
  for (; *str; ++str) {
    char c = *str;
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return 0;
  }
  return 1;
}

char* qStrBig(char* str) {
  if (!str) return nullptr;
  for (char* p = str; *p; ++p) *p = AsciiUpper(*p);
  return str;
}

char* qStrStr(const char* big, const char* small) {
  if (!big || !small) return nullptr;
  size_t n = strlen(small);
  for (const char* p = big;; ++p) {
    size_t i = 0;
    while (i < n && p[i] && AsciiUpper(p[i]) == AsciiUpper(small[i])) ++i;
    if (i == n) return const_cast<char*>(p);
    if (!*p) return nullptr;
  }
}

// A negative number keeps its sign in front of the grouped digits.
char* qitocomma(int value) {
  static char str[32];
  char digits[16];
  snprintf(digits, sizeof digits, "%d", value);
  const char* p = digits;
  char* out = str;
  if (*p == '-') *out++ = *p++;
  size_t left = strlen(p);
  for (; *p; ++p) {
    *out++ = *p;
    --left;
    if (left > 0 && left % 3 == 0) *out++ = ',';
  }
  *out = '\0';
  return str;
}
