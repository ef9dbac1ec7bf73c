// Memo fields: the table's FPT memo file (MEMO4FILE) and the per-field memo
// cache (F4MEMO) through which the table layer reads and writes memo text.
// The record holds only the memo's first block number.
#pragma once

#include <cstdint>

#include "file4.h"

// ---- FPT file layout --------------------------------------------------------
//
// Header, 512 bytes at offset 0 (numbers high byte first):
//
//   offset size  meaning                                     constant
//   0      4     next free block number                      memo4head_next_block
//   4      2     zero
//   6      2     block size in bytes (512 for new files)     memo4head_block_size
//   8      504   zero                                        memo4head_used
//
// A memo takes consecutive blocks from block b, at byte b x block size:
//
//   offset size  meaning                                     constant
//   0      4     type, 1 for text                            memo4block_type
//   4      4     length of the text                          memo4block_len
//   8      len   the text, not terminated                    memo4block_header
//
// The record's memo field holds b as right-justified digits; blanks or 0
// mean no memo. Blocks below the next free block that no record names are
// dead space until d4memo_compress rewrites the file.

constexpr unsigned memo4header_size = 512;
constexpr int memo4head_next_block = 0;
constexpr int memo4head_block_size = 6;
constexpr unsigned memo4head_used = 8;  // header bytes that carry values
constexpr int memo4block_type = 0;
constexpr int memo4block_len = 4;
constexpr unsigned memo4block_header = 8;
constexpr uint32_t memo4type_text = 1;

struct CODE4;
struct DATA4;
struct FIELD4;

struct MEMO4FILE {
  FILE4 file;        // file.hand is -1 when the table has no memo file
  int block_size;
  DATA4 *data;
  int file_lock;     // the memo header lock is held
  FILE4AHEAD ahead;  // memos read ahead while records are (see f4memo_read)
};

struct F4MEMO {
  int is_changed;
  int status;        // 1: contents not read yet
  char *contents;    // NUL-terminated; an empty memo points at a shared ""
  unsigned len;
  unsigned len_max;  // allocated size of contents (0 for the shared "")
  FIELD4 *field;
};

int memo4file_create(MEMO4FILE *memo, CODE4 *c4, DATA4 *data, const char *name);
int memo4file_open(MEMO4FILE *memo, DATA4 *data, const char *name);
// Reads the memo at memo_id into *ptr (NUL-terminated), growing the buffer
// of *ptr_max bytes (u4alloc_again) when it is smaller than the length + 1;
// *ptr_len receives the length. The _part form reads at most read_max bytes
// starting offset bytes into the text.
int memo4file_read(MEMO4FILE *memo, long memo_id, char **ptr, unsigned *ptr_len,
                   unsigned *ptr_max);
// As memo4file_read, for a memo read without any lock while the table is
// scanned in physical order: a run of memos stored one after the other is
// read through the memo file's read-ahead.
int memo4file_read_in_order(MEMO4FILE *memo, long memo_id, char **ptr, unsigned *ptr_len,
                            unsigned *ptr_max);
int memo4file_read_part(MEMO4FILE *memo, long memo_id, char **ptr,
                        unsigned *ptr_len, unsigned *ptr_max,
                        unsigned long offset, unsigned read_max);
long memo4file_len(MEMO4FILE *memo, long memo_id);  // text length, or -1
int memo4file_write(MEMO4FILE *memo, long *memo_id, const char *ptr,
                    unsigned len);
int memo4file_write_part(MEMO4FILE *memo, long *memo_id, const char *ptr,
                         long total_len, long offset, unsigned len);
int memo4file_lock(MEMO4FILE *memo);
int memo4file_unlock(MEMO4FILE *memo);

char *f4memo_ptr(FIELD4 *field);
char *f4memo_str(FIELD4 *field);
unsigned f4memo_len(FIELD4 *field);
unsigned f4memo_ncpy(FIELD4 *field, char *buf, unsigned size);
int f4memo_assign(FIELD4 *field, const char *text);
int f4memo_assign_n(FIELD4 *field, const char *text, unsigned len);
int f4memo_read(FIELD4 *field);   // reads the text into the cache
void f4memo_free(FIELD4 *field);
void f4memo_reset(FIELD4 *field);
int f4memo_update(FIELD4 *field); // f4memo_write when the memo changed
int f4memo_write(FIELD4 *field);
int d4validate_memo_ids(DATA4 *data);
int d4memo_compress(DATA4 *data);
