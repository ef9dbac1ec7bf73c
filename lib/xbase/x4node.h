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

// All positions are byte offsets from the start of the file; every node and
// every tag header starts at a multiple of 512. Numbers are stored low byte
// first, except the change counter and the two numbers of a branch entry,
// which are stored high byte first.
//
// Tag header, 1024 bytes (a compound file starts with the tag directory's
// header at 0; a build puts the n-th tag's header at n x 1024):
//
//   offset size  meaning                                     constant
//   0      4     root node position (<= 0: read it again)    x4head_root
//   4      4     head of the free-node list (header at 0     x4head_free_list
//                only; 0 when empty)
//   8      4     change counter, high byte first             x4head_version
//   12     2     key length                                  x4head_key_len
//   14     1     options (x4unique ... x4tag_directory)      x4head_options
//   15     1     signature, written 0                        x4head_signature
//   254    1     written 0 when a filtered tag gets its      x4head_filter_written
//                first key
//   502    2     1 descending, 0 ascending                   x4head_descending
//   504    2     filter position in the pool                 x4head_filter_pos
//   506    2     filter length with its zero byte            x4head_filter_len
//   508    2     key expression position in the pool (0)     x4head_expr_pos
//   510    2     key expression length with its zero byte    x4head_expr_len
//   512    512   expression pool: key source, 0, filter      x4head_pool
//                source, 0, zero fill
//
// The engine reads and writes the first 16 bytes (x4head_first_size) and
// the 10 bytes from 502 (x4head_tail, x4head_tail_size) as units.
//
// Node, 512 bytes; the common part:
//
//   offset size  meaning                                     constant
//   0      2     attribute: 0 branch, 1 root branch,         x4node_attribute
//                2 leaf, 3 root leaf
//   2      2     number of keys                              x4node_num_keys
//   4      4     left sibling position, -1 when none         x4node_left
//   8      4     right sibling position, -1 when none        x4node_right
//
// A node on the free list holds the position of the next free node in its
// first 4 bytes (x4free_next).
//
// Branch node: from offset 12 (x4branch_header_size), one entry per key of
// key length + 8 bytes: the key, the record number of the last entry of the
// child (4 bytes, high byte first), the child's position (4 bytes, high byte
// first). At most 500 / (key length + 8) entries (x4branch_usable).
//
// Compact leaf:
//
//   offset size  meaning                                     constant
//   12     2     free bytes                                  x4leaf_free_bytes
//   14     4     record number mask                          x4leaf_rec_mask
//   18     1     duplicate count mask                        x4leaf_dup_mask
//   19     1     trailing count mask                         x4leaf_trail_mask
//   20     1     bits of the record number                   x4leaf_rec_bits
//   21     1     bits of the duplicate count                 x4leaf_dup_bits
//   22     1     bits of the trailing count                  x4leaf_trail_bits
//   23     1     bytes per entry                             x4leaf_entry_bytes
//   24     ...   entries, bytes per entry each, in key order x4leaf_header_size
//   ... 511      key bytes, packed from the end of the node
//                towards the entries
//
// Each leaf entry is one little-endian integer: record number in the low
// bits, then the duplicate count (leading bytes shared with the previous
// key of the node), then the trailing count (pad bytes ending the key).
// Only the bytes between the two are stored; the first key's bytes are the
// last bytes of the node, the next key's lie just before them, and so on.

constexpr int x4node_size = 512;
constexpr int x4tag_header_size = 1024;
constexpr int x4head_root = 0;
constexpr int x4head_free_list = 4;
constexpr int x4head_version = 8;
constexpr int x4head_key_len = 12;
constexpr int x4head_options = 14;
constexpr int x4head_signature = 15;
constexpr int x4head_first_size = 16;
constexpr int x4head_filter_written = 254;
constexpr int x4head_tail = 502;
constexpr int x4head_descending = 502;
constexpr int x4head_filter_pos = 504;
constexpr int x4head_filter_len = 506;
constexpr int x4head_expr_pos = 508;
constexpr int x4head_expr_len = 510;
constexpr int x4head_tail_size = 10;
constexpr int x4head_pool = 512;
constexpr int x4node_attribute = 0;
constexpr int x4node_num_keys = 2;
constexpr int x4node_left = 4;
constexpr int x4node_right = 8;
constexpr int x4free_next = 0;
constexpr int x4branch_header_size = 12;
constexpr int x4branch_usable = 500;
constexpr int x4branch_entry_extra = 8;  // record number and child after the key
constexpr int x4leaf_free_bytes = 12;
constexpr int x4leaf_rec_mask = 14;
constexpr int x4leaf_dup_mask = 18;
constexpr int x4leaf_trail_mask = 19;
constexpr int x4leaf_rec_bits = 20;
constexpr int x4leaf_dup_bits = 21;
constexpr int x4leaf_trail_bits = 22;
constexpr int x4leaf_entry_bytes = 23;
constexpr int x4leaf_header_size = 24;
constexpr int x4leaf_usable = x4node_size - x4leaf_header_size;  // 488
constexpr int x4max_key_len = 240;  // longest key the layouts below accept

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

// The first 16 bytes of a tag header plus the 10 bytes at x4head_tail.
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
                    unsigned char out[x4tag_header_size]);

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

inline int x4branch_capacity(int key_len) {
  return x4branch_usable / (key_len + x4branch_entry_extra);
}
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
// Reads the layout fields (x4leaf_rec_mask .. x4leaf_entry_bytes); false
// when they are inconsistent.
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
  int key_end = x4node_size;  // start of the last decoded key's stored bytes
  uint32_t recno = 0;
  int dup = 0;               // duplicate count of the key at pos
  std::string key;           // decoded key bytes
};
// Decodes up to position p (0 <= p < key count). False when the node is
// inconsistent (the cursor is then reset).
bool x4leaf_seek(const unsigned char *node, int key_len, unsigned char pad, X4CURSOR *c,
                 int p);
