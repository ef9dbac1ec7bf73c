// The table layer: the open-table handle DATA4 over a DBF file (dBASE III /
// FoxPro layout, numbers little-endian), opening, creating, closing,
// navigation in physical order or through the selected tag, appending,
// deleting, writing records back, the table-level locks and the table's
// block cache mode. The index layer is reached through i4index.h, which builds on
// this header, never the other way round.
#pragma once

#include <cstdint>

#include "code4.h"
#include "f4field.h"
#include "file4.h"
#include "l4list.h"
#include "m4memo.h"

struct INDEX4;
struct TAG4;
struct TAG4INFO;

// ---- DBF file layout ------------------------------------------------------
//
// Header, 32 bytes at offset 0 (numbers little-endian):
//
//   offset size  meaning                                     constant
//   0      1     version: 0x03, or 0xF5 when the table has   d4head_version
//                memo fields; bit 0x80 set means an FPT
//                memo file of the same name belongs to it
//   1      3     date of the last update: year - 1900,       d4head_date
//                month, day
//   4      4     record count                                d4head_count
//   8      2     header length: 32 x (fields + 1) + 1        d4head_header_len
//   10     2     record length: 1 + the field widths         d4head_record_len
//   12     16    zero
//   28     1     production index flag: 1 when the .cdx of   d4head_production
//                the same name opens with the table (read by
//                d4open into has_mdx; written by i4create)
//   29     3     zero
//   32     32xN  field descriptors, one per field            d4header_size
//   32(N+1) 1    0x0D: end of the descriptors                d4header_end
//
// Field descriptor, 32 bytes:
//
//   offset size  meaning                                     constant
//   0      11    name, upper case, NUL-padded                d4desc_name
//   11     1     type letter: C N F D L M G                  d4desc_type
//   12     4     zero (no offset is stored)
//   16     1     width; for C its low byte                   d4desc_width
//   17     1     decimals for N and F; for C the width's     d4desc_dec
//                high byte; zero for the other types
//   18     14    zero
//
// Records start at the header length, record n at header length + (n - 1) x
// record length: a deletion flag (' ' live, '*' deleted) and the fields at
// their offsets. The byte after the last record is 0x1A (d4file_end; some
// other writers leave it out).

constexpr int d4header_size = 32;
constexpr int d4descriptor_size = 32;
constexpr int d4head_version = 0;
constexpr int d4head_date = 1;
constexpr int d4head_count = 4;
constexpr int d4head_header_len = 8;
constexpr int d4head_record_len = 10;
constexpr int d4head_production = 28;
constexpr int d4desc_name = 0;
constexpr int d4desc_name_len = 11;
constexpr int d4desc_type = 11;
constexpr int d4desc_width = 16;
constexpr int d4desc_dec = 17;
constexpr unsigned char d4version_plain = 0x03;
constexpr unsigned char d4version_memo = 0xF5;
constexpr unsigned char d4version_has_memo = 0x80;
constexpr unsigned char d4header_end = 0x0D;
constexpr unsigned char d4file_end = 0x1A;

struct DATA4 {
  LINK4 link;               // on code_base->data_list
  // Header image as read from the file.
  unsigned char version;
  unsigned char yy, mm, dd; // last update
  int32_t num_recs;         // cached record count, -1 when not cached
  uint16_t header_len;
  int has_mdx;              // production index flag (d4head_production)

  char *record;             // record_width + 1 bytes
  char *record_old;         // copy of the record as read under its lock
  int record_width;
  int record_changed;
  long rec_num;             // current record, -1 none, 0 while appending
  long rec_num_old;         // record held in record_old, -1 none
  int memo_validated;       // current record was re-read under its lock
  int bypass_read_cache;    // next read of the current record skips the cache
  FILE4AHEAD ahead;         // records read ahead during a physical-order scan
  int rec_in_order;         // the current record came through the read-ahead

  FILE4 file;
  char alias[11];
  CODE4 *code_base;

  FIELD4 *fields;
  int n_fields;
  F4MEMO *fields_memo;
  int n_fields_memo;

  long *locks;              // locked records; points at lock_inline until grown
  long lock_inline;
  int num_locks;
  int locks_size;
  int file_lock;
  int append_lock;
  int file_changed;         // rewrite the header date on close

  LIST4 indexes;            // open INDEX4s, in open order
  TAG4 *tag_selected;       // null: physical order

  int bof_flag;
  int eof_flag;
  MEMO4FILE memo_file;
  long count_last_seen;     // last record count read
};

// Settings record.
CODE4 *code4alloc(int init);
int d4init(CODE4 *c4);
int d4init_undo(CODE4 *c4);

// Opening and closing tables.
DATA4 *d4open(CODE4 *c4, const char *name);
DATA4 *d4create(CODE4 *c4, const char *name, const FIELD4INFO *fields,
                const TAG4INFO *tags);
int d4close(DATA4 *data);
int d4close_all(CODE4 *c4);
DATA4 *d4data(CODE4 *c4, const char *alias);

// Navigation.
int d4top(DATA4 *data);
int d4bottom(DATA4 *data);
int d4go(DATA4 *data, long rec);
int d4go_eof(DATA4 *data);
int d4skip(DATA4 *data, long n);
int d4bof(DATA4 *data);
int d4eof(DATA4 *data);
long d4recno(DATA4 *data);
long d4reccount(DATA4 *data);
long d4record_position(DATA4 *data, long rec);  // file offset of record rec
// Reads record rec into buffer (record_width bytes); 0, r4entry or error.
int d4read(DATA4 *data, long rec, char *buffer);

// Appending, deleting, writing back.
int d4append_start(DATA4 *data, int use_memo_entries);
int d4append(DATA4 *data);
int d4append_blank(DATA4 *data);
// Writes the buffer as record count + 1 and the new count into the header.
// REQUIRES: the append lock (or the file lock, or an exclusive file).
int d4append_data(DATA4 *data);
void d4delete(DATA4 *data);
void d4recall(DATA4 *data);
int d4deleted(DATA4 *data);
void d4blank(DATA4 *data);
int d4changed(DATA4 *data, int flag);
int d4write(DATA4 *data, long rec);
int d4write_data(DATA4 *data, long rec);
int d4update_record(DATA4 *data, int do_unlock);
int d4update(DATA4 *data);
int d4flush(DATA4 *data);
int d4flush_data(DATA4 *data);
int d4flush_files(CODE4 *c4);

// Putting a table back after a process was killed in the middle of a store
// (d4repair.cc). d4trim makes the file end right after the counted records
// and their end-of-file mark: a count that runs past the file is cut back to
// the last whole record, bytes after the last counted record (an append
// cut short) are cut off. 1 when it changed the table, 0 when nothing was
// wrong, or an error. REQUIRES: the append lock (or the file lock, or an
// exclusive file). d4repair takes the file lock (waiting for it), trims the
// table and rebuilds every open index of it (d4reindex); the file lock goes
// again unless it was held before. 0 or an error.
int d4trim(DATA4 *data);
int d4repair(DATA4 *data);

// Record and table properties.
int d4record_width(DATA4 *data);
char *d4record(DATA4 *data);
const char *d4alias(DATA4 *data);
void d4alias_set(DATA4 *data, const char *alias);
int d4tag_select(DATA4 *data, TAG4 *tag);
TAG4 *d4tag_selected(DATA4 *data);

// Table-level locks.
int d4lock(DATA4 *data, long rec);
int d4lock_all(DATA4 *data);
int d4lock_append(DATA4 *data);
int d4lock_file(DATA4 *data);
int d4lock_group(DATA4 *data, const long *recs, int n_recs);
int d4lock_index(DATA4 *data);
int d4lock_test(DATA4 *data, long rec);
int d4lock_test_append(DATA4 *data);
int d4lock_test_file(DATA4 *data);
int d4lock_test_index(DATA4 *data);
int d4unlock(DATA4 *data);
int d4unlock_append(DATA4 *data);
int d4unlock_data(DATA4 *data);
int d4unlock_file(DATA4 *data);
int d4unlock_files(CODE4 *c4);
int d4unlock_index(DATA4 *data);
int d4unlock_records(DATA4 *data);

// Block cache mode of one table (the cache itself is started and stopped
// through the CODE4, code4.h).
int d4optimize(DATA4 *data, int opt_flag);
int d4optimize_write(DATA4 *data, int opt_flag);
