// Key maintenance on one tag: adding a key (with leaf and branch splits and
// a new root that keeps the root's file position on shared files), removing
// a key (with node removal onto the free list), and keeping every branch
// entry equal to the last (key, record number) of its child.
//
// Every change decodes the node's entries, edits the list and encodes it
// again; the encoder recomputes the duplicate and trailing counts, so a
// leaf's neighbours of an inserted or removed key are re-encoded with it.
#include <cassert>
#include <cstring>

#include "t4tag.h"

namespace {

int key_len_of(const TAG4 *tag) { return tag->header.key_len; }

// True when the node at level is the child that its parent's current entry
// names: the stack is still the path that t4go walked.
[[maybe_unused]] bool on_path(TAG4 *tag, int level) {
  if (level < 0 || size_t(level) >= tag->blocks.size()) return false;
  if (level == 0) return true;
  B4BLOCK *parent = tag->blocks[size_t(level) - 1];
  return b4child(parent, parent->key_on) == tag->blocks[size_t(level)]->file_block;
}

X4ENTRY last_entry(B4BLOCK *node) {
  int n = b4num_keys(node);
  X4ENTRY e;
  const unsigned char *k = b4key(node, n - 1);
  e.key.assign(reinterpret_cast<const char *>(k), size_t(key_len_of(node->tag)));
  e.recno = uint32_t(b4recno(node, n - 1));
  e.child = uint32_t(node->file_block);
  return e;
}

// Rewrites a 4-byte sibling pointer of the node at position, in its buffer
// when one of the tag's buffers holds it, else straight in the file.
// REQUIRES: the index is locked (rule 2 of file4lock.cc).
int write_link(TAG4 *tag, long position, int offset, int32_t value) {
  assert(i4locked(tag->index));
  for (auto *list : {&tag->blocks, &tag->saved})
    for (B4BLOCK *b : *list)
      if (b->file_block == position) {
        x4put32(b->data + offset, uint32_t(value));
        b->changed = 1;
        b->cursor = X4CURSOR();
        return 0;
      }
  unsigned char link[4];
  x4put32(link, uint32_t(value));
  return file4write(&tag->index->file, position + offset, link, 4);
}

// The node at level changed its last entry: its parent's entry follows,
// and so on upwards while that entry is the last of its node.
void carry_last(TAG4 *tag, int level) {
  for (; level > 0; level--) {
    B4BLOCK *child = tag->blocks[size_t(level)];
    B4BLOCK *parent = tag->blocks[size_t(level) - 1];
    X4ENTRY last = last_entry(child);
    int i = parent->key_on;
    x4branch_set(parent->data, key_len_of(tag), i,
                 reinterpret_cast<const unsigned char *>(last.key.data()), last.recno,
                 x4branch_child(parent->data, key_len_of(tag), i));
    parent->changed = 1;
    if (i != b4num_keys(parent) - 1) return;
  }
}

// A buffer for a node that is not in the file yet.
B4BLOCK *fresh_block(TAG4 *tag, long position) {
  B4BLOCK *b = nullptr;
  for (size_t i = 0; i < tag->saved.size(); i++)
    if (tag->saved[i]->file_block < 0) {
      b = tag->saved[i];
      tag->saved.erase(tag->saved.begin() + long(i));
      break;
    }
  if (b == nullptr) b = b4alloc(tag);
  if (b == nullptr) return nullptr;
  memset(b->data, 0, x4node_size);
  b->file_block = position;
  b->disk_pos = -1;
  b->changed = 1;
  b->key_on = 0;
  b->cursor = X4CURSOR();
  return b;
}

int insert_at(TAG4 *tag, int level, std::vector<X4ENTRY> &entries, int pos, bool last_changed);

// Index of the first entry of the right half: the right node takes half of
// the old keys (count / 2 for leaves; for branches (count + 1) / 2 when the
// new entry falls below that, else one fewer), the new entry joins its half.
int split_point(bool leaf, int old_count, int pos) {
  int right_old;
  if (leaf) {
    right_old = old_count / 2;
  } else {
    int half = (old_count + 1) / 2;
    right_old = pos < half ? half : half - 1;
  }
  int left_old = old_count - right_old;
  return pos < left_old ? left_old + 1 : left_old;
}

// Splits the node at level, whose entries (new one at pos included) do not
// fit, and makes its parent follow.
// REQUIRES: as for insert_at.
int split(TAG4 *tag, int level, const std::vector<X4ENTRY> &entries, int pos) {
  INDEX4 *index = tag->index;
  B4BLOCK *old = tag->blocks[size_t(level)];
  bool leaf = b4leaf(old);
  int count = int(entries.size());
  long right_pos = i4extend(index);
  if (right_pos < 0) return -1;
  B4BLOCK *right = fresh_block(tag, right_pos);
  if (right == nullptr) return -1;
  tag->saved.push_back(right);

  int32_t old_right = x4right(old->data);
  x4set_attribute(old->data, leaf ? x4leaf : x4branch);
  x4set_attribute(right->data, leaf ? x4leaf : x4branch);
  if (leaf) {
    X4LAYOUT layout;
    if (!x4layout_get(old->data, &layout) || layout.bytes == 0)
      layout = x4leaf_layout(key_len_of(tag), d4reccount(index->data));
    x4layout_put(right->data, layout);
  }
  x4set_left(right->data, int32_t(old->file_block));
  x4set_right(right->data, old_right);
  x4set_right(old->data, int32_t(right_pos));
  if (old_right != -1 && write_link(tag, old_right, x4node_left, int32_t(right_pos)) < 0)
    return -1;

  // Both halves must fit; long keys or wider record numbers may move the
  // point by a key or two.
  int m = split_point(leaf, count - 1, pos);
  for (int tries = 0; tries < count; tries++) {
    std::vector<X4ENTRY> left_part(entries.begin(), entries.begin() + m);
    std::vector<X4ENTRY> right_part(entries.begin() + m, entries.end());
    bool left_ok = b4set_entries(old, left_part);
    bool right_ok = b4set_entries(right, right_part);
    if (left_ok && right_ok) break;
    if (!left_ok && m > 1) {
      m--;
    } else if (!right_ok && m < count - 1) {
      m++;
    } else {
      return t4corrupt(tag);
    }
  }
  X4ENTRY left_last = last_entry(old);
  X4ENTRY right_last = last_entry(right);

  if (level > 0) {
    B4BLOCK *parent = tag->blocks[size_t(level) - 1];
    std::vector<X4ENTRY> above;
    if (!b4entries(parent, &above)) return -1;
    int i = parent->key_on;
    above[size_t(i)] = right_last;
    above.insert(above.begin() + i, left_last);
    return insert_at(tag, level - 1, above, i, i + 2 == int(above.size()));
  }

  // The root split: a new root above the two halves.
  B4BLOCK *root = fresh_block(tag, -1);
  if (root == nullptr) return -1;
  x4set_attribute(root->data, x4root_branch);
  x4set_left(root->data, -1);
  x4set_right(root->data, -1);
  if (index->file.is_exclusive) {
    root->file_block = i4extend(index);
  } else {
    // Keep the root where readers expect it (rule 6 of file4lock.cc); the left half moves.
    long moved_to = i4extend(index);
    root->file_block = old->file_block;
    old->file_block = moved_to;
    left_last.child = uint32_t(moved_to);
    x4set_left(right->data, int32_t(moved_to));
  }
  if (root->file_block < 0 || !b4set_entries(root, {left_last, right_last})) return -1;
  tag->header.root = int32_t(root->file_block);
  tag->root_write = 1;
  tag->blocks.insert(tag->blocks.begin(), root);
  return 0;
}

// Writes entries (the new one at pos) into the node at level; splits it
// when they do not fit. last_changed: the node's last entry is a new one.
// REQUIRES: the index is locked, and tag->blocks holds the path from the
// root to the node at level, every branch standing on the entry that leads
// down (as t4go leaves it).
int insert_at(TAG4 *tag, int level, std::vector<X4ENTRY> &entries, int pos, bool last_changed) {
  assert(i4locked(tag->index) && on_path(tag, level));
  B4BLOCK *node = tag->blocks[size_t(level)];
  if (!b4set_entries(node, entries)) return split(tag, level, entries, pos);
  node->key_on = pos;
  if (last_changed) carry_last(tag, level);
  return 0;
}

// Removes the current entry of the node at level (the top of the stack).
// REQUIRES: the index is locked, tag->blocks is the path as for insert_at
// with the node at level on top, standing on the entry to remove.
int remove_at(TAG4 *tag, int level) {
  assert(i4locked(tag->index) && on_path(tag, level));
  assert(size_t(level) + 1 == tag->blocks.size());
  B4BLOCK *node = tag->blocks[size_t(level)];
  assert(node->key_on >= 0 && node->key_on < b4num_keys(node));
  std::vector<X4ENTRY> entries;
  if (!b4entries(node, &entries)) return -1;
  int i = node->key_on;
  int n = int(entries.size());
  if (n > 1) {
    entries.erase(entries.begin() + i);
    if (!b4set_entries(node, entries))
      return t4corrupt(tag);
    if (i == n - 1) carry_last(tag, level);
    return 0;
  }
  if (level == 0) {
    // The root keeps its place as an empty root leaf.
    if (b4leaf(node)) {
      X4LAYOUT layout;
      if (x4layout_get(node->data, &layout) && layout.bytes > 0) {
        x4set_attribute(node->data, x4root_leaf);
        x4leaf_encode(node->data, key_len_of(tag), tag->pad, layout, {});
        node->changed = 1;
        node->cursor = X4CURSOR();
        return 0;
      }
    }
    b4make_empty_leaf(node, x4root_leaf);
    return 0;
  }
  int32_t left = x4left(node->data), right = x4right(node->data);
  long position = node->file_block;
  tag->blocks.pop_back();
  node->file_block = -1;
  node->changed = 0;
  tag->saved.push_back(node);
  if (left != -1 && write_link(tag, left, x4node_right, right) < 0) return -1;
  if (right != -1 && write_link(tag, right, x4node_left, left) < 0) return -1;
  if (i4shrink(tag->index, position) < 0) return -1;
  return remove_at(tag, level - 1);
}

int unique_refusal(TAG4 *tag) {
  switch (tag->unique_error) {
    case r4unique:
    case r4unique_continue:
      return tag->unique_error;
    default:
      return e4describe(tag->code_base, e4unique, tag->index->file.name, nullptr, nullptr);
  }
}

}  // namespace

int t4add(TAG4 *tag, const unsigned char *key, long recno) {
  CODE4 *c4 = tag->code_base;
  if (c4->error_code < 0) return -1;
  assert(i4locked(tag->index));
  int rc = t4go(tag, key, recno);
  if (rc < 0) return -1;
  if (rc == r4success) {
    // The entry is there already; a second copy would list the record twice.
    if (tag->unique_error == e4unique) return unique_refusal(tag);
    return 0;
  }
  if (rc == r4found && tag->unique_error != 0) return unique_refusal(tag);
  if (tag->filter != nullptr && !tag->has_keys) {
    unsigned char zero = 0;
    if (file4write(&tag->index->file, tag->header_offset + x4head_filter_written, &zero, 1) < 0) return -1;
    tag->has_keys = 1;
  }
  i4changed(tag->index);
  int level = int(tag->blocks.size()) - 1;
  B4BLOCK *leaf = tag->blocks.back();
  std::vector<X4ENTRY> entries;
  if (!b4entries(leaf, &entries)) return -1;
  int pos = leaf->key_on;
  X4ENTRY entry;
  entry.key.assign(reinterpret_cast<const char *>(key), size_t(key_len_of(tag)));
  entry.recno = uint32_t(recno);
  entries.insert(entries.begin() + pos, entry);
  rc = insert_at(tag, level, entries, pos, pos + 1 == int(entries.size()));
  t4unload(tag);
  return rc < 0 ? -1 : 0;
}

int t4add_calc(TAG4 *tag, long recno) {
  if (tag->code_base->error_code < 0) return -1;
  assert(tag->index->data->rec_num == recno);
  if (tag->filter != nullptr) {
    int passes = expr4true(tag->filter);
    if (passes <= 0) return passes;
  }
  unsigned char *key;
  if (t4expr_key(tag, &key) < 0) return -1;
  return t4add(tag, key, recno);
}

int t4remove(TAG4 *tag, const unsigned char *key, long recno) {
  if (tag->code_base->error_code < 0) return -1;
  assert(i4locked(tag->index));
  int rc = t4go(tag, key, recno);
  if (rc < 0) return -1;
  if (rc != r4success) return r4entry;
  i4changed(tag->index);
  rc = remove_at(tag, int(tag->blocks.size()) - 1);
  t4unload(tag);
  return rc < 0 ? -1 : 0;
}

int t4remove_calc(TAG4 *tag, long recno) {
  if (tag->code_base->error_code < 0) return -1;
  assert(tag->index->data->rec_num == recno);
  unsigned char *key;
  if (t4expr_key(tag, &key) < 0) return -1;
  std::string copy(reinterpret_cast<const char *>(key), size_t(key_len_of(tag)));
  return t4remove(tag, reinterpret_cast<const unsigned char *>(copy.data()), recno);
}
