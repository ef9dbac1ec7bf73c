// Node buffers: reading a node with its consistency checks, writing it
// back, and reaching its keys (leaf keys are decoded incrementally).
#include <cassert>
#include <cstring>
#include <new>

#include "t4tag.h"
#include "undo4.h"

// file_block and disk_pos of -1 mark a block that holds no node, so b4flush writes nothing for it.
// A failed allocation is reported to the code base and gives nullptr.
B4BLOCK *b4alloc(TAG4 *tag) {
  B4BLOCK *block = new (std::nothrow) B4BLOCK();
  if (block == nullptr) {
    e4(tag->code_base, e4memory, "b4alloc()");
    return nullptr;
  }
  block->tag = tag;
  block->file_block = -1;
  block->disk_pos = -1;
  return block;
}

void b4free(B4BLOCK *block) { delete block; }

// Only a changed block that holds a node is written. After the write, disk mirrors data, and
// disk_pos records where those bytes now lie.
int b4flush(B4BLOCK *block) {
  if (!block->changed || block->file_block < 0) return 0;
  INDEX4 *index = block->tag->index;
  assert(i4locked(index));
  // disk holds this node's bytes as they are on file only when disk_pos equals file_block; only
  // then are they handed to undo4bytes before the write replaces them.
  if (block->disk_pos == block->file_block)
    undo4bytes(&index->file, block->file_block, block->disk, x4node_size);
  if (file4write(&index->file, block->file_block, block->data, x4node_size) < 0) return -1;
  block->changed = 0;
  memcpy(block->disk, block->data, x4node_size);
  block->disk_pos = block->file_block;
  // A node written past the end extends the known length: a node at 4 * x4node_size in a file of 4
  // * x4node_size makes it 5 * x4node_size.
  if (block->file_block + x4node_size > index->file_len)
    index->file_len = block->file_block + x4node_size;
  return 0;
}

bool b4leaf(const B4BLOCK *block) { return x4is_leaf(block->data); }

int b4num_keys(const B4BLOCK *block) { return x4num_keys(block->data); }

// Branch keys are read straight from the node. Leaf keys are decoded into block->cursor, so the
// pointer returned lasts only until the next leaf lookup on this block or until the cursor is
// reset (i4read_block, b4set_entries). An i outside 0..n-1 gives nullptr.
const unsigned char *b4key(B4BLOCK *block, int i) {
  TAG4 *tag = block->tag;
  int key_len = tag->header.key_len;
  if (i < 0 || i >= b4num_keys(block)) return nullptr;
  if (!b4leaf(block)) return x4branch_key(block->data, key_len, i);
  if (!x4leaf_seek(block->data, key_len, tag->pad, &block->cursor, i)) return nullptr;
  return reinterpret_cast<const unsigned char *>(block->cursor.key.data());
}

// -1 when i is out of range or the leaf's layout cannot be read.
long b4recno(B4BLOCK *block, int i) {
  if (i < 0 || i >= b4num_keys(block)) return -1;
  if (!b4leaf(block)) return long(x4branch_recno(block->data, block->tag->header.key_len, i));
  X4LAYOUT layout;
  if (!x4layout_get(block->data, &layout)) return -1;
  return long(x4leaf_fields(block->data, layout, i).recno);
}

// No range check on i: callers must pass a valid branch position.
long b4child(const B4BLOCK *block, int i) {
  return long(x4branch_child(block->data, block->tag->header.key_len, i));
}

namespace {

// Structure that every node must have, whatever the settings: without it
// the decoders could not tell where the keys are.
bool well_formed(const unsigned char *node, int key_len) {
  int n = x4num_keys(node);
  int attribute = x4attribute(node);
  // An attribute above x4root_leaf is none that the decoders know.
  if (attribute > x4root_leaf) return false;
  // A branch needs at least one key, or there would be no child to descend to.
  if (attribute < x4leaf) return n >= 1 && n <= x4branch_capacity(key_len);
  return x4leaf_valid(node, key_len);
}

}  // namespace

// Returns 0 when the node is loaded, -1 on an error, and 1 for an inconsistent node read while
// writers were not excluded. The old node is flushed first because data is about to be
// overwritten.
int i4read_block(TAG4 *tag, B4BLOCK *block, long position, long parent_recno) {
  INDEX4 *index = tag->index;
  CODE4 *c4 = tag->code_base;
  if (b4flush(block) < 0) return -1;
  // file_block stays -1 until the node passes its checks, so a rejected read leaves nothing that
  // b4flush would write back.
  block->file_block = -1;
  block->disk_pos = -1;
  block->key_on = 0;
  block->cursor = X4CURSOR();
  unsigned got = file4read(&index->file, position, block->data, x4node_size);
  if (c4->error_code < 0) return -1;
  bool consistent = got == x4node_size && position % x4node_size == 0 &&
                    well_formed(block->data, tag->header.key_len);
  // Optional checks: an empty node may only be the root, and the last recno of a node must equal
  // the recno that its parent holds for it (a negative parent_recno skips this).
  if (consistent && c4->index_check) {
    int n = b4num_keys(block);
    if (n == 0 && position != t4root(tag)) consistent = false;
    if (n > 0 && parent_recno >= 0 && b4recno(block, n - 1) != parent_recno)
      consistent = false;
  }
  if (!consistent) {
    // Unlocked, an inconsistent node may be a writer at work (rule 6 of file4lock.cc).
    if (i4writers_excluded(index)) {
      t4corrupt(tag);
      return -1;
    }
    return 1;
  }
  block->file_block = position;
  memcpy(block->disk, block->data, x4node_size);
  block->disk_pos = position;
  return 0;
}

bool b4entries(B4BLOCK *block, std::vector<X4ENTRY> *out) {
  TAG4 *tag = block->tag;
  if (b4leaf(block)) return x4leaf_decode(block->data, tag->header.key_len, tag->pad, out);
  return x4branch_decode(block->data, tag->header.key_len, out);
}

// Any cached leaf decoding is dropped because the node's bytes change.
bool b4set_entries(B4BLOCK *block, const std::vector<X4ENTRY> &entries) {
  TAG4 *tag = block->tag;
  int key_len = tag->header.key_len;
  block->cursor = X4CURSOR();
  block->changed = 1;
  if (!b4leaf(block)) return x4branch_encode(block->data, key_len, entries);
  X4LAYOUT layout;
  // A leaf keeps its current recno layout when it can be read and is not empty; otherwise one is
  // sized from the table's record count.
  if (!x4layout_get(block->data, &layout) || layout.bytes == 0)
    layout = x4leaf_layout(key_len, d4reccount(tag->index->data));
  for (const X4ENTRY &e : entries)
    while (!x4layout_fits(layout, e.recno) && layout.bytes < 6) layout = x4layout_widen(layout);
  return x4leaf_encode(block->data, key_len, tag->pad, layout, entries);
}

void b4make_empty_leaf(B4BLOCK *block, int attribute) {
  TAG4 *tag = block->tag;
  memset(block->data, 0, x4node_size);
  x4set_attribute(block->data, attribute);
  x4set_left(block->data, -1);
  x4set_right(block->data, -1);
  // A negative record count is sized as 0.
  long count = d4reccount(tag->index->data);
  x4leaf_encode(block->data, tag->header.key_len, tag->pad,
                x4leaf_layout(tag->header.key_len, count < 0 ? 0 : count), {});
  block->cursor = X4CURSOR();
  block->changed = 1;
}
