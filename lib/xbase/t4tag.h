// The index layer's handles: an open index file (INDEX4), one order of it
// (TAG4) and a node buffer (B4BLOCK), with the tag-level operations:
// navigation (top, bottom, skip, seek, exact positioning), key maintenance
// (adding and removing keys, splitting and removing nodes) and the checks
// that notice other processes changing the file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "c4conv.h"
#include "d4data.h"
#include "date4.h"
#include "e4error.h"
#include "expr4.h"
#include "i4index.h"
#include "u4util.h"
#include "x4node.h"

struct B4BLOCK {
  TAG4 *tag;
  long file_block;          // position in the file, -1 when it holds none
  int changed;              // the image must be written back
  int key_on;               // current position; == key count means past the last key
  X4CURSOR cursor;          // leaf decoding state
  unsigned char data[x4node_size];
  // The node's bytes in the file as this process last read or wrote them,
  // for the undo log of a store (undo4.h); disk_pos is their position, -1
  // when the buffer holds no such copy.
  long disk_pos;
  unsigned char disk[x4node_size];
};

// Turns a search string into key bytes; returns the search length.
typedef int T4SEEK_CONV(TAG4 *tag, const char *str, int len, unsigned char *key);

struct TAG4 {
  INDEX4 *index;
  CODE4 *code_base;
  char alias[11];           // name, upper case
  EXPR4 *expr;              // key expression (none for the tag directory)
  EXPR4 *filter;            // filter expression or none
  T4HEADER header;          // header fields as read
  long header_offset;
  int unique_error;         // 0, r4unique, r4unique_continue or e4unique
  char key_type;            // result type of the key expression
  unsigned char pad;        // trailing pad byte: blank for character keys
  T4SEEK_CONV *seek_conv;
  int root_write;           // the root position must be written to the header
  int has_keys;             // a key was written through the filter
  std::vector<B4BLOCK *> blocks;  // root ... current node
  std::vector<B4BLOCK *> saved;   // spare buffers, reused by position
};

struct INDEX4 {
  LINK4 link;               // on data->indexes
  FILE4 file;
  DATA4 *data;
  CODE4 *code_base;
  char alias[11];           // base name of a named file, else empty
  TAG4 *header_tag;         // tag directory, or the only tag of a single-tag file
  std::vector<TAG4 *> tags; // in file order
  long file_len;            // next free position at the end
  long lock_len;            // length of the file when it was locked
  int file_locked;
  int lock_held;            // this process holds the lock byte (set inside i4lock already)
  uint32_t version_old;     // last change counter seen
  // The file's first header bytes as last read under the lock or written,
  // for the undo log of a store; head_known is 0 when there is no copy.
  unsigned char head_disk[x4head_first_size];
  int head_known;
  std::vector<B4BLOCK *> changed;  // i4update's list of nodes to write
};

// ---- Index files (i4index.cc) ----------------------------------------------

TAG4 *i4tag(INDEX4 *index, const char *name);
int i4version_check(INDEX4 *index, int keep_position, int take_new);
int i4is_production(INDEX4 *index);
int i4locked(const INDEX4 *index);  // locked, or opened exclusively
// No other process can be changing the nodes: this process holds the index
// lock (or is taking it), or the file is exclusive or read-only. A node that
// fails its checks is then damage, never a writer at work.
int i4writers_excluded(const INDEX4 *index);
int i4read_only(const INDEX4 *index);
// A node position to use: the head of the free list, or the end of the
// file; -1 after an error. REQUIRES: the index is locked.
int i4extend(INDEX4 *index);
// Puts the node at position on the free list. REQUIRES: the index is locked.
int i4shrink(INDEX4 *index, long position);
// Marks the index changed: the counter becomes the last value seen + 1, so
// it moves once per locked period (rule 5 of file4lock.cc).
// REQUIRES: the index is locked.
void i4changed(INDEX4 *index);
// Frees a tag with its expressions and node buffers.
void t4free(TAG4 *tag);
// Reads the header at header_offset into a new tag; null after an error.
TAG4 *t4init(INDEX4 *index, long header_offset, const char *name);
// Drops every node buffer of every tag (writing back changed ones).
int i4drop_blocks(INDEX4 *index);

// ---- Node buffers (b4block.cc) -----------------------------------------------

B4BLOCK *b4alloc(TAG4 *tag);
void b4free(B4BLOCK *block);
// Writes the node back when it changed.
// REQUIRES: a changed node belongs to a locked index (rule 2 of file4lock.cc).
int b4flush(B4BLOCK *block);
bool b4leaf(const B4BLOCK *block);
int b4num_keys(const B4BLOCK *block);
// Key bytes and record number at position i (leaves decode incrementally);
// null when the node is damaged.
const unsigned char *b4key(B4BLOCK *block, int i);
long b4recno(B4BLOCK *block, int i);
long b4child(const B4BLOCK *block, int i);
// Reads the node at position into the buffer. Returns 0, 1 when the node
// is inconsistent (another process is changing the file; rule 6 of
// file4lock.cc), or an error.
// parent_recno: the record number of the parent's current entry, or -1.
int i4read_block(TAG4 *tag, B4BLOCK *block, long position, long parent_recno);
// Decoded contents of a node, and writing them back (false: do not fit).
bool b4entries(B4BLOCK *block, std::vector<X4ENTRY> *out);
bool b4set_entries(B4BLOCK *block, const std::vector<X4ENTRY> &entries);
// Makes the buffer an empty leaf with a fresh layout.
void b4make_empty_leaf(B4BLOCK *block, int attribute);

// ---- Tags (t4tag.cc) -----------------------------------------------------------

int t4top(TAG4 *tag);
int t4bottom(TAG4 *tag);
long t4skip(TAG4 *tag, long n);
long t4dskip(TAG4 *tag, long n);
// Number of entries in the tag: the key counts of its leaves summed along
// the leaf level, without decoding a key. -1 after an error.
long t4count(TAG4 *tag);
int t4seek(TAG4 *tag, const void *key, int len);
int t4go(TAG4 *tag, const unsigned char *key, long recno);
int t4eof(TAG4 *tag);
int t4go_eof(TAG4 *tag);
long t4recno(TAG4 *tag);
const char *t4key(TAG4 *tag);
const unsigned char *t4key_data(TAG4 *tag);
char t4type(TAG4 *tag);
void t4descending(TAG4 *tag, int flag);
int t4version_check(TAG4 *tag, int keep_position, int take_new);
int t4key_len(const TAG4 *tag);
const char *t4alias(const TAG4 *tag);
// Key bytes of the current record (zero-terminated, valid until the next
// evaluation); returns the key length or -1.
int t4expr_key(TAG4 *tag, unsigned char **key);
// Whether the current record passes the tag's filter (in), and its key
// bytes (key_len of them): the entry a store keeps for it. 0 or -1.
int t4expr_entry(TAG4 *tag, bool *in, std::string *key);
// The current node (top of the stack) or null.
B4BLOCK *t4block(TAG4 *tag);
// Drops the node stack and every spare buffer (writing back changed ones).
int t4flush_blocks(TAG4 *tag);
// Moves every node of the stack to the spare list.
void t4unload(TAG4 *tag);
// What one walk has learnt about the writers while it retried after
// inconsistent nodes (t4out_of_date).
struct T4STALE {
  int waits = 0;         // retries so far
  int unheld = 0;        // 1: the last retry found the index lock free...
  uint32_t version = 0;  // ... and this change counter in the header
};
// After an inconsistent node: waits for the writer that holds the index
// lock (one second), or, when nobody holds it, retries at once; then drops
// what was cached. An error ("Corrupt index file") when no other writer can
// be at work (i4writers_excluded), when the node fails again with the lock
// still free and the change counter unmoved (a writer died in the middle),
// or after many retries.
int t4out_of_date(TAG4 *tag, T4STALE *stale);
// Raises error -310 "Corrupt index file" naming the index file and the
// tag; every place that finds an index damaged reports through it.
int t4corrupt(TAG4 *tag);
// Chooses the seek conversion and pad byte from the key type; -910 on an
// unsupported type.
int t4set_key_type(TAG4 *tag, char type);
// Root position from the header, re-read from the file when not known.
long t4root(TAG4 *tag);

// ---- Key maintenance (t4add.cc) ------------------------------------------------

// Adds the entry (key, recno): 0, r4unique or r4unique_continue when a
// unique tag refuses it, or an error. The tag is left unpositioned.
// REQUIRES: the index is locked (i4lock; rule 2 of file4lock.cc).
int t4add(TAG4 *tag, const unsigned char *key, long recno);
// t4add of the current record's key when it passes the filter.
// REQUIRES: the index is locked and recno is the table's current record.
int t4add_calc(TAG4 *tag, long recno);
// Removes the entry (key, recno): 0, r4entry when it is not there, or an
// error. The tag is left unpositioned.
// REQUIRES: the index is locked.
int t4remove(TAG4 *tag, const unsigned char *key, long recno);
// t4remove of the current record's key.
// REQUIRES: the index is locked and recno is the table's current record.
int t4remove_calc(TAG4 *tag, long recno);

// ---- Checking (i4check.cc) -------------------------------------------------------

// Verifies every tag of the index against its rules and against the table;
// prints each fault to out and returns the number of faults (or -1). The
// whole table with its memo file is d4check (d4check.h).
int i4check(INDEX4 *index, FILE *out);
