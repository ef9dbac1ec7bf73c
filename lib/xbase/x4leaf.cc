// Compact leaves: the bit layout of their entries, decoding keys in order
// (whole or incrementally), and encoding a list of keys into a leaf.
//
// A leaf holds, after its 24-byte header, one little-endian integer per key
// (record number, duplicate count, trailing count from the low bits up) and,
// packed from the end of the node downwards, the middle part of each key:
// the bytes it does not share with the key before it and that are not pad
// bytes at its end.
#include <cstring>

#include "x4node.h"

namespace {

// Mask of the n low bits; 32 is handled apart because shifting a 32-bit value by 32 is undefined.
uint32_t low_bits(int n) { return n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1; }

// Raises the record bits until the three fields fill whole bytes.
X4LAYOUT layout_from(int key_len, int rec_bits) {
  X4LAYOUT l;
  l.dup_bits = l.trail_bits = x4bit_len(uint32_t(key_len));
  // The duplicate and trailing fields are as wide as the bit length of the key length. If each
  // takes 4 bits and rec_bits is 12, the total of 20 is raised to 24, giving rec_bits 16 and 3
  // bytes.
  l.rec_bits = rec_bits < 12 ? 12 : rec_bits;
  while ((l.rec_bits + l.dup_bits + l.trail_bits) % 8 != 0) l.rec_bits++;
  l.bytes = (l.rec_bits + l.dup_bits + l.trail_bits) / 8;
  l.rec_mask = low_bits(l.rec_bits);
  l.dup_mask = uint8_t(low_bits(l.dup_bits));
  l.trail_mask = uint8_t(low_bits(l.trail_bits));
  return l;
}

void put_entry(unsigned char *node, const X4LAYOUT &l, int i, uint32_t recno, int dup,
               int trail) {
  // Record number in the low bits, duplicate count above it, trailing count on top, stored
  // little-endian in l.bytes bytes; values are not masked, so callers check x4layout_fits first,
  // as x4leaf_encode does.
  uint64_t v = uint64_t(recno) | uint64_t(dup) << l.rec_bits |
               uint64_t(trail) << (l.rec_bits + l.dup_bits);
  unsigned char *e = node + x4leaf_header_size + i * l.bytes;
  for (int b = 0; b < l.bytes; b++) e[b] = uint8_t(v >> (8 * b));
}

}  // namespace

X4LAYOUT x4leaf_layout(int key_len, long rec_count) {
  int trail_bits = x4bit_len(uint32_t(key_len));
  // Gives the record field more slack than x4build_layout. With trail_bits 5 and a 13-bit record
  // count, extra is (8 - 10 % 8) % 8 = 6, so 19 record bits are raised to 22 in 4 bytes, where
  // x4build_layout rounds 13 up to 14 in 3 bytes.
  int extra = (8 - (2 * trail_bits) % 8) % 8;
  return layout_from(key_len, x4bit_len(uint32_t(rec_count)) + extra);
}

X4LAYOUT x4build_layout(int key_len, long rec_count) {
  return layout_from(key_len, x4bit_len(uint32_t(rec_count)));
}

// The added byte goes wholly to the record field, so the three fields still fill whole bytes.
X4LAYOUT x4layout_widen(const X4LAYOUT &l) {
  X4LAYOUT w = l;
  w.rec_bits += 8;
  w.bytes += 1;
  w.rec_mask = low_bits(w.rec_bits);
  return w;
}

bool x4layout_get(const unsigned char *node, X4LAYOUT *l) {
  l->rec_mask = x4get32(node + x4leaf_rec_mask);
  l->dup_mask = node[x4leaf_dup_mask];
  l->trail_mask = node[x4leaf_trail_mask];
  l->rec_bits = node[x4leaf_rec_bits];
  l->dup_bits = node[x4leaf_dup_bits];
  l->trail_bits = node[x4leaf_trail_bits];
  l->bytes = node[x4leaf_entry_bytes];
  // Rejects header values that cannot describe an entry: 1 to 6 bytes keeps it within the 64-bit
  // value x4leaf_fields builds, and the three fields must fit in those bytes.
  return l->bytes >= 1 && l->bytes <= 6 && l->rec_bits <= 48 && l->dup_bits <= 8 &&
         l->trail_bits <= 8 && l->rec_bits + l->dup_bits + l->trail_bits <= 8 * l->bytes;
}

void x4layout_put(unsigned char *node, const X4LAYOUT &l) {
  x4put32(node + x4leaf_rec_mask, l.rec_mask);
  node[x4leaf_dup_mask] = l.dup_mask;
  node[x4leaf_trail_mask] = l.trail_mask;
  node[x4leaf_rec_bits] = uint8_t(l.rec_bits);
  node[x4leaf_dup_bits] = uint8_t(l.dup_bits);
  node[x4leaf_trail_bits] = uint8_t(l.trail_bits);
  node[x4leaf_entry_bytes] = uint8_t(l.bytes);
}

bool x4layout_fits(const X4LAYOUT &l, uint32_t recno) { return (recno & ~l.rec_mask) == 0; }

int x4leaf_free(const unsigned char *node) { return x4get16(node + x4leaf_free_bytes); }
void x4leaf_set_free(unsigned char *node, int free_bytes) {
  x4put16(node + x4leaf_free_bytes, uint16_t(free_bytes));
}

// Assembles the entry from its highest byte down, then masks each field out in the order put_entry
// packed them.
X4FIELDS x4leaf_fields(const unsigned char *node, const X4LAYOUT &l, int i) {
  const unsigned char *e = node + x4leaf_header_size + i * l.bytes;
  uint64_t v = 0;
  for (int b = l.bytes - 1; b >= 0; b--) v = v << 8 | e[b];
  X4FIELDS f;
  f.recno = uint32_t(v) & l.rec_mask;
  f.dup = int((v >> l.rec_bits) & l.dup_mask);
  f.trail = int((v >> (l.rec_bits + l.dup_bits)) & l.trail_mask);
  return f;
}

// An all-pad key gives key_len.
int x4trail_count(const unsigned char *key, int key_len, unsigned char pad) {
  int n = 0;
  while (n < key_len && key[key_len - 1 - n] == pad) n++;
  return n;
}

int x4dup_count(const unsigned char *prev, const unsigned char *key, int key_len,
                unsigned char pad) {
  // Bytes are compared only up to the shorter non-pad part of the two keys, so a shared run of
  // pads is counted as trailing, not duplicate: "AB  " after "AB  " with blank pad gives dup 2 and
  // trail 2, storing nothing.
  int limit = key_len - x4trail_count(prev, key_len, pad);
  int own = key_len - x4trail_count(key, key_len, pad);
  if (own < limit) limit = own;
  int n = 0;
  while (n < limit && prev[n] == key[n]) n++;
  return n;
}

namespace {

const unsigned char *bytes_of(const std::string &s) {
  return reinterpret_cast<const unsigned char *>(s.data());
}

// The duplicate and trailing counts of each key of a leaf being encoded
// (x4dup_count's, with each key's trailing count found once).
struct X4COUNTS {
  int dup, trail;
};

void x4counts(const std::vector<X4ENTRY> &entries, int key_len, unsigned char pad,
              std::vector<X4COUNTS> *counts) {
  counts->resize(entries.size());
  int prev_trail = 0;
  for (size_t i = 0; i < entries.size(); i++) {
    const unsigned char *key = bytes_of(entries[i].key);
    int trail = x4trail_count(key, key_len, pad);
    int dup = 0;
    if (i > 0) {
      // Same limit as x4dup_count, using the larger of the two trailing counts; the first key
      // always has dup 0.
      int limit = key_len - (trail > prev_trail ? trail : prev_trail);
      const unsigned char *prev = bytes_of(entries[i - 1].key);
      while (dup < limit && prev[dup] == key[dup]) dup++;
    }
    (*counts)[i] = {dup, trail};
    prev_trail = trail;
  }
}

int x4space(const std::vector<X4COUNTS> &counts, int key_len, const X4LAYOUT &l) {
  int space = 0;
  // Each entry costs its packed integer plus the middle bytes kept in the key area.
  for (const X4COUNTS &c : counts) space += l.bytes + key_len - c.dup - c.trail;
  return space;
}

}  // namespace

int x4leaf_space(const std::vector<X4ENTRY> &entries, int key_len, unsigned char pad,
                 const X4LAYOUT &l) {
  std::vector<X4COUNTS> counts;
  x4counts(entries, key_len, pad, &counts);
  return x4space(counts, key_len, l);
}

bool x4leaf_seek(const unsigned char *node, int key_len, unsigned char pad, X4CURSOR *c,
                 int p) {
  X4LAYOUT l;
  int n = x4num_keys(node);
  // A bad layout, an out-of-range p, or entries running past the node clear the cursor and fail.
  if (!x4layout_get(node, &l) || p < 0 || p >= n || x4leaf_header_size + n * l.bytes > x4node_size) {
    *c = X4CURSOR();
    return false;
  }
  // The cursor restarts from the first key when unset, already past p, or built for another key
  // length; otherwise decoding resumes from c->pos, so stepping forward decodes each key once.
  if (c->pos < 0 || c->pos > p || int(c->key.size()) != key_len) {
    c->pos = -1;
    c->key_end = x4node_size;
    c->key.assign(size_t(key_len), char(pad));
  }
  int entries_end = x4leaf_header_size + n * l.bytes;
  while (c->pos < p) {
    int i = c->pos + 1;
    X4FIELDS f = x4leaf_fields(node, l, i);
    int stored = key_len - f.dup - f.trail;
    // Damage checks: negative middle length, a duplicate count on the first key, or key bytes
    // reaching down into the entry area.
    if (stored < 0 || (i == 0 && f.dup != 0) || c->key_end - stored < entries_end) {
      *c = X4CURSOR();
      return false;
    }
    // Key bytes are packed downward from the node's end; the first dup bytes are left from the
    // previous key and its pad tail is rewritten.
    c->key_end -= stored;
    memcpy(c->key.data() + f.dup, node + c->key_end, size_t(stored));
    memset(c->key.data() + key_len - f.trail, pad, size_t(f.trail));
    c->recno = f.recno;
    c->dup = f.dup;
    c->pos = i;
  }
  return true;
}

// Applies x4leaf_seek's damage checks to every entry without copying any key; an empty leaf passes
// without its layout being read.
bool x4leaf_valid(const unsigned char *node, int key_len) {
  X4LAYOUT l;
  int n = x4num_keys(node);
  if (n == 0) return true;
  if (!x4layout_get(node, &l)) return false;
  int entries_end = x4leaf_header_size + n * l.bytes;
  if (entries_end > x4node_size) return false;
  int key_end = x4node_size;
  for (int i = 0; i < n; i++) {
    X4FIELDS f = x4leaf_fields(node, l, i);
    int stored = key_len - f.dup - f.trail;
    if (stored < 0 || (i == 0 && f.dup != 0)) return false;
    key_end -= stored;
    if (key_end < entries_end) return false;
  }
  return true;
}

// Decodes every key in one pass, each built on a copy of the one before.
bool x4leaf_decode(const unsigned char *node, int key_len, unsigned char pad,
                   std::vector<X4ENTRY> *out) {
  out->clear();
  int n = x4num_keys(node);
  if (n == 0) return true;
  X4LAYOUT l;
  if (!x4layout_get(node, &l)) return false;
  int entries_end = x4leaf_header_size + n * l.bytes;
  if (entries_end > x4node_size) return false;
  out->resize(size_t(n));
  // The working key starts as all pad bytes; each entry keeps the previous key's first dup bytes.
  std::string key(static_cast<size_t>(key_len), static_cast<char>(pad));
  int key_end = x4node_size;
  for (int i = 0; i < n; i++) {
    X4FIELDS f = x4leaf_fields(node, l, i);
    int stored = key_len - f.dup - f.trail;
    if (stored < 0 || (i == 0 && f.dup != 0) || key_end - stored < entries_end) return false;
    key_end -= stored;
    memcpy(key.data() + f.dup, node + key_end, size_t(stored));
    memset(key.data() + key_len - f.trail, pad, size_t(f.trail));
    X4ENTRY &e = (*out)[size_t(i)];
    e.key = key;
    e.recno = f.recno;
  }
  return true;
}

bool x4leaf_encode(unsigned char *node, int key_len, unsigned char pad, const X4LAYOUT &l,
                   const std::vector<X4ENTRY> &entries) {
  // Every entry is checked before the node is touched, so a refused list leaves it unchanged.
  for (const X4ENTRY &e : entries)
    if (!x4layout_fits(l, e.recno) || int(e.key.size()) != key_len) return false;
  std::vector<X4COUNTS> counts;
  x4counts(entries, key_len, pad, &counts);
  int space = x4space(counts, key_len, l);
  if (space > x4leaf_usable) return false;
  // Bytes before the free-count field keep their values; everything from it to the node's end is
  // zeroed, so the gap between entries and keys holds zeros.
  memset(node + x4leaf_free_bytes, 0, x4node_size - x4leaf_free_bytes);
  x4layout_put(node, l);
  int key_end = x4node_size;
  for (size_t i = 0; i < entries.size(); i++) {
    int stored = key_len - counts[i].dup - counts[i].trail;
    key_end -= stored;
    memcpy(node + key_end, bytes_of(entries[i].key) + counts[i].dup, size_t(stored));
    put_entry(node, l, int(i), entries[i].recno, counts[i].dup, counts[i].trail);
  }
  x4set_num_keys(node, int(entries.size()));
  // Free space is what the entries and their key bytes leave of x4leaf_usable.
  x4leaf_set_free(node, x4leaf_usable - space);
  return true;
}
