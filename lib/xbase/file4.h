// FILE4: the engine's handle on one file (table, memo file, index, sort
// spool). Wraps a POSIX descriptor, reports failures through the CODE4,
// places the byte-range locks of the multi-user protocol with fcntl, and
// routes reads and writes through the block cache when one is running.
#pragma once

#include "l4list.h"

struct CODE4;

// What a file holds, for the block cache.
enum { opt4dbf = 1, opt4index = 2, opt4other = 3 };

// Byte ranges of the locking protocol.
constexpr long lock4append_offset = 0x7FFFFFFEL;      // append lock, memo and index locks
constexpr long lock4file_offset = 0x40000000L;        // whole-file lock start
constexpr long lock4file_length = 0x3FFFFFFFL;        // up to and including 0x7FFFFFFE

struct FILE4 {
  LINK4 link;         // on the block cache's list of files while registered
  char *name;
  CODE4 *code_base;
  int hand;           // descriptor, -1 when closed
  int is_temp;        // remove the file on close
  int is_exclusive;   // never locked
  int is_read_only;
  int do_alloc_free;  // name is an owned copy
  int do_buffer;      // registered with the block cache
  int opt_type;       // opt4dbf, opt4index or opt4other
  int opt_write;      // write-behind mode: -1 follows the CODE4 setting
};

// A read-ahead window: bytes of a file read at once and handed out to
// reads that walk the file in order without any lock, so that a scan costs
// one system call per window instead of one per record or memo. Its bytes
// are what a plain read would have returned when the window was filled;
// they go stale as soon as this process writes, locks, unlocks, refreshes
// or closes any file, and a read that does not continue the walk goes to
// the file and starts the walk over. A zeroed FILE4AHEAD is empty.
enum { file4ahead_file = 0, file4ahead_fill = 1, file4ahead_window = 2 };

struct FILE4AHEAD {
  char *buffer;         // kept once allocated, until file4ahead_free
  long pos;             // file position of buffer[0]
  unsigned len;         // bytes held; 0 when empty
  unsigned fill;        // size of the next fill (grows while the walk goes on)
  unsigned long epoch;  // file4ahead_epoch() when filled
  long next;            // where the next in-order read starts
  int has_next;
  int source;           // where the last read came from: file4ahead_file/fill/window
};

struct FILE4SEQ_READ {
  FILE4 *file;
  long pos;           // file position of the next buffer fill
  char *buffer;
  unsigned total;     // buffer size
  unsigned working;   // bytes in the buffer
  unsigned avail;     // bytes not yet handed out
};

struct FILE4SEQ_WRITE {
  FILE4 *file;
  long pos;           // file position of the buffer's first byte
  char *buffer;
  unsigned total;     // buffer size
  unsigned working;   // bytes buffered
};

// Open and create report -60/-20 with "File Name:" and the name, or return
// r4no_open/r4no_create quietly when the CODE4 open/create error setting is 0.
int file4open(FILE4 *file, CODE4 *c4, const char *name, int copy_name);
int file4create(FILE4 *file, CODE4 *c4, const char *name, int copy_name);
int file4close(FILE4 *file);
int file4temp(FILE4 *file, CODE4 *c4, char *name_buf, int auto_remove);
unsigned file4read(FILE4 *file, long pos, void *ptr, unsigned len);
int file4read_all(FILE4 *file, long pos, void *ptr, unsigned len);
int file4write(FILE4 *file, long pos, const void *ptr, unsigned len);
long file4len(FILE4 *file);
int file4len_set(FILE4 *file, long len);
int file4flush(FILE4 *file);
int file4refresh(FILE4 *file);
// Copies the contents of from into keep (keep stays open, its length is set
// to from's) and closes from.
int file4replace(FILE4 *keep, FILE4 *from);

int file4seq_read_init(FILE4SEQ_READ *seq, FILE4 *file, long start, void *buf,
                       unsigned size);
unsigned file4seq_read(FILE4SEQ_READ *seq, void *ptr, unsigned len);
int file4seq_read_all(FILE4SEQ_READ *seq, void *ptr, unsigned len);
int file4seq_write_init(FILE4SEQ_WRITE *seq, FILE4 *file, long start,
                        void *buf, unsigned size);
int file4seq_write(FILE4SEQ_WRITE *seq, const void *ptr, unsigned len);
int file4seq_write_repeat(FILE4SEQ_WRITE *seq, long count, char ch);
int file4seq_write_flush(FILE4SEQ_WRITE *seq);

// Reads like file4read. A read at the position given to file4ahead_expect
// is served from the window (refilled from pos when it does not hold all
// len bytes); any other read goes to the file and forgets the walk.
unsigned file4ahead_read(FILE4AHEAD *ahead, FILE4 *file, long pos, void *ptr, unsigned len);
void file4ahead_expect(FILE4AHEAD *ahead, long next_pos);  // the walk's next read
void file4ahead_drop(FILE4AHEAD *ahead);   // forgets the bytes, keeps the walk
void file4ahead_reset(FILE4AHEAD *ahead);  // forgets the bytes and the walk
void file4ahead_free(FILE4AHEAD *ahead);
// Makes every window of the process stale; called by every write, length
// change, lock, unlock, refresh and close.
void file4ahead_stale_all();

// 0, r4locked after the CODE4 lock attempts are used up, or -50 on failure.
int file4lock(FILE4 *file, long pos, long len);
int file4unlock(FILE4 *file, long pos, long len);
// 1 when another process holds a lock on a byte of the range, 0 when none
// does, -1 when the file system cannot tell (no locks there).
int file4lock_held(FILE4 *file, long pos, long len);

// opt_flag: 1 cache, 0 do not, -1 cache only when exclusive or read-only.
int file4optimize(FILE4 *file, int opt_flag, int file_type);
int file4optimize_write(FILE4 *file, int opt_flag);
