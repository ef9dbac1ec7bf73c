// The engine's settings and state record CODE4, one per process: the
// settings d4init gives (errors, locking, block cache, memory pools), the
// sticky error code, the list of open tables and the shared buffers. It
// sits below the table layer so that the lowest modules (files, locks,
// memory, errors, block cache) can reach it without knowing tables.
#pragma once

#include "l4list.h"
#include "mem4.h"

struct OPT4;  // the running block cache

constexpr int code4initialized = 21121;

struct CODE4 {
  int initialized;          // code4initialized once d4init ran
  int error_code;           // 0, a quiet positive code, or a recorded error
  char date_format[20];     // "MM/DD/YY"
  int auto_open;            // 1: open the production index with the table
  int create_error;         // 1: a failed create is error -20; 0: r4no_create
  int open_error;           // 1: a failed open is error -60; 0: r4no_open
  int field_name_error;     // 1: unknown field name is error -210
  int go_error;             // 1: d4go outside the file is error -70
  int skip_error;           // 1: d4skip without a record is error -910
  int tag_name_error;       // 1: unknown tag name is error -330
  int exclusive;            // 1: files opened exclusive (never locked), created 0600
  int read_only;            // 1: files opened read-only
  int safety;               // 1: create never overwrites an existing file
  int read_lock;            // 1: d4go locks each record before reading it
  int lock_attempts;        // -1: wait until granted; 0 counts as 1
  int optimize;             // block cache mode of files opened: -1, 0, 1
  int optimize_write;       // write-behind mode: -1, 0, 1
  unsigned opt_block_size;  // 1024
  unsigned opt_buffer_size; // 16384
  unsigned opt_total_memory;// 0xF0000
  int memo_block_size;      // block size of new memo files, 512
  int default_unique_error; // unique code of tags opened from a file, r4unique_continue
  int error_off;            // 1: errors are recorded but not printed
  int write_through;        // 1: every write is followed by a flush
  int mem_start_data, mem_expand_data;     // handle pools: 5, 5
  int mem_start_index, mem_expand_index;   // 5, 10
  int mem_start_tag, mem_expand_tag;       // 5, 10
  int mem_start_block, mem_expand_block;   // 5, 10
  int index_check;          // 1: index nodes are checked when read
  int expr_error;           // 1: expression parse errors are reported
  unsigned memo_expr_len;   // 1024: memo length inside expressions
  unsigned sort_unit_size;  // 61440: memory unit of the index-build sorter
  unsigned seq_buffer_size; // 4096: sequential buffer of builds and spools

  LIST4 data_list;          // open DATA4 handles, in open order
  MEMORY4TYPE *data_memory;
  MEMORY4TYPE *index_memory;
  MEMORY4TYPE *tag_memory;
  MEMORY4TYPE *block_memory;
  char *field_buffer;       // f4str's shared buffer
  unsigned field_buffer_len;
  char *expr_work_buf;      // expression results (expression layer)
  unsigned expr_work_len;
  LIST4 calc_list;          // named calculations (expression layer)
  int pageno;               // report page number for PAGENO() (expression layer)
  LIST4 opt_files;          // files registered for the block cache
  OPT4 *opt;                // block cache while started, else null
  int opt_suspended;        // the cache was started and is suspended
};

// The block cache of the process: start it with the CODE4's sizes, stop it
// (writing what it holds), or stop and start it again.
int d4opt_start(CODE4 *c4);
int d4opt_restart(CODE4 *c4);
int d4opt_suspend(CODE4 *c4);
