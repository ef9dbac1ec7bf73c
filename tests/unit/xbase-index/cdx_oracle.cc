// Independent compound index reader for the tests (see cdx_oracle.h).
#include "cdx_oracle.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>

namespace {

using Bytes = std::vector<unsigned char>;

// Reads n bytes lowest first: the bytes 0x34 0x12 give 0x1234.
uint32_t le(const unsigned char *p, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; i--) v = v * 256 + p[i];
  return v;
}

// Reads n bytes highest first: the bytes 0x12 0x34 give 0x1234.
uint32_t be(const unsigned char *p, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; i++) v = v * 256 + p[i];
  return v;
}

// Bits [from, from + count) of a little-endian bit string.
uint32_t bits(const unsigned char *p, int from, int count) {
  // Bit number from+k lies in byte (from+k)/8 at position (from+k)%8; the loop starts at the
  // highest bit, so bit from ends up least significant.
  uint32_t v = 0;
  for (int k = count - 1; k >= 0; k--) {
    int bit = from + k;
    v = v * 2 + ((p[bit / 8] >> (bit % 8)) & 1);
  }
  return v;
}

// Every argument is passed as long, so the formats use %ld.
std::string fmt(const char *f, long a = 0, long b = 0, long c = 0) {
  char buf[200];
  snprintf(buf, sizeof buf, f, a, b, c);
  return buf;
}

// Orders by key bytes, then by record number; std::string compares the keys as unsigned bytes.
bool less(const OracleEntry &a, const OracleEntry &b) {
  return a.key < b.key || (a.key == b.key && a.recno < b.recno);
}

// used is shared by every tag of one file, so a node reached from two trees is a fault; levels
// keeps each depth's nodes in visiting order for the sibling-link check.
struct Walker {
  const Bytes &file;
  OracleFile &out;
  OracleTag &tag;
  unsigned char pad;
  std::set<uint32_t> &used;
  std::map<int, std::vector<const unsigned char *>> levels;
  int leaf_depth = -1;

  void fault(const std::string &what) { out.faults.push_back("tag " + tag.name + ": " + what); }

  // Returns false when the node cannot be read; *last gets its last entry.
  bool node(uint32_t pos, int depth, bool root, OracleEntry *last) {
    // A node must be 512-aligned, must not start at 0, and must lie wholly inside the file.
    if (pos % 512 != 0 || pos < 512 || uint64_t(pos) + 512 > file.size()) {
      fault(fmt("node position %ld outside the file", pos));
      return false;
    }
    // A repeated node stops the walk there, which also ends any cycle of pointers.
    if (!used.insert(pos).second) {
      fault(fmt("node %ld used twice", pos));
      return false;
    }
    tag.nodes.push_back(pos);
    const unsigned char *n = file.data() + pos;
    int attr = int(le(n, 2)), count = int(le(n + 2, 2));
    bool leaf = attr >= 2;
    // The attribute is 2 for a leaf plus 1 for the root: a root leaf is 3, a root branch is 1, and
    // an inner branch is 0.
    if (attr != (leaf ? 2 : 0) + (root ? 1 : 0)) fault(fmt("node %ld attribute %ld", pos, attr));
    levels[depth].push_back(n);
    std::vector<OracleEntry> entries;
    if (leaf) {
      // The first leaf reached fixes the leaf depth, and every other leaf must match it.
      if (leaf_depth < 0) leaf_depth = depth;
      if (leaf_depth != depth) fault(fmt("leaf %ld at depth %ld", pos, depth));
      std::vector<std::string> faults;
      entries = OracleLeaf(n, tag.key_len, pad, &faults);
      for (auto &f : faults) fault(fmt("leaf %ld: ", pos) + f);
    } else {
      // A branch entry is the key, a 4-byte big-endian record number and a 4-byte big-endian child
      // position, starting at byte 12; with key_len 10 the width is 18, allowing 500/18 = 27 keys.
      int width = tag.key_len + 8;
      if (count < 1 || count > 500 / width) {
        fault(fmt("branch %ld has %ld keys", pos, count));
        return false;
      }
      for (int i = 0; i < count; i++) {
        const unsigned char *e = n + 12 + i * width;
        OracleEntry entry{std::string(reinterpret_cast<const char *>(e), size_t(tag.key_len)),
                          be(e + tag.key_len, 4)};
        OracleEntry child_last;
        // The child's last entry must equal the branch entry in key and record number; an
        // unreadable or empty child skips this check.
        if (node(be(e + tag.key_len + 4, 4), depth + 1, false, &child_last) &&
            !(child_last == entry))
          fault(fmt("branch %ld entry %ld differs from its child's last key", pos, i));
        entries.push_back(entry);
      }
    }
    // Only the root may be empty.
    if (entries.empty() && !root) fault(fmt("node %ld has no keys", pos));
    for (size_t i = 1; i < entries.size(); i++)
      if (!less(entries[i - 1], entries[i])) fault(fmt("node %ld key %ld out of order", pos, long(i)));
    if (leaf) {
      for (auto &e : entries) {
        // The walk is depth-first in key order, so leaf entries arrive in tag order and must keep
        // rising across leaves.
        if (!tag.keys.empty() && !less(tag.keys.back(), e))
          fault(fmt("leaf %ld starts below the previous leaf", pos));
        tag.keys.push_back(e);
      }
    }
    if (!entries.empty()) *last = entries.back();
    // Returns false for an empty node, so the parent does not compare a last entry it never got.
    return !entries.empty();
  }

  void siblings() {
    for (auto &[depth, nodes] : levels) {
      for (size_t i = 0; i < nodes.size(); i++) {
        uint32_t left = le(nodes[i] + 4, 4), right = le(nodes[i] + 8, 4);
        // The outermost nodes of each level carry 0xFFFFFFFF; the others must point at their
        // neighbours in visiting order.
        uint32_t want_left = i == 0 ? 0xFFFFFFFFu : uint32_t(nodes[i - 1] - file.data());
        uint32_t want_right =
            i + 1 == nodes.size() ? 0xFFFFFFFFu : uint32_t(nodes[i + 1] - file.data());
        long pos = long(nodes[i] - file.data());
        // The cast to int32_t prints 0xFFFFFFFF as -1.
        if (left != want_left) fault(fmt("node %ld left link %ld", pos, long(int32_t(left))));
        if (right != want_right) fault(fmt("node %ld right link %ld", pos, long(int32_t(right))));
      }
    }
  }
};

OracleTag read_tag(const Bytes &file, uint32_t pos, const std::string &name, OracleFile &out) {
  OracleTag t;
  t.name = name;
  t.header_pos = pos;
  // A tag header is 1024 bytes: root at 0, key length at 12, options at 14, the descending flag at
  // 502, the filter and expression pool offsets and lengths at 504 to 510, and the pool from 512.
  if (uint64_t(pos) + 1024 > file.size()) {
    out.faults.push_back("tag " + name + ": header beyond the file");
    return t;
  }
  const unsigned char *h = file.data() + pos;
  t.root = le(h, 4);
  t.key_len = int(le(h + 12, 2));
  t.options = h[14];
  t.descending = int(le(h + 502, 2));
  int filter_pos = int(le(h + 504, 2)), filter_len = int(le(h + 506, 2));
  int expr_pos = int(le(h + 508, 2)), expr_len = int(le(h + 510, 2));
  // The expression must start the pool with the filter right after it, both within 512 bytes.
  if (expr_pos != 0 || filter_pos != expr_len || expr_len + filter_len > 512)
    out.faults.push_back("tag " + name + ": expression pool lengths");
  else {
    t.expr.assign(reinterpret_cast<const char *>(h + 512), size_t(expr_len));
    t.filter.assign(reinterpret_cast<const char *>(h + 512 + expr_len), size_t(filter_len));
    // Reassigning from c_str cuts each string at its first zero byte.
    t.expr = t.expr.c_str();
    t.filter = t.filter.c_str();
  }
  // Option bit 0x20 is required, and bit 0x08 must be set exactly when a filter is present.
  if (!(t.options & 0x20)) out.faults.push_back("tag " + name + ": not compact");
  if (bool(t.options & 0x08) != !t.filter.empty())
    out.faults.push_back("tag " + name + ": filter option disagrees with the pool");
  for (int i = 16; i < 502; i++)
    if (h[i] != 0) {
      out.faults.push_back("tag " + name + ": header filler not zero");
      break;
    }
  return t;
}

void walk_tag(const Bytes &file, OracleTag &t, unsigned char pad, std::set<uint32_t> &used,
              OracleFile &out) {
  // Key lengths outside 1 to 240 stop the tag before any node is read.
  if (t.key_len < 1 || t.key_len > 240) {
    out.faults.push_back("tag " + t.name + ": key length");
    return;
  }
  Walker w{file, out, t, pad, used, {}, -1};
  OracleEntry last;
  w.node(t.root, 0, true, &last);
  w.siblings();
  // The depth counts levels, leaf depth plus one; it stays 0 when no leaf was reached.
  t.depth = w.leaf_depth + 1;
}

}  // namespace

std::vector<OracleEntry> OracleLeaf(const unsigned char *n, int key_len, unsigned char pad,
                                    std::vector<std::string> *faults, OracleLeafLayout *layout) {
  std::vector<OracleEntry> out;
  int count = int(le(n + 2, 2));
  OracleLeafLayout l;
  l.free_bytes = int(le(n + 12, 2));
  l.rec_mask = le(n + 14, 4);
  l.dup_mask = n[18];
  l.trail_mask = n[19];
  l.rec_bits = n[20];
  l.dup_bits = n[21];
  l.trail_bits = n[22];
  l.bytes = n[23];
  if (layout) *layout = l;
  if (count == 0) {
    // An empty leaf must report 488 free bytes, the 512 of the node less its 24-byte header.
    if (l.free_bytes != 488) faults->push_back(fmt("empty leaf with %ld free bytes", l.free_bytes));
    return out;
  }
  int total = l.rec_bits + l.dup_bits + l.trail_bits;
  // The bit counts must fill whole entry bytes and match their masks, and each count field must be
  // able to hold key_len: key_len 10 needs at least 4 bits, since 2^4 = 16 > 10.
  if (total % 8 != 0 || total / 8 != l.bytes || l.bytes > 6 ||
      l.rec_mask != (l.rec_bits >= 32 ? 0xFFFFFFFFu : (1u << l.rec_bits) - 1) ||
      l.dup_mask != (1 << l.dup_bits) - 1 || l.trail_mask != (1 << l.trail_bits) - 1 ||
      (1 << l.dup_bits) <= key_len || (1 << l.trail_bits) <= key_len) {
    faults->push_back("leaf layout fields disagree");
    return out;
  }
  int entries_end = 24 + count * l.bytes;
  int key_end = 512;
  // The buffer carries over between entries, so each entry's shared prefix comes from the previous
  // key.
  std::string key(size_t(key_len), static_cast<char>(pad));
  for (int i = 0; i < count; i++) {
    const unsigned char *e = n + 24 + i * l.bytes;
    // entries_end does not change, so an overrunning entry table stops before the first entry, and
    // the fault is given after the loop.
    if (entries_end > 512) break;
    uint32_t recno = bits(e, 0, l.rec_bits);
    int dup = int(bits(e, l.rec_bits, l.dup_bits));
    int trail = int(bits(e, l.rec_bits + l.dup_bits, l.trail_bits));
    int stored = key_len - dup - trail;
    // stored is key_len less the shared and trailing counts; the first entry has no previous key
    // to share with.
    if (stored < 0 || (i == 0 && dup != 0)) {
      faults->push_back(fmt("entry %ld has counts %ld and %ld", i, dup, trail));
      return out;
    }
    key_end -= stored;
    if (key_end < entries_end) {
      faults->push_back(fmt("key bytes of entry %ld overlap the entries", i));
      return out;
    }
    // With key_len 6, dup 2 and trail 1, three stored bytes land at positions 2 to 4 and position
    // 5 becomes pad.
    for (int k = 0; k < stored; k++) key[size_t(dup + k)] = char(n[key_end + k]);
    for (int k = key_len - trail; k < key_len; k++) key[size_t(k)] = char(pad);
    // A duplicate count may not reach into the pad bytes of this key.
    if (dup > key_len - trail) faults->push_back(fmt("entry %ld shares pad bytes", i));
    out.push_back({key, recno});
  }
  if (entries_end > 512) {
    faults->push_back("entries overrun the node");
    return out;
  }
  // The free byte count must equal the gap between the entry table and the lowest key byte.
  if (l.free_bytes != key_end - entries_end)
    faults->push_back(fmt("free bytes %ld, found %ld", l.free_bytes, key_end - entries_end));
  return out;
}

// Returns the first tag of that name, or nullptr when none matches.
const OracleTag *OracleFile::tag(const std::string &name) const {
  for (auto &t : tags)
    if (t.name == name) return &t;
  return nullptr;
}

OracleFile OracleRead(const std::string &path, const std::map<std::string, unsigned char> &pads) {
  OracleFile out;
  std::ifstream in(path, std::ios::binary);
  Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that is at least 1024 bytes but not a multiple of 512 is still read after the fault.
  if (file.size() < 1024 || file.size() % 512 != 0) {
    out.faults.push_back(fmt("file length %ld", long(file.size())));
    if (file.size() < 1024) return out;
  }
  // The version is read big-endian at byte 8, and the free list head little-endian at byte 4.
  out.version = be(file.data() + 8, 4);
  out.free_head = le(file.data() + 4, 4);
  std::set<uint32_t> used;
  // Tags not named in pads use a blank pad byte.
  auto pad_of = [&](const std::string &name) {
    auto it = pads.find(name);
    return it == pads.end() ? static_cast<unsigned char>(' ') : it->second;
  };
  int options = file[14];
  // Option bit 0x40 marks a directory at 0 whose keys are tag names and whose record numbers are
  // tag header positions; it must have options 0xE0 and 10-byte keys.
  if (options & 0x40) {
    OracleTag dir = read_tag(file, 0, "(directory)", out);
    if (options != 0xE0 || dir.key_len != 10) out.faults.push_back("directory header");
    walk_tag(file, dir, ' ', used, out);
    for (auto &e : dir.keys) {
      // Trailing blanks are dropped, so "NAME      " gives "NAME"; an all-blank key gives npos +
      // 1, which is 0, and so an empty name.
      std::string name = e.key.substr(0, e.key.find_last_not_of(' ') + 1);
      if (e.recno % 1024 != 0) out.faults.push_back("tag " + name + ": header position");
      OracleTag t = read_tag(file, e.recno, name, out);
      walk_tag(file, t, pad_of(name), used, out);
      out.tags.push_back(t);
    }
  } else {
    OracleTag t = read_tag(file, 0, "", out);
    walk_tag(file, t, pad_of(""), used, out);
    out.tags.push_back(t);
  }
  std::set<uint32_t> free_seen;
  // Free nodes chain through their first 4 bytes until 0; a misaligned position, one past the end
  // or a repeat stops the walk.
  for (uint32_t pos = out.free_head; pos != 0;) {
    if (pos % 512 != 0 || uint64_t(pos) + 512 > file.size() || !free_seen.insert(pos).second) {
      out.faults.push_back(fmt("free list reaches %ld", pos));
      break;
    }
    // A free node that is also in a tree is a fault but is still listed.
    if (used.count(pos)) out.faults.push_back(fmt("free node %ld is in a tree", pos));
    out.free_nodes.push_back(pos);
    pos = le(file.data() + pos, 4);
  }
  return out;
}
