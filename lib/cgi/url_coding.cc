// URL coding: percent escapes and "+" for blanks.
#include <cstdlib>
#include <cstring>

#include "qrequest.h"

namespace {

// The byte of a two-character hex escape. Nothing is validated: other
// characters give whatever byte the rule yields.
char _x2c(char hi, char lo) {
  auto digit = [](unsigned char c) { return c < 'A' ? c - '0' : (c & ~0x20) - 'A' + 10; };
  return static_cast<char>((digit(hi) * 16 + digit(lo)) & 0xff);
}

bool StaysAsIs(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '@' ||
         c == '.';
}

}  // namespace

// A "%" closer than two characters to the end of the text is kept as it is.
char* qURLdecode(char* text) {
  if (!text) return nullptr;
  char* out = text;
  for (const char* in = text; *in; ++in) {
    if (*in == '%' && in[1] && in[2]) {
      *out++ = _x2c(in[1], in[2]);
      in += 2;
    } else {
      *out++ = *in == '+' ? ' ' : *in;
    }
  }
  *out = '\0';
  return text;
}

char* qURLencode(const char* text) {
  if (!text) return nullptr;
  char* encoded = static_cast<char*>(malloc(strlen(text) * 3 + 1));
  if (!encoded) return nullptr;
  static const char kHex[] = "0123456789abcdef";
  char* out = encoded;
  for (const unsigned char* in = reinterpret_cast<const unsigned char*>(text); *in; ++in) {
    if (StaysAsIs(*in)) {
      *out++ = static_cast<char>(*in);
    } else if (*in == ' ') {
      *out++ = '+';
    } else {
      *out++ = '%';
      *out++ = kHex[*in >> 4];
      *out++ = kHex[*in & 15];
    }
  }
  *out = '\0';
  return encoded;
}
