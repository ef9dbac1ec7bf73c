// Node formats of compound index files: leaf layouts, compact leaf
// encoding (checked by the independent reader), branch entries, tag header
// images and the key bytes of numbers and dates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "cdx_oracle.h"
#include "expr4.h"
#include "x4node.h"

namespace {

// Orders entries by key bytes, then by record number among equal keys, so duplicates come out in
// ascending record order. The vector is taken by value and returned sorted.
std::vector<X4ENTRY> Sorted(std::vector<X4ENTRY> v) {
  std::sort(v.begin(), v.end(), [](const X4ENTRY &a, const X4ENTRY &b) {
    return a.key != b.key ? a.key < b.key : a.recno < b.recno;
  });
  return v;
}

// Drops each entry's child field, so engine entries can be compared with the reader's entries,
// whose equality checks only key and record number.
std::vector<OracleEntry> AsOracle(const std::vector<X4ENTRY> &v) {
  std::vector<OracleEntry> out;
  for (auto &e : v) out.push_back({e.key, e.recno});
  return out;
}

// Each row gives a key length and a record count, and the record bits, duplicate bits and entry
// bytes a fresh leaf must get for them.
TEST(LeafLayout, FreshLeafForTheRecordCount) {
  struct Case {
    int key_len;
    long count;
    int rec_bits, dup_bits, bytes;
  } cases[] = {
      {10, 5000, 16, 4, 3},       // 13 bits needed, raised until 24 total bits
      {10, 0, 16, 4, 3},          // at least 12 record bits
      {8, 70000, 24, 4, 4},       // 17 bits, raised to 24
      {1, 10, 14, 1, 2},          // 4 + 6 extra bits, at least 12, raised to 14
      {240, 1, 16, 8, 4},         // 1 bit, at least 12, raised to 16
      {20, 1000000, 30, 5, 5},    // 20 + 6 extra, raised to 30
      {240, 0x7FFFFFFF, 32, 8, 6},
  };
  for (const auto &c : cases) {
    X4LAYOUT l = x4leaf_layout(c.key_len, c.count);
    EXPECT_EQ(l.rec_bits, c.rec_bits) << c.key_len << " " << c.count;
    EXPECT_EQ(l.dup_bits, c.dup_bits);
    EXPECT_EQ(l.trail_bits, c.dup_bits);
    EXPECT_EQ(l.bytes, c.bytes);
    // A 32-bit shift of an unsigned value is undefined, so the full-width mask is written out for
    // 32 record bits.
    EXPECT_EQ(l.rec_mask, c.rec_bits >= 32 ? 0xFFFFFFFFu : (1u << c.rec_bits) - 1);
    EXPECT_EQ(l.dup_mask, (1 << c.dup_bits) - 1);
  }
  // For 10-byte keys both counts take 4 bits, so both masks are 0x0F.
  X4LAYOUT l = x4leaf_layout(10, 5000);
  EXPECT_EQ(l.dup_mask, 0x0F);
  EXPECT_EQ(l.trail_mask, 0x0F);
  // A build computes the record bits from the count alone.
  EXPECT_EQ(x4build_layout(1, 10).rec_bits, 14);
  EXPECT_EQ(x4build_layout(20, 1000000).rec_bits, 22);
}

// Widening takes 16 record bits and 3-byte entries to 24 bits and 4 bytes. Record 70000 needs 17
// bits, so it exceeds the 0xFFFF mask but fits under 0xFFFFFF.
TEST(LeafLayout, WidenAddsAByte) {
  X4LAYOUT l = x4leaf_layout(10, 5000);
  X4LAYOUT w = x4layout_widen(l);
  EXPECT_EQ(w.rec_bits, 24);
  EXPECT_EQ(w.bytes, 4);
  EXPECT_EQ(w.rec_mask, 0xFFFFFFu);
  EXPECT_FALSE(x4layout_fits(l, 70000));
  EXPECT_TRUE(x4layout_fits(w, 70000));
}

// Random character keys with shared prefixes and trailing blanks.
std::vector<X4ENTRY> RandomKeys(std::mt19937 &rng, int key_len, int n, uint32_t max_recno) {
  std::vector<X4ENTRY> v;
  // The blank inside the alphabet puts spaces in the middle of keys, not only in the trailing pad.
  // The modulo of 4 leaves the closing zero byte out.
  const char alphabet[] = "AB C";
  for (int i = 0; i < n; i++) {
    std::string k(size_t(key_len), ' ');
    // The length runs from 0 to key_len, so an all-blank key is possible.
    int len = int(rng() % (key_len + 1));
    for (int j = 0; j < len; j++) k[size_t(j)] = alphabet[rng() % 4];
    // Record numbers run from 1 to max_recno. With max_recno 0xFFFFFFFF the largest value drawn is
    // still 0xFFFFFFFF, and it does not wrap to 0.
    v.push_back({k, 1 + uint32_t(rng() % max_recno), 0});
  }
  return Sorted(v);
}

TEST(CompactLeaf, EncodedLeavesDecodeIndependently) {
  std::mt19937 rng(7);
  struct Case {
    int key_len;
    long count;
    uint32_t max_recno;
    int widen;
  } cases[] = {
      {10, 5000, 5000, 0}, {1, 10, 10, 0},  {30, 100, 100, 0},
      {8, 70000, 70000, 0}, {10, 5000, 0x00FFFFFF, 1},  // 4-byte entries
      {20, 1000000, 1000000, 0},                         // 5-byte entries
      {240, 0x7FFFFFFF, 0xFFFFFFFF, 0},                  // 6-byte entries
      {20, 1000000, 0xFFFFFFFF, 1},                      // widened to 6 bytes
  };
  for (const auto &c : cases) {
    X4LAYOUT l = x4leaf_layout(c.key_len, c.count);
    // A widened layout must still encode and decode, and the reader must see the wider entry size.
    for (int i = 0; i < c.widen; i++) l = x4layout_widen(l);
    for (int round = 0; round < 20; round++) {
      unsigned char node[512] = {};
      x4set_attribute(node, x4root_leaf);
      x4set_left(node, -1);
      x4set_right(node, -1);
      // One to sixty keys are drawn, then trimmed from the end until they fit in the usable bytes,
      // so the encode below must succeed.
      std::vector<X4ENTRY> keys = RandomKeys(rng, c.key_len, 1 + int(rng() % 60), c.max_recno);
      while (!keys.empty() && x4leaf_space(keys, c.key_len, ' ', l) > x4leaf_usable) keys.pop_back();
      ASSERT_TRUE(x4leaf_encode(node, c.key_len, ' ', l, keys));
      std::vector<std::string> faults;
      OracleLeafLayout seen;
      // The independent reader decodes the same bytes and reports the entry width it found, so
      // encoder and reader cannot share a mistake.
      EXPECT_EQ(OracleLeaf(node, c.key_len, ' ', &faults, &seen), AsOracle(keys));
      // gtest streams the message only when the check fails, so faults[0] is read only when a
      // fault exists.
      EXPECT_TRUE(faults.empty()) << faults[0];
      EXPECT_EQ(seen.bytes, l.bytes);
      std::vector<X4ENTRY> back;
      // The engine's own decoder must give back the same entries.
      ASSERT_TRUE(x4leaf_decode(node, c.key_len, ' ', &back));
      EXPECT_EQ(AsOracle(back), AsOracle(keys));
      EXPECT_EQ(x4attribute(node), x4root_leaf);
      EXPECT_EQ(x4right(node), -1);
    }
  }
}

TEST(CompactLeaf, SharedBytesAndPadBytes) {
  unsigned char node[512] = {};
  X4LAYOUT l = x4leaf_layout(6, 100);
  std::vector<X4ENTRY> keys = {
      {"AB    ", 1, 0}, {"AB    ", 2, 0}, {"AB C  ", 3, 0}, {"ABCD  ", 4, 0}, {"      ", 5, 0}};
  // The blank key sorts first because a space is less than 'A'.
  keys = Sorted(keys);  // the blank key sorts first
  ASSERT_TRUE(x4leaf_encode(node, 6, ' ', l, keys));
  // Blank key: everything is pad. "AB": 2 stored. Second "AB": shares 2,
  // pads 4. "AB C": shares "AB " ... but never into a key's pad bytes.
  int stored[] = {0, 2, 0, 2, 2};
  // The fifth key, "ABCD  ", shares only "AB" with "AB C  ", because their third bytes differ.
  int dups[] = {0, 0, 2, 2, 2};
  for (int i = 0; i < 5; i++) {
    X4FIELDS f = x4leaf_fields(node, l, i);
    // The stored bytes are what remains of the 6 key bytes after the shared bytes and the trailing
    // pad.
    EXPECT_EQ(6 - f.dup - f.trail, stored[i]) << i;
    EXPECT_EQ(f.dup, dups[i]) << i;
  }
  // An empty leaf has 488 free bytes. From them go five entries and the 6 stored key bytes (0 + 2
  // + 0 + 2 + 2).
  EXPECT_EQ(x4leaf_free(node), 488 - 5 * l.bytes - 6);
  // Keys that do not fit leave the node as it was.
  std::vector<X4ENTRY> many;
  for (int i = 0; i < 200; i++) many.push_back({"ZZZZZZ", uint32_t(i + 1), 0});
  unsigned char before[512];
  memcpy(before, node, 512);
  // A refused encode must not write part of the node; it is compared byte for byte with the copy
  // taken before.
  EXPECT_FALSE(x4leaf_encode(node, 6, ' ', l, many));
  EXPECT_EQ(memcmp(before, node, 512), 0);
  // Record 300000 is above the record mask, so the encode is refused even though one entry would
  // fit.
  std::vector<X4ENTRY> wide = {{"A     ", 300000, 0}};  // 18 record bits hold 262143
  EXPECT_FALSE(x4leaf_encode(node, 6, ' ', l, wide));
  EXPECT_EQ(memcmp(before, node, 512), 0);
}

TEST(CompactLeaf, DamagedLeavesAreRejected) {
  unsigned char node[512] = {};
  X4LAYOUT l = x4leaf_layout(10, 100);
  std::vector<X4ENTRY> keys = {{"ALPHA     ", 1, 0}, {"BETA      ", 2, 0}};
  ASSERT_TRUE(x4leaf_encode(node, 10, ' ', l, keys));
  ASSERT_TRUE(x4leaf_valid(node, 10));
  unsigned char bad[512];
  memcpy(bad, node, 512);
  x4set_num_keys(bad, 200);  // entries would run past the node
  EXPECT_FALSE(x4leaf_valid(bad, 10));
  memcpy(bad, node, 512);
  // Byte 23 of a leaf holds the bytes per entry. Nine disagrees with the layout stored beside it.
  bad[23] = 9;  // bytes per entry
  EXPECT_FALSE(x4leaf_valid(bad, 10));
  memcpy(bad, node, 512);
  bad[24 + 2] |= 0x01;  // first entry's duplicate count becomes non-zero
  EXPECT_FALSE(x4leaf_valid(bad, 10));
  X4CURSOR c;
  // The cursor refuses the leaf whose first entry claims shared bytes.
  EXPECT_FALSE(x4leaf_seek(bad, 10, ' ', &c, 1));
}

TEST(CompactLeaf, CursorDecodesForwardAndRestarts) {
  unsigned char node[512] = {};
  X4LAYOUT l = x4leaf_layout(4, 10);
  std::vector<X4ENTRY> keys = {{"AAAA", 1, 0}, {"AAB ", 2, 0}, {"AB  ", 3, 0}, {"B   ", 4, 0}};
  ASSERT_TRUE(x4leaf_encode(node, 4, ' ', l, keys));
  X4CURSOR c;
  // The positions jump forward and back. Each entry's shared bytes come from the key before it, so
  // a position behind the cursor must be decoded again from the start.
  for (int p : {3, 1, 2, 0, 3}) {
    ASSERT_TRUE(x4leaf_seek(node, 4, ' ', &c, p));
    EXPECT_EQ(c.key, keys[size_t(p)].key);
    EXPECT_EQ(c.recno, keys[size_t(p)].recno);
  }
}

TEST(Branch, EntriesRoundTripHighByteFirst) {
  unsigned char node[512] = {};
  std::vector<X4ENTRY> entries = {{"KEY1", 0x01020304, 1024}, {"KEY2", 7, 0x00ABCDEF}};
  ASSERT_TRUE(x4branch_encode(node, 4, entries));
  EXPECT_EQ(x4num_keys(node), 2);
  // Branch entries start at offset 12. Each entry is the key, the record number 0x01020304 as 1 2
  // 3 4, then child 1024 (0x400) as 0 0 4 0, both high byte first.
  const unsigned char want[] = {'K', 'E', 'Y', '1', 1, 2, 3, 4, 0, 0, 4, 0};
  EXPECT_EQ(memcmp(node + 12, want, sizeof want), 0);
  std::vector<X4ENTRY> back;
  ASSERT_TRUE(x4branch_decode(node, 4, &back));
  EXPECT_EQ(back[1].child, 0x00ABCDEFu);
  // These counts match 500 bytes after the 12-byte header divided by key_len + 8: 500 / 18 = 27
  // and 500 / 16 = 31.
  EXPECT_EQ(x4branch_capacity(10), 27);
  EXPECT_EQ(x4branch_capacity(8), 31);
  // 28 entries is one more than the capacity for 10-byte keys, so the encode is refused.
  std::vector<X4ENTRY> too_many(28, X4ENTRY{"0123456789", 1, 512});
  EXPECT_FALSE(x4branch_encode(node, 10, too_many));
  // 60 entries of 18 bytes would run past the node, so the decode is refused.
  x4set_num_keys(node, 60);
  EXPECT_FALSE(x4branch_decode(node, 10, &back));
}

TEST(Header, ImageLayout) {
  T4HEADER h;
  h.root = 0x600;
  h.version = 0x01020304;
  h.key_len = 10;
  h.type_code = 0x60 | 0x08;
  h.descending = 1;
  unsigned char image[1024];
  x4header_image(&h, "NAME", ".NOT. DELETED()", image);
  // The root, 0x600, is stored low byte first, unlike the change counter.
  EXPECT_EQ(image[0], 0x00);
  EXPECT_EQ(image[1], 0x06);
  EXPECT_EQ(image[8], 1);  // change counter high byte first
  EXPECT_EQ(image[11], 4);
  EXPECT_EQ(image[12], 10);
  EXPECT_EQ(image[14], 0x68);
  EXPECT_EQ(image[502], 1);
  EXPECT_EQ(image[504], 5);   // filter position = key expression length
  EXPECT_EQ(image[506], 16);  // filter length with its zero byte
  EXPECT_EQ(image[508], 0);
  // Offsets 508 and 510 give the key expression's position 0 and length 5 ("NAME" plus its zero
  // byte). That is why the filter text starts at 512 + 5 = 517.
  EXPECT_EQ(image[510], 5);
  EXPECT_STREQ(reinterpret_cast<char *>(image + 512), "NAME");
  EXPECT_STREQ(reinterpret_cast<char *>(image + 517), ".NOT. DELETED()");
  T4HEADER back;
  // The header is read back from two places: the first 16 bytes, and the tail at 502.
  x4header_get16(&back, image);
  x4header_get_tail(&back, image + 502);
  EXPECT_EQ(back.version, h.version);
  // 16 is the 15 filter characters plus the zero byte.
  EXPECT_EQ(back.filter_len, 16);
}

TEST(KeyBytes, NumbersAndDatesCompareAsBytes) {
  // The values are in ascending order, so each key image must compare strictly greater as bytes
  // than the one before.
  double values[] = {-1e10, -2.5, -1, -0.001, 0, 0.001, 1, 2.5, 100, 2451545, 1e10};
  unsigned char prev[8], cur[8];
  expr4key_double(values[0], prev);
  for (size_t i = 1; i < sizeof values / sizeof values[0]; i++) {
    expr4key_double(values[i], cur);
    EXPECT_LT(memcmp(prev, cur, 8), 0) << values[i];
    memcpy(prev, cur, 8);
  }
  expr4key_double(1.0, cur);
  // 1.0 has the IEEE bits 3F F0 00 ... with the sign bit set. -1.0 has the bits BF F0 00 ... all
  // inverted. So negatives sort below positives, and larger negative magnitudes sort lower.
  const unsigned char one[8] = {0xBF, 0xF0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(memcmp(cur, one, 8), 0);
  expr4key_double(-1.0, cur);
  const unsigned char minus_one[8] = {0x40, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(memcmp(cur, minus_one, 8), 0);
}

}  // namespace
