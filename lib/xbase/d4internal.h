// Helpers shared by the table-layer sources (internal to the engine).
#pragma once

#include "d4data.h"

// Little-endian numbers of the DBF header.
inline unsigned d4get16(const unsigned char *p) { return p[0] | p[1] << 8; }
inline long d4get32(const unsigned char *p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}
inline void d4put16(unsigned char *p, unsigned v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
inline void d4put32(unsigned char *p, long v) {
  for (int i = 0; i < 4; i++) p[i] = static_cast<unsigned char>(static_cast<uint32_t>(v) >> (8 * i));
}

// Fills the record buffer with blanks.
void d4blank_buffer(DATA4 *data);
// Marks the cached text of every memo field unread.
void d4memo_reset_all(DATA4 *data);
// Adds "dbf" (or replaces the extension by ext) in a name buffer of
// u4name_max + 1 bytes.
void d4name_with_ext(char *buf, const char *name, const char *ext, int replace);
