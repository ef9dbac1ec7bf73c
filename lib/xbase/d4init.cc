// The settings record CODE4: its defaults, its release, and the controls of
// the block cache.
#include <cstring>
#include <initializer_list>

#include "d4data.h"
#include "e4error.h"
#include "file4buffer.h"
#include "i4index.h"
#include "opt4.h"

// Allocates a raw CODE4. Only init == 1 fills in the defaults; any other value returns the block
// as u4alloc gave it. A null result is passed back unchanged.
CODE4 *code4alloc(int init) {
  CODE4 *c4 = static_cast<CODE4 *>(u4alloc(sizeof(CODE4)));
  if (c4 != nullptr && init == 1) d4init(c4);
  return c4;
}

int d4init(CODE4 *c4) {
  // Zeroing first means every field not set below (pointers, counts, error_code, opt) starts at
  // zero or null. Setting initialized is what d4require_init in d4open.cc looks for.
  std::memset(c4, 0, sizeof *c4);
  c4->initialized = code4initialized;
  std::strcpy(c4->date_format, "MM/DD/YY");
  c4->auto_open = 1;
  c4->create_error = 1;
  c4->open_error = 1;
  c4->field_name_error = 1;
  c4->go_error = 1;
  c4->skip_error = 1;
  c4->tag_name_error = 1;
  c4->safety = 1;
  // The value -1 is never counted down by d4lock_set, so a set of locks is retried without limit.
  // The value 0 is treated there as a single attempt.
  c4->lock_attempts = -1;
  c4->optimize = -1;
  c4->optimize_write = -1;
  c4->opt_block_size = 1024;
  c4->opt_buffer_size = 16384;
  c4->opt_total_memory = 0xF0000;
  c4->memo_block_size = 512;
  c4->default_unique_error = r4unique_continue;
  c4->mem_start_data = 5;
  c4->mem_expand_data = 5;
  c4->mem_start_index = 5;
  c4->mem_expand_index = 10;
  c4->mem_start_tag = 5;
  c4->mem_expand_tag = 10;
  c4->mem_start_block = 5;
  c4->mem_expand_block = 10;
  c4->index_check = 1;
  c4->expr_error = 1;
  c4->memo_expr_len = 1024;
  c4->sort_unit_size = 61440;
  c4->seq_buffer_size = 4096;
  return 0;
}

int d4init_undo(CODE4 *c4) {
  // The cache is freed before the tables close. Clearing opt_suspended afterwards makes a later
  // d4opt_restart do nothing instead of building a new cache.
  d4opt_suspend(c4);
  c4->opt_suspended = 0;
  d4close_all(c4);
  // Each pool is released and its pointer nulled, so the CODE4 keeps no pointer to a released
  // pool.
  for (MEMORY4TYPE **pool : {&c4->data_memory, &c4->index_memory,
                             &c4->tag_memory, &c4->block_memory}) {
    mem4release(*pool);
    *pool = nullptr;
  }
  u4free(c4->field_buffer);
  c4->field_buffer = nullptr;
  c4->field_buffer_len = 0;
  u4free(c4->expr_work_buf);
  c4->expr_work_buf = nullptr;
  c4->expr_work_len = 0;
  // Passes back whatever error the closes and releases left in error_code.
  return c4->error_code;
}

int d4opt_start(CODE4 *c4) {
  if (c4->error_code < 0) return -1;
  c4->opt_suspended = 0;
  // A running cache is kept as it is; the call then only clears the suspended mark.
  if (c4->opt != nullptr) return 0;
  // Bytes held by write buffers go first: the cache reads the files.
  if (file4buffer_release_all() < 0)
    return e4describe(c4, e4write, "d4opt_start()", nullptr, nullptr);
  c4->opt = opt4create(c4);
  if (c4->opt == nullptr) return e4describe(c4, e4memory, "d4opt_start()", nullptr, nullptr);
  return 0;
}

int d4opt_suspend(CODE4 *c4) {
  if (c4->opt == nullptr) return 0;
  // The pointer is cleared and the suspended mark set even when opt4free fails, so d4opt_restart
  // still builds a new cache.
  int rc = opt4free(c4->opt);
  c4->opt = nullptr;
  c4->opt_suspended = 1;
  if (rc < 0) return e4describe(c4, e4opt_suspend, nullptr, nullptr, nullptr);
  return 0;
}

int d4opt_restart(CODE4 *c4) {
  if (c4->opt == nullptr && !c4->opt_suspended) return 0;
  if (d4opt_suspend(c4) < 0) return -1;
  return d4opt_start(c4);
}

int d4optimize(DATA4 *data, int opt_flag) {
  if (data->code_base->error_code < 0) return -1;
  int rc = file4optimize(&data->file, opt_flag, opt4dbf);
  // The memo file is set only after the data file succeeded, and only when it is open (hand >= 0).
  // It gets the opt4other kind rather than opt4dbf.
  if (rc == 0 && data->memo_file.file.hand >= 0)
    rc = file4optimize(&data->memo_file.file, opt_flag, opt4other);
  return rc;
}

int d4optimize_write(DATA4 *data, int opt_flag) {
  if (data->code_base->error_code < 0) return -1;
  int rc = file4optimize_write(&data->file, opt_flag);
  if (rc == 0 && data->memo_file.file.hand >= 0)
    rc = file4optimize_write(&data->memo_file.file, opt_flag);
  return rc;
}
