// Changing records: the record buffer's flags, writing a record back,
// appending, and flushing tables to disk.
#include <cassert>
#include <cstring>

#include "d4internal.h"
#include "date4.h"
#include "e4error.h"
#include "i4index.h"

namespace {

bool d4has_memo_file(const DATA4 *data) { return data->memo_file.file.hand >= 0; }

// Writes every memo whose text was put in the cache as a new memo and stores
// its block number; an empty memo gives a blank field.
int d4append_memos(DATA4 *data) {
  for (int i = 0; i < data->n_fields_memo; i++) {
    F4MEMO *memo = &data->fields_memo[i];
    FIELD4 *field = memo->field;
    if (memo->status == 0 && memo->len > 0) {
      long memo_id = 0;
      int rc = memo4file_write(&data->memo_file, &memo_id, memo->contents, memo->len);
      if (rc < 0) return rc;
      f4assign_long(field, memo_id);
    } else {
      f4blank(field);
    }
    memo->is_changed = 0;
  }
  return 0;
}

// Rewrites the header bytes before the record length: version, date,
// record count and header length.
// REQUIRES: the append lock (or the file lock, or an exclusive file).
int d4header_count_write(DATA4 *data, long count) {
  assert(d4lock_test_append(data) > 0);
  unsigned char head[d4head_record_len];
  head[d4head_version] = data->version;
  u4yymmdd(reinterpret_cast<char *>(head + d4head_date));
  d4put32(head + d4head_count, count);
  d4put16(head + d4head_header_len, data->header_len);
  return file4write(&data->file, 0, head, sizeof head);
}

}  // namespace

void d4memo_reset_all(DATA4 *data) {
  for (int i = 0; i < data->n_fields_memo; i++) f4memo_reset(data->fields_memo[i].field);
}

void d4delete(DATA4 *data) {
  if (data->code_base->error_code < 0) return;
  data->record[0] = '*';
  data->record_changed = 1;
}

void d4recall(DATA4 *data) {
  if (data->code_base->error_code < 0) return;
  data->record[0] = ' ';
  data->record_changed = 1;
}

int d4deleted(DATA4 *data) {
  if (data->code_base->error_code < 0) return -1;
  return data->record[0] != ' ';
}

void d4blank(DATA4 *data) {
  if (data->code_base->error_code < 0) return;
  d4blank_buffer(data);
  data->record_changed = 1;
}

int d4changed(DATA4 *data, int flag) {
  if (data->code_base->error_code < 0) return -1;
  int was = data->record_changed;
  if (flag > 0) data->record_changed = 1;
  if (flag == 0) data->record_changed = 0;
  return was;
}

int d4write_data(DATA4 *data, long rec) {
  CODE4 *c4 = data->code_base;
  if (c4->error_code < 0) return -1;
  int rc = d4lock(data, rec);
  if (rc != 0) return rc;
  data->record_changed = 0;
  data->file_changed = 1;
  return file4write(&data->file, d4record_position(data, rec), data->record,
                    static_cast<unsigned>(data->record_width));
}

int d4write(DATA4 *data, long rec) {
  CODE4 *c4 = data->code_base;
  if (c4->error_code < 0) return -1;
  int was_changed = data->record_changed;
  data->record_changed = 0;
  int rc = 0;
  if (data->n_fields_memo > 0 && d4has_memo_file(data)) rc = d4validate_memo_ids(data);
  if (rc == 0 && data->indexes.n_link > 0) {
    rc = d4write_keys(data, rec);
    if (rc == r4unique_continue) rc = 0;
  }
  if (rc != 0) {
    data->record_changed = was_changed;
    return rc;
  }
  for (int i = 0; i < data->n_fields_memo; i++) {
    rc = f4memo_update(data->fields_memo[i].field);
    if (rc < 0) return rc;
  }
  return d4write_data(data, rec);
}

int d4update_record(DATA4 *data, int do_unlock) {
  if (data->code_base->error_code < 0) return -1;
  if (data->rec_num > 0 && !data->eof_flag) {
    if (data->record_changed) {
      int rc = d4write(data, data->rec_num);
      if (rc != 0) return rc;
    }
    d4memo_reset_all(data);
    data->rec_num_old = -1;
    if (do_unlock && d4unlock_records(data) < 0) return -1;
  } else {
    d4memo_reset_all(data);
    data->record_changed = 0;
  }
  return 0;
}

int d4update(DATA4 *data) {
  int rc = d4update_record(data, 0);
  if (rc != 0) return rc;
  for (void *on = l4first(&data->indexes); on; on = l4next(&data->indexes, on))
    if (i4update(static_cast<INDEX4 *>(on)) < 0) rc = -1;
  return rc;
}

int d4flush_data(DATA4 *data) {
  int rc = d4update_record(data, 0);
  if (rc != 0) return rc;
  return file4flush(&data->file);
}

int d4flush(DATA4 *data) {
  int rc = d4flush_data(data);
  if (rc != 0) return rc;
  if (d4has_memo_file(data) && file4flush(&data->memo_file.file) < 0) rc = -1;
  for (void *on = l4first(&data->indexes); on; on = l4next(&data->indexes, on))
    if (i4flush(static_cast<INDEX4 *>(on)) < 0) rc = -1;
  return rc;
}

int d4flush_files(CODE4 *c4) {
  int result = 0;
  for (void *on = l4first(&c4->data_list); on; on = l4next(&c4->data_list, on)) {
    int rc = d4flush(static_cast<DATA4 *>(on));
    if (rc < 0) result = rc;
  }
  return result;
}

int d4append_start(DATA4 *data, int use_memo_entries) {
  if (data->code_base->error_code < 0) return -1;
  int rc = d4update_record(data, 1);
  if (rc != 0) return rc;
  if (use_memo_entries && data->rec_num > 0 && data->n_fields_memo > 0) {
    rc = d4lock(data, data->rec_num);
    if (rc != 0) return rc;
    for (int i = 0; i < data->n_fields_memo; i++) {
      rc = f4memo_read(data->fields_memo[i].field);
      if (rc < 0) return rc;
    }
  }
  for (int i = 0; i < data->n_fields_memo; i++) {
    FIELD4 *field = data->fields_memo[i].field;
    std::memset(data->record + field->offset, ' ', field->len);
  }
  if (!data->file_lock && d4unlock_data(data) < 0) return -1;
  data->rec_num = 0;
  return 0;
}

int d4append_blank(DATA4 *data) {
  int rc = d4append_start(data, 0);
  if (rc != 0) return rc;
  d4blank_buffer(data);
  return d4append(data);
}

int d4append_data(DATA4 *data) {
  CODE4 *c4 = data->code_base;
  if (c4->error_code < 0) return -1;
  assert(d4lock_test_append(data) > 0);
  long count = d4reccount(data);
  if (count < 0) return -1;
  // The record and the end-of-file mark go out in one write.
  data->record[data->record_width] = static_cast<char>(d4file_end);
  int rc = file4write(&data->file, d4record_position(data, count + 1), data->record,
                      static_cast<unsigned>(data->record_width) + 1);
  data->record[data->record_width] = '\0';
  if (rc < 0) return rc;
  rc = d4header_count_write(data, count + 1);
  if (rc < 0) return rc;
  data->count_last_seen = count + 1;
  data->num_recs = data->append_lock || data->file_lock || data->file.is_exclusive
                       ? static_cast<int32_t>(count + 1)
                       : -1;
  data->rec_num = count + 1;
  data->file_changed = 1;
  return 0;
}

// The append lock is held from the count to the header's new count; the
// locks follow the order of rule 3 of file4lock.cc (append, record,
// indexes, memo).
int d4append(DATA4 *data) {
  CODE4 *c4 = data->code_base;
  if (c4->error_code < 0) return -1;
  int rc = d4lock_append(data);
  if (rc != 0) return rc;
  data->num_recs = -1;
  long count = d4reccount(data);
  if (count < 0) {
    d4unlock_append(data);
    return -1;
  }
  rc = d4lock(data, count + 1);
  if (rc != 0) {
    d4unlock_append(data);
    return rc;
  }
  data->bof_flag = data->eof_flag = 0;
  data->record_changed = 0;
  data->rec_num = count + 1;
  if (data->indexes.n_link > 0) {
    rc = d4append_keys(data);
    if (rc != 0 && rc != r4unique_continue) {
      data->rec_num = 0;
      d4unlock_append(data);
      return rc;
    }
  }
  rc = d4append_memos(data);
  if (rc == 0) rc = d4append_data(data);
  int unlock_rc = d4unlock_append(data);
  if (rc != 0) return rc;
  if (unlock_rc < 0) return unlock_rc;
  // The memo numbers assigned above are in the record just written; the
  // buffer holds nothing that still needs writing back.
  data->record_changed = 0;
  std::memcpy(data->record_old, data->record, data->record_width);
  data->rec_num_old = data->rec_num;
  data->memo_validated = 1;
  return 0;
}
