// Navigating one tag: the stack of nodes from the root to the current leaf,
// top and bottom, skipping along the leaves, seeking a key (partial keys,
// trailing pad bytes, descending tags) and positioning on an exact
// (key, record number) entry. Readers take no lock; a node that looks
// inconsistent means another process is changing the file, so the reader
// waits, drops what it cached and starts again from the root (rule 6 of
// file4lock.cc).
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "t4tag.h"

namespace {

enum { down_ok = 0, down_leaf = 1, down_stale = 2 };

// A writer changes a file within moments; a node that still looks
// inconsistent after this many retries is damage, not a writer.
constexpr int t4max_stale_waits = 60;

int key_len_of(const TAG4 *tag) { return tag->header.key_len; }

// Takes the spare buffer holding position, or any spare, or a new buffer.
B4BLOCK *take_block(TAG4 *tag, long position, bool *held) {
  *held = false;
  for (size_t i = 0; i < tag->saved.size(); i++) {
    if (tag->saved[i]->file_block == position) {
      B4BLOCK *b = tag->saved[i];
      tag->saved.erase(tag->saved.begin() + long(i));
      *held = true;
      return b;
    }
  }
  if (!tag->saved.empty()) {
    B4BLOCK *b = tag->saved.back();
    tag->saved.pop_back();
    return b;
  }
  return b4alloc(tag);
}

// Loads the node at position on top of the stack. Returns down_ok,
// down_stale (inconsistent while unlocked) or -1.
int load_block(TAG4 *tag, long position, long parent_recno) {
  bool held;
  B4BLOCK *block = take_block(tag, position, &held);
  if (block == nullptr) return -1;
  if (!held) {
    int rc = i4read_block(tag, block, position, parent_recno);
    if (rc != 0) {
      tag->saved.push_back(block);
      return rc < 0 ? -1 : down_stale;
    }
    for (B4BLOCK *other : tag->saved) {
      if (b4flush(other) < 0) {
        tag->saved.push_back(block);
        return -1;
      }
      other->file_block = -1;
    }
  }
  block->key_on = 0;
  tag->blocks.push_back(block);
  return down_ok;
}

constexpr size_t t4max_depth = 40;

// One level down from the current entry (or to the root).
int t4down(TAG4 *tag) {
  long position, parent_recno = -1;
  B4BLOCK *top = t4block(tag);
  if (top == nullptr) {
    position = t4root(tag);
    if (position <= 0) return tag->code_base->error_code < 0 ? -1 : down_stale;
  } else {
    if (b4leaf(top)) return down_leaf;
    // No real tree is this deep (two entries per branch at the least); a
    // branch that leads back up would otherwise be followed for ever.
    if (tag->blocks.size() >= t4max_depth) return down_stale;
    position = b4child(top, top->key_on);
    parent_recno = b4recno(top, top->key_on);
  }
  return load_block(tag, position, parent_recno);
}

// Number of trailing pad bytes of a search key; a key made only of pad
// bytes is compared in full.
int significant_len(const TAG4 *tag, const unsigned char *key, int len) {
  int trail = x4trail_count(key, len, tag->pad);
  return trail == len ? len : len - trail;
}

// First branch entry whose key is >= key over len bytes; the last when none.
int branch_search(B4BLOCK *block, const unsigned char *key, int len) {
  int lo = 0, hi = b4num_keys(block) - 1;
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (memcmp(b4key(block, mid), key, size_t(len)) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

// Walks from the root to a leaf, letting choose() pick the entry of each
// branch. Retries from the root after out of date. 0 or -1.
template <typename Choose>
int t4descend(TAG4 *tag, Choose choose, T4STALE *stale) {
  for (;;) {
    t4unload(tag);
    int rc;
    for (;;) {
      B4BLOCK *top = t4block(tag);
      if (top != nullptr && !b4leaf(top)) top->key_on = choose(top);
      rc = t4down(tag);
      if (rc != down_ok) break;
    }
    if (rc == down_leaf) return 0;
    if (rc < 0) return -1;
    if (t4out_of_date(tag, stale) < 0) return -1;
  }
}

int t4edge(TAG4 *tag, bool last) {
  T4STALE stale;
  if (t4descend(tag, [last](B4BLOCK *b) { return last ? b4num_keys(b) - 1 : 0; }, &stale) < 0)
    return -1;
  B4BLOCK *leaf = t4block(tag);
  int n = b4num_keys(leaf);
  leaf->key_on = last && n > 0 ? n - 1 : 0;
  return 0;
}

// Ascending seek; see t4seek.
int t4seek_up(TAG4 *tag, const unsigned char *key, int len) {
  T4STALE stale;
  if (t4descend(tag, [&](B4BLOCK *b) { return branch_search(b, key, len); }, &stale) < 0)
    return -1;
  B4BLOCK *leaf = t4block(tag);
  int sig = significant_len(tag, key, len);
  int n = b4num_keys(leaf);
  for (int i = 0; i < n; i++) {
    const unsigned char *k = b4key(leaf, i);
    if (k == nullptr) break;
    if (memcmp(k, key, size_t(sig)) >= 0) {
      leaf->key_on = i;
      return memcmp(k, key, size_t(len)) == 0 ? r4success : r4after;
    }
  }
  leaf->key_on = n;
  return r4after;
}

// Descending seek: the greatest key that begins with the search key.
int t4seek_down(TAG4 *tag, const unsigned char *key, int len) {
  std::string raised(reinterpret_cast<const char *>(key), size_t(len));
  int i = len - 1;
  while (i >= 0 && static_cast<unsigned char>(raised[size_t(i)]) == 255) i--;
  if (i < 0) {
    int rc = t4seek_up(tag, key, len);
    if (rc < 0) return -1;
    if (rc == r4success) return t4top(tag);
    return t4go_eof(tag) < 0 ? -1 : r4eof;
  }
  raised[size_t(i)]++;
  if (t4seek_up(tag, reinterpret_cast<const unsigned char *>(raised.data()), len) < 0) return -1;
  long moved = t4skip(tag, -1);
  if (moved < 0 && tag->code_base->error_code < 0) return -1;
  if (moved != -1) return t4go_eof(tag) < 0 ? -1 : r4eof;
  const unsigned char *k = t4key_data(tag);
  return k != nullptr && memcmp(k, key, size_t(len)) == 0 ? r4success : r4after;
}

// Whether an inconsistent node may be a writer at work, found without
// waiting: 0 when another process holds the index lock, 1 when nobody does
// (a writer that held it has finished: retry at once), -1 after an error,
// "Corrupt index file" when nobody held it at the walk's last retry either
// and the change counter has not moved since: no writer came between the
// two reads, so the node is damage.
int t4writer_free(TAG4 *tag, T4STALE *stale) {
  INDEX4 *index = tag->index;
  if (file4lock_held(&index->file, lock4append_offset, 1) != 0) {
    stale->unheld = 0;
    return 0;
  }
  unsigned char head[x4head_first_size];
  if (pread(index->file.hand, head, x4head_first_size, 0) != x4head_first_size)
    return e4describe(tag->code_base, e4read, "Reading File", index->file.name, nullptr);
  T4HEADER disk;
  x4header_get16(&disk, head);
  if (stale->unheld && disk.version == stale->version) return t4corrupt(tag);
  stale->unheld = 1;
  stale->version = disk.version;
  return 1;
}

// Moves the current leaf to a sibling; see t4skip. Returns 0, 1 when the
// sibling was inconsistent and the tag was put back on the remembered
// entry (t4go result in *go_rc), or -1.
int t4sibling(TAG4 *tag, long position, T4STALE *stale, int *go_rc) {
  B4BLOCK *leaf = t4block(tag);
  std::string key;
  long recno = -1;
  if (leaf->key_on < b4num_keys(leaf)) {
    const unsigned char *k = b4key(leaf, leaf->key_on);
    if (k != nullptr) key.assign(reinterpret_cast<const char *>(k), size_t(key_len_of(tag)));
    recno = b4recno(leaf, leaf->key_on);
  }
  if (b4flush(leaf) < 0) return -1;
  tag->blocks.pop_back();
  tag->saved.push_back(leaf);
  int rc = load_block(tag, position, -1);
  if (rc != down_stale) return rc;
  if (i4writers_excluded(tag->index) || key.empty()) {
    t4corrupt(tag);
    return -1;
  }
  if (t4writer_free(tag, stale) < 0) return -1;
  file4refresh(&tag->index->file);
  if (i4drop_blocks(tag->index) < 0) return -1;
  *go_rc = t4go(tag, reinterpret_cast<const unsigned char *>(key.data()), recno);
  return *go_rc < 0 ? -1 : 1;
}

}  // namespace

B4BLOCK *t4block(TAG4 *tag) { return tag->blocks.empty() ? nullptr : tag->blocks.back(); }

int t4key_len(const TAG4 *tag) { return key_len_of(tag); }

const char *t4alias(const TAG4 *tag) { return tag->alias; }

long t4root(TAG4 *tag) {
  if (tag->header.root <= 0) {
    unsigned char b[4];
    if (file4read(&tag->index->file, tag->header_offset + x4head_root, b, 4) != 4) return -1;
    tag->header.root = int32_t(x4get32(b));
  }
  return tag->header.root;
}

void t4unload(TAG4 *tag) {
  while (!tag->blocks.empty()) {
    tag->saved.push_back(tag->blocks.back());
    tag->blocks.pop_back();
  }
}

int t4flush_blocks(TAG4 *tag) {
  t4unload(tag);
  int rc = 0;
  for (B4BLOCK *b : tag->saved) {
    if (b4flush(b) < 0) rc = -1;
    b->file_block = -1;
    b->cursor = X4CURSOR();
  }
  return rc;
}

int t4corrupt(TAG4 *tag) {
  std::string name = std::string("Tag: ") + (tag->alias[0] ? tag->alias : "(tag directory)");
  return e4describe(tag->code_base, e4index, "Corrupt index file", tag->index->file.name,
                    name.c_str());
}

int t4out_of_date(TAG4 *tag, T4STALE *stale) {
  INDEX4 *index = tag->index;
  if (i4writers_excluded(index) || ++stale->waits > t4max_stale_waits) {
    t4corrupt(tag);
    return -1;
  }
  int writer_gone = t4writer_free(tag, stale);
  if (writer_gone < 0) return -1;
  if (writer_gone == 0) u4delay_sec();
  file4refresh(&index->file);
  return i4drop_blocks(index);
}

int t4top(TAG4 *tag) {
  if (tag->code_base->error_code < 0) return -1;
  return t4edge(tag, tag->header.descending != 0);
}

int t4bottom(TAG4 *tag) {
  if (tag->code_base->error_code < 0) return -1;
  return t4edge(tag, tag->header.descending == 0);
}

int t4go_eof(TAG4 *tag) {
  if (tag->code_base->error_code < 0) return -1;
  if (t4edge(tag, true) < 0) return -1;
  B4BLOCK *leaf = t4block(tag);
  leaf->key_on = b4num_keys(leaf);
  return 0;
}

int t4eof(TAG4 *tag) {
  B4BLOCK *leaf = t4block(tag);
  return leaf == nullptr || leaf->key_on >= b4num_keys(leaf);
}

long t4skip(TAG4 *tag, long n) {
  CODE4 *c4 = tag->code_base;
  if (c4->error_code < 0) return -1;
  if (t4block(tag) == nullptr && t4edge(tag, false) < 0) return -1;
  long want = n < 0 ? -n : n;
  long moved = 0;
  long empty_leaves = 0;
  T4STALE stale;
  while (moved < want) {
    B4BLOCK *leaf = t4block(tag);
    int keys = b4num_keys(leaf);
    long room = n > 0 ? keys - 1 - leaf->key_on : std::min(leaf->key_on, keys);
    if (room > 0) {
      long step = std::min(room, want - moved);
      leaf->key_on += int(n > 0 ? step : -step);
      moved += step;
      continue;
    }
    long next = n > 0 ? x4right(leaf->data) : x4left(leaf->data);
    if (next <= 0) {
      // End of the tag: stand on the last (first) key in stored order.
      leaf->key_on = n > 0 ? std::max(keys - 1, 0) : 0;
      break;
    }
    int go_rc = 0;
    int rc = t4sibling(tag, next, &stale, &go_rc);
    if (rc < 0) return -1;
    if (rc == 1) {
      // Put back on the remembered entry; when it is gone the tag already
      // stands on the next one.
      if (go_rc != r4success && n > 0 && !t4eof(tag)) moved++;
      continue;
    }
    leaf = t4block(tag);
    if (n > 0) {
      leaf->key_on = 0;
    } else {
      leaf->key_on = std::max(b4num_keys(leaf) - 1, 0);
    }
    if (b4num_keys(leaf) > 0) {
      moved++;
      empty_leaves = 0;
    } else if (++empty_leaves > tag->index->file_len / x4node_size) {
      // Only leaves without keys, more than the file holds: a circle.
      t4corrupt(tag);
      return -1;
    }
  }
  return n < 0 ? -moved : moved;
}

long t4count(TAG4 *tag) {
  CODE4 *c4 = tag->code_base;
  if (c4->error_code < 0) return -1;
  // The leaves are read from the file: nodes this process changed under its
  // lock (or in an exclusive file) are written first.
  if (i4locked(tag->index) && i4update(tag->index) < 0) return -1;
  // Nodes read before another process changed the index are dropped.
  if (t4version_check(tag, 0, 0) < 0) return -1;
  T4STALE stale;
  for (;;) {
    if (t4edge(tag, false) < 0) return -1;
    B4BLOCK *first = t4block(tag);
    long count = b4num_keys(first);
    long next = x4right(first->data);
    // The leaves are read through a read-ahead window: a tag's leaves mostly
    // follow each other in the file, so a window serves many of them.
    FILE4AHEAD ahead{};
    unsigned char node[x4node_size];
    // The length now, not at opening: other processes may have added leaves.
    long length = file4len(&tag->index->file);
    if (length < 0) return -1;
    long leaves_left = std::max(length, tag->index->file_len) / x4node_size;
    bool consistent = true;
    while (next > 0 && consistent) {
      file4ahead_expect(&ahead, next);
      unsigned got = file4ahead_read(&ahead, &tag->index->file, next, node, x4node_size);
      X4LAYOUT layout;
      int n = x4num_keys(node);
      // A chain longer than the file has nodes is a circle.
      consistent = got == x4node_size && next % x4node_size == 0 && --leaves_left >= 0 &&
                   x4is_leaf(node) && (n == 0 || (x4layout_get(node, &layout) &&
                                                  x4leaf_header_size + n * layout.bytes <= x4node_size));
      count += n;
      next = x4right(node);
    }
    file4ahead_free(&ahead);
    if (c4->error_code < 0) return -1;
    if (consistent) return count;
    if (t4out_of_date(tag, &stale) < 0) return -1;
  }
}

long t4dskip(TAG4 *tag, long n) {
  if (tag->header.descending) return -t4skip(tag, -n);
  return t4skip(tag, n);
}

int t4seek(TAG4 *tag, const void *key, int len) {
  if (tag->code_base->error_code < 0) return -1;
  int key_len = key_len_of(tag);
  if (len > key_len) len = key_len;
  if (len < 0) len = 0;
  const unsigned char *k = static_cast<const unsigned char *>(key);
  return tag->header.descending ? t4seek_down(tag, k, len) : t4seek_up(tag, k, len);
}

int t4go(TAG4 *tag, const unsigned char *key, long recno) {
  if (tag->code_base->error_code < 0) return -1;
  size_t key_len = size_t(key_len_of(tag));
  std::string pred;  // key of the entry before the chosen subtree, if any
  auto choose = [&](B4BLOCK *b) {
    int n = b4num_keys(b);
    int i = branch_search(b, key, int(key_len));
    while (i < n - 1 && memcmp(b4key(b, i), key, key_len) == 0 && b4recno(b, i) < recno) i++;
    if (i > 0) pred.assign(reinterpret_cast<const char *>(b4key(b, i - 1)), key_len);
    return i;
  };
  T4STALE stale;
  for (;;) {
    pred.clear();
    if (t4descend(tag, choose, &stale) < 0) return -1;
    B4BLOCK *leaf = t4block(tag);
    int n = b4num_keys(leaf);
    int i = 0;
    for (; i < n; i++) {
      const unsigned char *k = b4key(leaf, i);
      if (k == nullptr) break;
      int cmp = memcmp(k, key, key_len);
      if (cmp > 0 || (cmp == 0 && b4recno(leaf, i) >= recno)) break;
      pred.assign(reinterpret_cast<const char *>(k), key_len);
    }
    if (i < n && b4key(leaf, i) == nullptr) {
      // A leaf that cannot be decoded: another writer, or damage.
      if (t4out_of_date(tag, &stale) < 0) return -1;
      continue;
    }
    leaf->key_on = i;
    if (i < n && memcmp(b4key(leaf, i), key, key_len) == 0)
      return b4recno(leaf, i) == recno ? r4success : r4found;
    if (pred.size() == key_len && memcmp(pred.data(), key, key_len) == 0) return r4found;
    return r4after;
  }
}

long t4recno(TAG4 *tag) {
  B4BLOCK *leaf = t4block(tag);
  if (leaf == nullptr) return -2;
  if (leaf->key_on >= b4num_keys(leaf)) return -1;
  return b4recno(leaf, leaf->key_on);
}

const unsigned char *t4key_data(TAG4 *tag) {
  B4BLOCK *leaf = t4block(tag);
  if (leaf == nullptr) return nullptr;
  return b4key(leaf, leaf->key_on);
}

const char *t4key(TAG4 *tag) { return reinterpret_cast<const char *>(t4key_data(tag)); }

char t4type(TAG4 *tag) { return tag->key_type; }

void t4descending(TAG4 *tag, int flag) { tag->header.descending = flag ? 1 : 0; }

int t4version_check(TAG4 *tag, int keep_position, int take_new) {
  if (tag->index->file.do_buffer) return 0;
  return i4version_check(tag->index, keep_position, take_new);
}

int t4expr_key(TAG4 *tag, unsigned char **key) {
  char *result = nullptr;
  int len = expr4key(tag->expr, &result);
  *key = reinterpret_cast<unsigned char *>(result);
  return len;
}

int t4expr_entry(TAG4 *tag, bool *in, std::string *key) {
  int passes = tag->filter == nullptr ? 1 : expr4true(tag->filter);
  if (passes < 0) return -1;
  *in = passes != 0;
  unsigned char *k;
  if (t4expr_key(tag, &k) < 0) return -1;
  key->assign(reinterpret_cast<const char *>(k), size_t(t4key_len(tag)));
  return 0;
}
