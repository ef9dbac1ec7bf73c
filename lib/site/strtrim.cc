// White-space trimming in place and while copying.
#include <cstring>

#include "text_util.h"

// Only these four bytes count as white space, so vertical tab, form feed and every byte of 128 or
// above (the bytes of EUC-KR characters) survive every trim below.
int is_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

char* Atrim(char* text) {
  char* out = text;
  for (const char* in = text; *in; ++in) {
    // Compacts in place: out never passes in, so each kept byte lands at or before where it was
    // read; "a b\t" becomes "ab".
    if (!is_space(static_cast<unsigned char>(*in))) *out++ = *in;
  }
  *out = '\0';
  return text;
}

char* Ltrim(char* text) {
  const char* start = text;
  while (*start && is_space(static_cast<unsigned char>(*start))) ++start;
  // The two ranges overlap, so memmove; the length plus one moves the terminator too.
  if (start != text) std::memmove(text, start, std::strlen(start) + 1);
  return text;
}

char* Rtrim(char* text) {
  size_t len = std::strlen(text);
  while (len > 0 && is_space(static_cast<unsigned char>(text[len - 1]))) --len;
  text[len] = '\0';
  return text;
}

char* AtrimCpy(char* dst, const char* src, int size) {
  if (size <= 0) return dst;
  int n = 0;
  // Stops after size - 1 kept bytes so the terminator still fits; whatever is left of src is
  // dropped.
  for (; *src && n < size - 1; ++src) {
    if (!is_space(static_cast<unsigned char>(*src))) dst[n++] = *src;
  }
  dst[n] = '\0';
  return dst;
}

char* LtrimCpy(char* dst, const char* src, int count) {
  while (*src && is_space(static_cast<unsigned char>(*src))) ++src;
  int n = 0;
  // count limits the bytes copied after the leading white space is skipped.
  for (; n < count && src[n]; ++n) dst[n] = src[n];
  dst[n] = '\0';
  return dst;
}

char* RtrimCpy(char* dst, const char* src, int count) {
  int n = 0;
  while (n < count && src[n]) ++n;
  while (n > 0 && is_space(static_cast<unsigned char>(src[n - 1]))) --n;
  // Example: src "ab  x" with count 4 takes "ab  ", drops the two trailing blanks and copies "ab".
  std::memcpy(dst, src, static_cast<size_t>(n));
  dst[n] = '\0';
  return dst;
}
