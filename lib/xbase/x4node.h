// The on-disk layout of compound (CDX) index files: 512-byte nodes, tag
// headers with their expression pool, branch entries and compact leaves.
// These functions work on plain byte images and know nothing of files; the
// index layer (i4, t4, b4) reads and writes the images. Every decoder checks
// its bounds so that a damaged or hostile file can never make it read or
// write outside the 512-byte image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int B4BLOCK_SIZE = 512;       // node size; every node starts at a multiple of it
constexpr int T4HEADER_SIZE = 1024;     // tag header plus expression pool
constexpr int X4LEAF_HEADER = 24;       // common node part plus the leaf layout fields
constexpr int X4LEAF_SPACE = B4BLOCK_SIZE - X4LEAF_HEADER;  // 488
constexpr int X4BRANCH_HEADER = 12;
constexpr int X4BRANCH_SPACE = 500;     // bytes usable by branch entries
constexpr int X4MAX_KEY_LEN = 240;      // longest key the layouts below accept

// Node attributes.
enum { x4branch = 0, x4root_branch = 1, x4leaf = 2, x4root_leaf = 3 };

// Header options.
enum {
  x4unique = 0x01,
  x4has_filter = 0x08,
  x4compact = 0x20,
  x4compound = 0x40,
  x4tag_directory = 0x80,
};

// Byte order helpers: the file stores most numbers low byte first; the
// change counter and the numbers inside branch entries high byte first.
uint16_t x4get16(const unsigned char *p);
uint32_t x4get32(const unsigned char *p);
uint32_t x4get32_hi(const unsigned char *p);
void x4put16(unsigned char *p, uint16_t v);
void x4put32(unsigned char *p, uint32_t v);
void x4put32_hi(unsigned char *p, uint32_t v);

// Number of bits needed to write v (10 needs 4; 0 needs 0).
int x4bit_len(uint32_t v);

// ---- Tag headers -------------------------------------------------------

// The 16 bytes at the header position plus the 10 bytes at +502.
struct T4HEADER {
  int32_t root = 0;          // <= 0: not known yet, read it from the file
  int32_t free_list = 0;     // only meaningful in the header at offset 0
  uint32_t version = 0;      // change counter (high byte first in the file)
  uint16_t key_len = 0;
  uint8_t type_code = 0;     // the options byte
  uint8_t signature = 0;
  uint16_t descending = 0;
  uint16_t filter_pos = 0;
  uint16_t filter_len = 0;
  uint16_t expr_pos = 0;
  uint16_t expr_len = 0;
};

void x4header_get16(T4HEADER *h, const unsigned char *first16);
void x4header_put16(const T4HEADER *h, unsigned char *first16);
void x4header_get_tail(T4HEADER *h, const unsigned char *tail10);
void x4header_put_tail(const T4HEADER *h, unsigned char *tail10);
// Lays out the whole 1024-byte header: the 16 bytes, zeros, the 10 bytes
// at 502, then the key expression and filter sources each with a zero byte.
// Fills expr_pos/expr_len/filter_pos/filter_len from the sources.
void x4header_image(T4HEADER *h, const char *expr, const char *filter,
                    unsigned char out[T4HEADER_SIZE]);

// ---- Common node part ----------------------------------------------------

int x4attribute(const unsigned char *node);
int x4num_keys(const unsigned char *node);
int32_t x4left(const unsigned char *node);
int32_t x4right(const unsigned char *node);
void x4set_attribute(unsigned char *node, int attribute);
void x4set_num_keys(unsigned char *node, int n);
void x4set_left(unsigned char *node, int32_t pos);
void x4set_right(unsigned char *node, int32_t pos);
inline bool x4is_leaf(const unsigned char *node) { return x4attribute(node) >= 2; }

// One decoded entry. For a leaf, child is 0.
struct X4ENTRY {
  std::string key;
  uint32_t recno = 0;
  uint32_t child = 0;
};

// ---- Branch nodes ----------------------------------------------------------

inline int x4branch_capacity(int key_len) { return X4BRANCH_SPACE / (key_len + 8); }
unsigned char *x4branch_key(unsigned char *node, int key_len, int i);
const unsigned char *x4branch_key(const unsigned char *node, int key_len, int i);
uint32_t x4branch_recno(const unsigned char *node, int key_len, int i);
uint32_t x4branch_child(const unsigned char *node, int key_len, int i);
void x4branch_set(unsigned char *node, int key_len, int i, const unsigned char *key,
                  uint32_t recno, uint32_t child);
// Whole-node conversions. Decoding fails (false) when the key count does not
// fit the node.
bool x4branch_decode(const unsigned char *node, int key_len, std::vector<X4ENTRY> *out);
bool x4branch_encode(unsigned char *node, int key_len, const std::vector<X4ENTRY> &entries);

// ---- Compact leaves --------------------------------------------------------

struct X4LAYOUT {
  int rec_bits = 0;
  int dup_bits = 0;
  int trail_bits = 0;
  int bytes = 0;             // bytes per entry
  uint32_t rec_mask = 0;
  uint8_t dup_mask = 0;
  uint8_t trail_mask = 0;
};

// Layout of an empty leaf made by key maintenance (extra record bits so the
// total starts on a byte boundary).
X4LAYOUT x4leaf_layout(int key_len, long rec_count);
// Layout used by a whole-file build (record bits from the count alone).
X4LAYOUT x4build_layout(int key_len, long rec_count);
// The same layout with 8 more record bits and one more byte per entry.
X4LAYOUT x4layout_widen(const X4LAYOUT &layout);
// Reads the layout fields at 14..23; false when they are inconsistent.
bool x4layout_get(const unsigned char *node, X4LAYOUT *layout);
void x4layout_put(unsigned char *node, const X4LAYOUT &layout);
// True when the layout can store this record number.
bool x4layout_fits(const X4LAYOUT &layout, uint32_t recno);

int x4leaf_free(const unsigned char *node);
void x4leaf_set_free(unsigned char *node, int free_bytes);

// One entry's three fields (the entry is a little-endian integer).
struct X4FIELDS {
  uint32_t recno;
  int dup;
  int trail;
};
X4FIELDS x4leaf_fields(const unsigned char *node, const X4LAYOUT &layout, int i);

// Count of pad bytes at the end of a key.
int x4trail_count(const unsigned char *key, int key_len, unsigned char pad);
// Leading bytes that a key may take from the key before it: the common
// prefix, never reaching into the trailing pad bytes of either key.
int x4dup_count(const unsigned char *prev, const unsigned char *key, int key_len,
                unsigned char pad);

// Bytes the entries would take in a leaf (entries plus stored key bytes).
int x4leaf_space(const std::vector<X4ENTRY> &entries, int key_len, unsigned char pad,
                 const X4LAYOUT &layout);
// True when every entry's counts and stored bytes fit the node.
bool x4leaf_valid(const unsigned char *node, int key_len);
// Decodes every key. Fails (false) on counts or fields that do not fit.
bool x4leaf_decode(const unsigned char *node, int key_len, unsigned char pad,
                   std::vector<X4ENTRY> *out);
// Writes the entries with the given layout, keeping the attribute and the
// siblings. Fails (false, node untouched) when they do not fit or a record
// number needs more bits than the layout has.
bool x4leaf_encode(unsigned char *node, int key_len, unsigned char pad,
                   const X4LAYOUT &layout, const std::vector<X4ENTRY> &entries);

// Incremental decoding of a leaf: keys can only be rebuilt in order, so the
// cursor remembers the last decoded position and continues from there.
struct X4CURSOR {
  int pos = -1;              // last decoded position (-1: none)
  int key_end = B4BLOCK_SIZE;  // start of the last decoded key's stored bytes
  uint32_t recno = 0;
  int dup = 0;               // duplicate count of the key at pos
  std::string key;           // decoded key bytes
};
// Decodes up to position p (0 <= p < key count). False when the node is
// inconsistent (the cursor is then reset).
bool x4leaf_seek(const unsigned char *node, int key_len, unsigned char pad, X4CURSOR *c,
                 int p);
