// Number and string conversions, with the exact fixed-width text forms in
// which numbers are stored in records.
#include "c4conv.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Copies at most max chars of str (stopping at a NUL) into buf.
const char *c4bounded(char *buf, const char *str, int len, int max) {
  // buf must hold max + 1 bytes: at most max characters are copied, and fewer when len is smaller
  // or a NUL comes first.
  int n = len < max ? len : max;
  int i = 0;
  for (; i < n && str[i] != '\0'; i++) buf[i] = str[i];
  buf[i] = '\0';
  return buf;
}

void c4fill_stars(char *buf, int width) { std::memset(buf, '*', width); }

}  // namespace

double c4atod(const char *str, int len) {
  char buf[50];
  return std::atof(c4bounded(buf, str, len, 49));
}

int c4atoi(const char *str, int len) {
  char buf[128];
  return std::atoi(c4bounded(buf, str, len, 127));
}

// Numeric fields hold blanks, an optional sign and a few digits; that text
// is converted here directly (every scan converts several per record), and
// anything else the way atol does.
long c4atol(const char *str, int len) {
  // Example: "  -42" gives -42 without atol. The fast path needs the digits to end at len or at a
  // byte that is neither a space nor a digit; "1 2" or a 19th digit goes to atol.
  int i = 0;
  while (i < len && str[i] == ' ') i++;
  bool negative = i < len && str[i] == '-';
  if (i < len && (str[i] == '-' || str[i] == '+')) i++;
  long value = 0;
  int digits = 0;
  for (; i < len && str[i] >= '0' && str[i] <= '9' && digits < 18; i++, digits++)
    value = value * 10 + (str[i] - '0');
  bool plain_end = i >= len || !(std::isspace(static_cast<unsigned char>(str[i])) ||
                                 (str[i] >= '0' && str[i] <= '9'));
  if (len <= 127 && plain_end) return negative ? -value : value;
  char buf[128];
  return std::atol(c4bounded(buf, str, len, 127));
}

// Writes exactly |width| characters and no terminator. A positive width blanks leading zeros and
// puts '-' before the first digit; a negative one keeps the zeros and puts '-' on the first of
// them. (-42, 5) gives "  -42", (42, -5) "00042", (-42, -5) "-0042", (-12345, 5) "*****", because
// no room is left for the sign.
void c4ltoa45(long value, char *buf, int width) {
  bool keep_zeros = width < 0;
  int n = keep_zeros ? -width : width;
  if (n == 0) return;
  // Negating in unsigned arithmetic keeps the most negative long from overflowing.
  unsigned long v = value < 0 ? 0UL - static_cast<unsigned long>(value)
                              : static_cast<unsigned long>(value);
  for (int i = n - 1; i >= 0; i--) {
    buf[i] = static_cast<char>('0' + v % 10);
    v /= 10;
  }
  if (v != 0) {
    c4fill_stars(buf, n);
    return;
  }
  int first = 0;  // first digit kept
  if (!keep_zeros)
    while (first < n - 1 && buf[first] == '0') buf[first++] = ' ';
  if (value < 0) {
    if (!keep_zeros && first > 0)
      buf[first - 1] = '-';
    else if (keep_zeros && buf[0] == '0' && n > 1)
      buf[0] = '-';
    else
      c4fill_stars(buf, n);
  }
}

// Writes exactly width characters: an integer area, then '.' and the decimals. Decimals are
// clamped to 0..15 and below width. (-3.14159, 7, 2) gives "  -3.14"; (0.5, 4, 2) gives "0.50";
// (-0.5, 4, 2) gives "-.50", because the sign takes the place of the leading zero.
void c4dtoa45(double value, char *buf, int width, int decimals) {
  if (width <= 0) return;
  if (decimals > 15) decimals = 15;
  if (decimals > width - 1) decimals = width - 1;
  if (decimals < 0) decimals = 0;
  if (!std::isfinite(value)) {
    c4fill_stars(buf, width);
    return;
  }
  // Fixed-point digits of |value| rounded to the decimals, as fcvt gives them.
  char digits[400];
  std::snprintf(digits, sizeof digits, "%.*f", decimals, std::fabs(value));
  char *point = std::strchr(digits, '.');
  int int_len = point != nullptr ? static_cast<int>(point - digits)
                                 : static_cast<int>(std::strlen(digits));
  const char *int_digits = digits;
  if (int_len == 1 && digits[0] == '0') int_len = 0;  // empty integer part
  // A value that rounds to all zeros is written without a sign: -0.001 with 2 decimals gives
  // "0.00".
  bool negative = value < 0 && std::strspn(digits, "0.") != std::strlen(digits);

  int int_area = decimals > 0 ? width - decimals - 1 : width;
  // Digits and sign that do not fit the integer area fill the whole field with '*'.
  if (int_len + (negative ? 1 : 0) > int_area) {
    c4fill_stars(buf, width);
    return;
  }
  std::memset(buf, ' ', int_area);
  std::memcpy(buf + int_area - int_len, int_digits, int_len);
  int first = int_area - int_len;
  if (int_len == 0 && first > (negative ? 1 : 0)) buf[--first] = '0';
  if (negative) buf[first - 1] = '-';
  if (decimals > 0) {
    buf[int_area] = '.';
    std::memcpy(buf + int_area + 1, point + 1, decimals);
  }
}

// result starts as a copy of picture. Each run of one letter in templ copies the same source bytes
// into the first run of that letter in picture, as far as both runs go. Example: source "ABCD",
// templ "XXYY" and picture "YY-XX" give "CD-AB". Letters missing from picture are dropped.
void c4encode(char *result, const char *source, const char *picture,
              const char *templ) {
  size_t pic_len = std::strlen(picture);
  std::memcpy(result, picture, pic_len + 1);
  for (size_t i = 0; templ[i] != '\0';) {
    char letter = templ[i];
    size_t run = 1;
    while (templ[i + run] == letter) run++;
    const char *at = std::strchr(picture, letter);
    if (at != nullptr) {
      size_t pos = static_cast<size_t>(at - picture);
      for (size_t j = 0; j < run && picture[pos + j] == letter; j++)
        result[pos + j] = source[i + j];
    }
    i += run;
  }
}

// Cuts str to size - 1 characters, then removes its trailing blanks.
void c4trim_n(char *str, int size) {
  if (size <= 0) return;
  size_t len = std::strlen(str);
  if (len >= static_cast<size_t>(size)) {
    len = static_cast<size_t>(size) - 1;
    str[len] = '\0';
  }
  while (len > 0 && str[len - 1] == ' ') str[--len] = '\0';
}

void c4upper(char *str) {
  for (; *str; str++) *str = static_cast<char>(std::toupper(static_cast<unsigned char>(*str)));
}

void c4lower(char *str) {
  for (; *str; str++) *str = static_cast<char>(std::tolower(static_cast<unsigned char>(*str)));
}

int c4memcmp(const void *a, const void *b, size_t len) {
  return std::memcmp(a, b, len);
}

// Compares case-insensitively, returning -1, 0 or 1; it stops early at a NUL that both strings
// share.
int strnicmp(const char *a, const char *b, size_t len) {
  for (size_t i = 0; i < len; i++) {
    int ca = std::toupper(static_cast<unsigned char>(a[i]));
    int cb = std::toupper(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) break;
  }
  return 0;
}

// Copies at most size - 1 characters and always terminates when size is above 0; returns the count
// copied.
unsigned u4ncpy(char *dest, const char *src, unsigned size) {
  if (size == 0) return 0;
  unsigned i = 0;
  for (; i + 1 < size && src[i] != '\0'; i++) dest[i] = src[i];
  dest[i] = '\0';
  return i;
}

int u4ptr_equal(const void *a, const void *b) { return a == b; }

// memcpy allows an unaligned source, and the builtin reverses the byte order of the two bytes.
int16_t x4reverse_short(const void *value) {
  uint16_t v;
  std::memcpy(&v, value, sizeof v);
  return static_cast<int16_t>(__builtin_bswap16(v));
}

int32_t x4reverse_long(const void *value) {
  uint32_t v;
  std::memcpy(&v, value, sizeof v);
  return static_cast<int32_t>(__builtin_bswap32(v));
}
