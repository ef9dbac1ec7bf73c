// Navigation in physical order (the selected tag's order is handed to the
// index layer), the record count and reading records.
#include <cstring>

#include "d4internal.h"
#include "e4error.h"
#include "i4index.h"
#include "opt4.h"

namespace {

// Runs fn with the go error setting off.
template <typename Fn>
int d4quiet_go(DATA4 *data, Fn fn) {
  CODE4 *c4 = data->code_base;
  int saved = c4->go_error;
  c4->go_error = 0;
  int rc = fn();
  c4->go_error = saved;
  return rc;
}

// Reads record rec into the record buffer for d4go. A record read without
// any lock (none held, no read lock setting, physical order, no block
// cache) goes through the table's read-ahead, which serves a scan in
// physical order from one read per window. Record bytes fresh from the
// file make the memo read-ahead stale, so a memo is never older than the
// record that points to it.
int d4go_read(DATA4 *data, long rec, bool locked) {
  CODE4 *c4 = data->code_base;
  data->rec_in_order = 0;
  if (locked || c4->read_lock || data->tag_selected != nullptr || rec < 1 ||
      file4cached(&data->file)) {
    file4ahead_reset(&data->ahead);
    return d4read(data, rec, data->record);
  }
  unsigned width = static_cast<unsigned>(data->record_width);
  long pos = d4record_position(data, rec);
  unsigned got = file4ahead_read(&data->ahead, &data->file, pos, data->record, width);
  file4ahead_expect(&data->ahead, pos + static_cast<long>(width));
  if (data->ahead.source != file4ahead_window) file4ahead_drop(&data->memo_file.ahead);
  if (got != width) return c4->error_code < 0 ? -1 : r4entry;
  data->rec_in_order = data->ahead.source != file4ahead_file;
  return 0;
}

}  // namespace

long d4record_position(DATA4 *data, long rec) {
  return data->header_len + (rec - 1) * static_cast<long>(data->record_width);
}

int d4read(DATA4 *data, long rec, char *buffer) {
  if (data->code_base->error_code < 0) return -1;
  if (rec < 1) return r4entry;
  unsigned width = static_cast<unsigned>(data->record_width);
  if (file4read(&data->file, d4record_position(data, rec), buffer, width) != width)
    return data->code_base->error_code < 0 ? -1 : r4entry;
  return 0;
}

// Read from the header every time unless the append or file lock keeps it
// (rules 2, 4 and 6 of file4lock.cc).
long d4reccount(DATA4 *data) {
  if (data->code_base->error_code < 0) return -1;
  if (data->num_recs >= 0) return data->num_recs;
  unsigned char count[4];
  if (file4read(&data->file, d4head_count, count, sizeof count) != sizeof count) return -1;
  long n = d4get32(count);
  if (n < 0) return -1;
  data->count_last_seen = n;
  if (data->append_lock || data->file_lock || data->file.is_exclusive)
    data->num_recs = static_cast<int32_t>(n);
  return n;
}

long d4recno(DATA4 *data) {
  if (data->code_base->error_code < 0) return -1;
  return data->rec_num;
}

int d4bof(DATA4 *data) {
  if (data->code_base->error_code < 0) return -1;
  return data->bof_flag;
}

int d4eof(DATA4 *data) {
  if (data->code_base->error_code < 0) return -1;
  return data->eof_flag;
}

int d4go(DATA4 *data, long rec) {
  CODE4 *c4 = data->code_base;
  if (c4->error_code < 0) return -1;
  int rc = d4update_record(data, 0);
  if (rc != 0) return rc;
  bool locked = d4lock_test(data, rec) > 0;
  if (!locked) {
    if (d4unlock_data(data) < 0) return -1;
    if (c4->read_lock && rec >= 1) {
      rc = d4lock(data, rec);
      if (rc != 0) return rc;
      locked = true;
    }
  }
  // A record read for the first time under a fresh lock must come from the
  // file, not from blocks cached before the lock was taken (rule 4 of file4lock.cc).
  if (locked && data->bypass_read_cache && !data->file_lock) {
    if (file4refresh(&data->file) < 0) return -1;
  }
  data->bypass_read_cache = 0;
  // An exclusive file takes no locks and no other process writes it, so its
  // reads use the read-ahead as an unlocked reader's do (rule 8).
  rc = d4go_read(data, rec, locked && !data->file.is_exclusive);
  if (rc != 0) {
    d4blank_buffer(data);
    data->rec_num = -1;
    if (rc < 0) return rc;
    if (c4->go_error) return e4describe(c4, e4read, data->file.name, nullptr, nullptr);
    return r4entry;
  }
  data->bof_flag = data->eof_flag = 0;
  data->rec_num = rec;
  data->memo_validated = locked ? 1 : 0;
  if (locked) {
    std::memcpy(data->record_old, data->record, data->record_width);
    data->rec_num_old = rec;
  }
  return 0;
}

int d4go_eof(DATA4 *data) {
  if (data->code_base->error_code < 0) return -1;
  int rc = d4update_record(data, 1);
  if (rc != 0) return rc;
  long count = d4reccount(data);
  if (count < 0) return -1;
  data->rec_num = count + 1;
  data->eof_flag = 1;
  if (count == 0) data->bof_flag = 1;
  d4blank_buffer(data);
  return r4eof;
}

int d4top(DATA4 *data) {
  if (data->code_base->error_code < 0) return -1;
  if (data->tag_selected != nullptr) return d4tag_top(data);
  int rc = d4quiet_go(data, [data] { return d4go(data, 1); });
  if (rc != r4entry) return rc;
  long count = d4reccount(data);
  if (count < 0) return -1;
  if (count == 0) {
    data->bof_flag = 1;
    return d4go_eof(data);
  }
  return d4go(data, 1);
}

int d4bottom(DATA4 *data) {
  if (data->code_base->error_code < 0) return -1;
  if (data->tag_selected != nullptr) return d4tag_bottom(data);
  long count = d4reccount(data);
  if (count < 0) return -1;
  if (count == 0) {
    data->bof_flag = 1;
    return d4go_eof(data);
  }
  return d4go(data, count);
}

int d4skip(DATA4 *data, long n) {
  CODE4 *c4 = data->code_base;
  if (c4->error_code < 0) return -1;
  if (data->rec_num < 1) {
    if (c4->skip_error)
      return e4describe(c4, e4info, "Skip must be made from valid record number",
                        nullptr, nullptr);
    return -1;
  }
  if (data->tag_selected != nullptr) return d4tag_skip(data, n);

  data->bof_flag = 0;
  long target = data->rec_num + n;
  if (target > 0) {
    int rc = d4quiet_go(data, [data, target] { return d4go(data, target); });
    if (rc != r4entry) return rc;
  }
  long count = d4reccount(data);
  if (count < 0) return -1;
  if (count == 0) {
    int rc = d4go_eof(data);
    data->bof_flag = 1;
    return rc < 0 ? rc : (n < 0 ? r4bof : r4eof);
  }
  if (target <= 0) {
    int eof = data->eof_flag;
    int rc = d4go(data, 1);
    if (rc != 0) return rc;
    data->bof_flag = 1;
    data->eof_flag = eof;
    return r4bof;
  }
  int rc = d4go_eof(data);
  if (rc < 0 || n >= 0) return rc;
  data->bof_flag = 1;
  return r4bof;
}
