// Byte order helpers, tag header images, the common node part and branch
// entries of compound index files.
#include "x4node.h"

#include <cstring>

// Two bytes, low byte first: bytes 0x34 0x12 give 0x1234.
uint16_t x4get16(const unsigned char *p) { return uint16_t(p[0] | (p[1] << 8)); }

uint32_t x4get32(const unsigned char *p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Four bytes, high byte first, as used by the change counter and branch entry numbers: bytes 00 00
// 01 02 give 0x0102 = 258.
uint32_t x4get32_hi(const unsigned char *p) {
  return uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 24;
}

void x4put16(unsigned char *p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

// Byte i takes bits 8i to 8i+7, so 0x01020304 is stored as 04 03 02 01.
void x4put32(unsigned char *p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}

// Same shifts as x4put32, stored from the far end, so 0x01020304 is stored as 01 02 03 04 and
// x4get32_hi reads it back.
void x4put32_hi(unsigned char *p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[3 - i] = uint8_t(v >> (8 * i));
}

// Shifts right until nothing is left, so the loop runs at most 32 times and 0xFFFFFFFF gives 32.
int x4bit_len(uint32_t v) {
  int n = 0;
  for (; v != 0; v >>= 1) n++;
  return n;
}

// ---- Tag headers ---------------------------------------------------------

void x4header_get16(T4HEADER *h, const unsigned char *p) {
  // Each field is read at its fixed offset in the 16-byte image; the positions are cast to signed,
  // so a stored 0xFFFFFFFF reads as -1 and falls under the <= 0 rule for root.
  h->root = int32_t(x4get32(p + x4head_root));
  h->free_list = int32_t(x4get32(p + x4head_free_list));
  h->version = x4get32_hi(p + x4head_version);
  h->key_len = x4get16(p + x4head_key_len);
  h->type_code = p[x4head_options];
  h->signature = p[x4head_signature];
}

// Mirror of x4header_get16: each field goes back to the same offset, and only bytes 0 to 15 are
// touched.
void x4header_put16(const T4HEADER *h, unsigned char *p) {
  x4put32(p + x4head_root, uint32_t(h->root));
  x4put32(p + x4head_free_list, uint32_t(h->free_list));
  x4put32_hi(p + x4head_version, h->version);
  x4put16(p + x4head_key_len, h->key_len);
  p[x4head_options] = h->type_code;
  p[x4head_signature] = h->signature;
}

// The tail image starts at x4head_tail of the header.
void x4header_get_tail(T4HEADER *h, const unsigned char *p) {
  // p points at offset 502, so x4head_tail is subtracted from each offset: descending at p+0, the
  // filter at p+2 and p+4, the expression at p+6 and p+8, all inside the 10 bytes.
  h->descending = x4get16(p + x4head_descending - x4head_tail);
  h->filter_pos = x4get16(p + x4head_filter_pos - x4head_tail);
  h->filter_len = x4get16(p + x4head_filter_len - x4head_tail);
  h->expr_pos = x4get16(p + x4head_expr_pos - x4head_tail);
  h->expr_len = x4get16(p + x4head_expr_len - x4head_tail);
}

void x4header_put_tail(const T4HEADER *h, unsigned char *p) {
  x4put16(p + x4head_descending - x4head_tail, h->descending);
  x4put16(p + x4head_filter_pos - x4head_tail, h->filter_pos);
  x4put16(p + x4head_filter_len - x4head_tail, h->filter_len);
  x4put16(p + x4head_expr_pos - x4head_tail, h->expr_pos);
  x4put16(p + x4head_expr_len - x4head_tail, h->expr_len);
}

// Example: expr "NAME" and no filter give expr_len 5, filter_pos 5 and filter_len 1; NAME lands at
// bytes 512 to 515, and bytes 516 and 517 stay zero as the two terminators.
void x4header_image(T4HEADER *h, const char *expr, const char *filter,
                    unsigned char out[x4tag_header_size]) {
  // A null source counts as empty and still gets a length of 1 for its zero byte.
  size_t expr_len = expr ? strlen(expr) : 0;
  size_t filter_len = filter ? strlen(filter) : 0;
  // Positions count from the pool at 512, not from the start of the header, so the filter begins
  // right after the expression's zero byte.
  h->expr_pos = 0;
  h->expr_len = uint16_t(expr_len + 1);
  h->filter_pos = h->expr_len;
  h->filter_len = uint16_t(filter_len + 1);
  // Clearing first supplies the zero terminators and the fill, so the copies below never write a
  // zero themselves; it has to come before the two put calls, or it would erase them.
  memset(out, 0, x4tag_header_size);
  x4header_put16(h, out);
  x4header_put_tail(h, out + x4head_tail);
  // Each source is at most 255 bytes with its zero, so both fit the pool.
  if (expr_len) memcpy(out + x4head_pool, expr, expr_len);
  // Skipping expr_len + 1 bytes puts the filter at the filter_pos set above.
  if (filter_len) memcpy(out + x4head_pool + expr_len + 1, filter, filter_len);
}

// ---- Common node part ------------------------------------------------------

int x4attribute(const unsigned char *node) { return x4get16(node + x4node_attribute); }
int x4num_keys(const unsigned char *node) { return x4get16(node + x4node_num_keys); }
// Siblings are stored unsigned; the signed cast turns a stored 0xFFFFFFFF back into -1 for no
// sibling.
int32_t x4left(const unsigned char *node) { return int32_t(x4get32(node + x4node_left)); }
int32_t x4right(const unsigned char *node) { return int32_t(x4get32(node + x4node_right)); }
void x4set_attribute(unsigned char *node, int a) { x4put16(node + x4node_attribute, uint16_t(a)); }
void x4set_num_keys(unsigned char *node, int n) { x4put16(node + x4node_num_keys, uint16_t(n)); }
void x4set_left(unsigned char *node, int32_t pos) { x4put32(node + x4node_left, uint32_t(pos)); }
void x4set_right(unsigned char *node, int32_t pos) { x4put32(node + x4node_right, uint32_t(pos)); }

// ---- Branch nodes ----------------------------------------------------------

unsigned char *x4branch_key(unsigned char *node, int key_len, int i) {
  // Entries lie back to back after the 12-byte common part: with key_len 10, entry 2 starts at 12
  // + 2 * 18 = 48.
  return node + x4branch_header_size + i * (key_len + x4branch_entry_extra);
}

const unsigned char *x4branch_key(const unsigned char *node, int key_len, int i) {
  return node + x4branch_header_size + i * (key_len + x4branch_entry_extra);
}

// The record number follows the key bytes, high byte first.
uint32_t x4branch_recno(const unsigned char *node, int key_len, int i) {
  return x4get32_hi(x4branch_key(node, key_len, i) + key_len);
}

// The child position follows the record number, 4 bytes further on.
uint32_t x4branch_child(const unsigned char *node, int key_len, int i) {
  return x4get32_hi(x4branch_key(node, key_len, i) + key_len + 4);
}

void x4branch_set(unsigned char *node, int key_len, int i, const unsigned char *key,
                  uint32_t recno, uint32_t child) {
  unsigned char *e = x4branch_key(node, key_len, i);
  // memmove rather than memcpy, so key may point into this same node image.
  memmove(e, key, size_t(key_len));
  x4put32_hi(e + key_len, recno);
  x4put32_hi(e + key_len + 4, child);
}

// out is cleared first, so a failed decode leaves it empty. The capacity check keeps every read
// inside the node: key_len 10 gives 500 / 18 = 27 entries, the last ending at 12 + 27 * 18 = 498.
bool x4branch_decode(const unsigned char *node, int key_len, std::vector<X4ENTRY> *out) {
  int n = x4num_keys(node);
  out->clear();
  if (key_len < 1 || n > x4branch_capacity(key_len)) return false;
  for (int i = 0; i < n; i++) {
    const unsigned char *e = x4branch_key(node, key_len, i);
    // Each key is exactly key_len bytes, zero bytes included; no terminator is looked for.
    out->push_back({std::string(reinterpret_cast<const char *>(e), size_t(key_len)),
                    x4branch_recno(node, key_len, i), x4branch_child(node, key_len, i)});
  }
  return true;
}

bool x4branch_encode(unsigned char *node, int key_len, const std::vector<X4ENTRY> &entries) {
  int n = int(entries.size());
  // Refusing before any write leaves the node unchanged when the entries do not fit.
  if (n > x4branch_capacity(key_len)) return false;
  // Everything after the 12-byte common part is cleared, so bytes past the new last entry become
  // zero; the attribute and the siblings stay.
  memset(node + x4branch_header_size, 0, x4node_size - x4branch_header_size);
  for (int i = 0; i < n; i++)
    x4branch_set(node, key_len, i, reinterpret_cast<const unsigned char *>(entries[i].key.data()),
                 entries[i].recno, entries[i].child);
  x4set_num_keys(node, n);
  return true;
}
