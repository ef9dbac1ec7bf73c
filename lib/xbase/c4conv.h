// Conversions between numbers and the fixed-width text forms stored in
// records, and small string helpers.
#pragma once

#include <cstddef>
#include <cstdint>

double c4atod(const char *str, int len);  // atof of at most min(len, 49) chars
int c4atoi(const char *str, int len);     // atoi of at most min(len, 127) chars
long c4atol(const char *str, int len);    // atol of at most min(len, 127) chars
// |width| digits right-aligned; width > 0 blanks leading zeros and places the
// sign, width < 0 keeps the zeros; overflow fills with '*'. No terminator.
void c4ltoa45(long value, char *buf, int width);
// Fixed point with decimals (limited to 15 and width - 1), right-aligned,
// '*' fill on overflow. No terminator.
void c4dtoa45(double value, char *buf, int width, int decimals);
void c4encode(char *result, const char *source, const char *picture,
              const char *templ);
void c4trim_n(char *str, int size);  // cut to size - 1 chars, drop trailing blanks
void c4upper(char *str);
void c4lower(char *str);
int c4memcmp(const void *a, const void *b, size_t len);  // unsigned bytes
int strnicmp(const char *a, const char *b, size_t len);  // case-insensitive
unsigned u4ncpy(char *dest, const char *src, unsigned size);  // NUL-terminated, returns length
int u4ptr_equal(const void *a, const void *b);
int16_t x4reverse_short(const void *value);  // byte-swapped 16-bit value
int32_t x4reverse_long(const void *value);   // byte-swapped 32-bit value
