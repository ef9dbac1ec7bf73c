// Changing records: the record buffer's flags, writing a record back,
// appending, and flushing tables to disk.
//
// A store to a shared table (d4append, d4write) is made so that neither a
// signal nor a full disk nor a killed process tears it:
// - The termination signals are held from its first write until its locks
//   are gone (signal4.h), so a web server's SIGTERM ends the process only
//   after the store.
// - Its writes go in an order that leaves, wherever a hard kill stops them,
//   at worst an index that does not match the table: the keys change in
//   the node buffers first (a refused key writes nothing); then the memos,
//   each memo file header before the blocks it hands out; then the record;
//   then the index nodes and headers; last, for an append, the record count.
//   An append cut short after its record was written leaves the table
//   longer than its count says; the next append notices that and stops
//   with an index error, and d4repair (d4repair.cc) cuts the table back to
//   its count and rebuilds the indexes. Readers never see such a record:
//   they stop at the count.
// - Every byte it replaces is kept (undo4.h) and every lock it takes is
//   kept until it ends, so a store that fails half-way puts the table, its
//   memo file and its indexes back as they were before anyone else can see
//   them.
// Exclusive tables are nobody else's: their stores hold no signals and
// keep no undo log, so that exclusive sessions (imports, rebuilds) stay
// fast; a failed session is made again from its source.
#include <cassert>
#include <cstring>
#include <vector>

#include "d4internal.h"
#include "date4.h"
#include "e4error.h"
#include "i4index.h"
#include "signal4.h"
#include "undo4.h"

namespace {

bool d4has_memo_file(const DATA4 *data) { return data->memo_file.file.hand >= 0; }

// The extent of one store to a shared table: signals held, undo log kept.
class STORE4 {
 public:
  explicit STORE4(const DATA4 *data) : shared_(!data->file.is_exclusive) {
    if (!shared_) return;
    signal4hold();
    undo4begin();
  }
  ~STORE4() {
    if (!shared_) return;
    undo4end();
    signal4release();
  }
  STORE4(const STORE4 &) = delete;
  STORE4 &operator=(const STORE4 &) = delete;
  bool shared() const { return shared_; }

 private:
  bool shared_;
};

// The locks a store takes beyond the caller's, given back when it ends.
struct STORE4LOCKS {
  bool had_indexes;
  bool memo_taken = false;
};

// Whether every index of the table is locked (or exclusive), whatever the
// CODE4's error state.
bool d4indexes_locked(DATA4 *data) {
  for (void *on = l4first(&data->indexes); on; on = l4next(&data->indexes, on))
    if (!i4lock_test(static_cast<INDEX4 *>(on))) return false;
  return true;
}

// Puts the files of a failed store back and drops the key changes still
// waiting in the node buffers.
void d4store_undo(DATA4 *data, const STORE4 &store) {
  if (!store.shared()) return;
  undo4rollback();
  for (void *on = l4first(&data->indexes); on; on = l4next(&data->indexes, on))
    i4discard(static_cast<INDEX4 *>(on));
}

// Writes the key changes of the store (i4update); the index locks stay.
int d4write_indexes(DATA4 *data, const STORE4 &store) {
  if (!store.shared()) return 0;
  for (void *on = l4first(&data->indexes); on; on = l4next(&data->indexes, on))
    if (i4update(static_cast<INDEX4 *>(on)) < 0) return -1;
  return 0;
}

// Takes the memo lock for the store when a memo is to be written: the
// blocks it hands out, and the header that hands them out, can then be
// put back while nobody else allocates.
int d4lock_memo_for(DATA4 *data, STORE4LOCKS *locks, bool memo_to_write) {
  if (!memo_to_write || !d4has_memo_file(data) || data->memo_file.file_lock) return 0;
  int rc = memo4file_lock(&data->memo_file);
  if (rc == 0) locks->memo_taken = true;
  return rc;
}

void d4release(DATA4 *data, const STORE4LOCKS &locks) {
  if (locks.memo_taken) memo4file_unlock(&data->memo_file);
  if (!locks.had_indexes) d4unlock_index(data);
}

bool d4memo_changed(const DATA4 *data) {
  for (int i = 0; i < data->n_fields_memo; i++)
    if (data->fields_memo[i].is_changed) return true;
  return false;
}

bool d4memo_to_append(const DATA4 *data) {
  for (int i = 0; i < data->n_fields_memo; i++)
    if (data->fields_memo[i].status == 0 && data->fields_memo[i].len > 0) return true;
  return false;
}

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

// The record count read under the append lock. For a shared table the
// file must end right after the counted records (with or without the
// end-of-file mark): a table longer than that holds the remains of an
// append that was cut short, one shorter lost records it counts; either
// way its indexes may hold keys of records that are not there, and the
// append stops with an index error until the table is repaired (d4repair).
// The header bytes and the length go to the undo log.
// REQUIRES: the append lock (or the file lock, or an exclusive file).
int d4append_count(DATA4 *data, long *count) {
  CODE4 *c4 = data->code_base;
  if (data->file.is_exclusive) {
    data->num_recs = -1;
    *count = d4reccount(data);
    return *count < 0 ? -1 : 0;
  }
  unsigned char head[d4head_record_len];
  int rc = file4read_all(&data->file, 0, head, sizeof head);
  if (rc < 0) return rc;
  long n = d4get32(head + d4head_count);
  long len = n < 0 ? -1 : file4len(&data->file);
  if (len < 0) return -1;
  long end = d4record_position(data, n + 1);
  if (len < end)
    return e4describe(c4, e4index, "Record Count Past End of File", data->file.name, nullptr);
  if (len > end + 1)
    return e4describe(c4, e4index, "Interrupted Append", data->file.name, nullptr);
  undo4length(&data->file, len);
  undo4bytes(&data->file, 0, head, sizeof head);
  if (len == end + 1) undo4bytes(&data->file, end, &d4file_end, 1);
  data->num_recs = static_cast<int32_t>(n);
  data->count_last_seen = n;
  *count = n;
  return 0;
}

// Writes the record buffer and the end-of-file mark as record count + 1.
int d4append_record(DATA4 *data, long count) {
  data->record[data->record_width] = static_cast<char>(d4file_end);
  int rc = file4write(&data->file, d4record_position(data, count + 1), data->record,
                      static_cast<unsigned>(data->record_width) + 1);
  data->record[data->record_width] = '\0';
  return rc;
}

// Writes the new count into the header, with the update date, and takes it
// over. The date is then written: an append leaves d4close nothing to write
// in the header (file_changed is for record rewrites).
int d4append_counted(DATA4 *data, long count) {
  int rc = d4header_count_write(data, count + 1);
  if (rc < 0) return rc;
  data->count_last_seen = count + 1;
  data->num_recs = data->append_lock || data->file_lock || data->file.is_exclusive
                       ? static_cast<int32_t>(count + 1)
                       : -1;
  data->rec_num = count + 1;
  return 0;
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
  STORE4 store(data);
  int was_changed = data->record_changed;
  data->record_changed = 0;
  // The record's lock first: taking it gives up the index locks (rule 3).
  int rc = d4lock(data, rec);
  STORE4LOCKS locks{d4indexes_locked(data)};
  // The memo references and memo flags as they were, for a failed store.
  std::vector<char> memo_refs;
  std::vector<int> memo_changed;
  if (rc == 0 && data->n_fields_memo > 0 && d4has_memo_file(data)) rc = d4validate_memo_ids(data);
  if (rc == 0 && data->indexes.n_link > 0) {
    rc = d4write_keys(data, rec);
    if (rc == r4unique_continue) rc = 0;
  }
  if (rc == 0) rc = d4lock_memo_for(data, &locks, d4memo_changed(data));
  for (int i = 0; i < data->n_fields_memo; i++) {
    FIELD4 *field = data->fields_memo[i].field;
    memo_refs.insert(memo_refs.end(), data->record + field->offset,
                     data->record + field->offset + field->len);
    memo_changed.push_back(data->fields_memo[i].is_changed);
  }
  for (int i = 0; i < data->n_fields_memo && rc == 0; i++)
    rc = f4memo_update(data->fields_memo[i].field);
  if (rc == 0) {
    if (data->rec_num_old == rec)
      undo4bytes(&data->file, d4record_position(data, rec), data->record_old,
                 static_cast<unsigned>(data->record_width));
    rc = d4write_data(data, rec);
  }
  if (rc == 0) rc = d4write_indexes(data, store);
  if (rc != 0) {
    d4store_undo(data, store);
    data->record_changed = was_changed;
    for (int i = 0, at = 0; i < data->n_fields_memo; i++) {
      FIELD4 *field = data->fields_memo[i].field;
      std::memcpy(data->record + field->offset, memo_refs.data() + at, field->len);
      at += field->len;
      data->fields_memo[i].is_changed = memo_changed[size_t(i)];
    }
  }
  d4release(data, locks);
  if (rc == 0) {
    // The record as it is in the file now, still under its lock.
    std::memcpy(data->record_old, data->record, data->record_width);
    data->rec_num_old = rec;
  }
  return rc < 0 && c4->error_code < 0 ? c4->error_code : rc;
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
  int rc = d4append_record(data, count);
  if (rc < 0) return rc;
  return d4append_counted(data, count);
}

// The locks follow the order of rule 3 of file4lock.cc (append, record,
// indexes, memo); the append lock is held from the count to the header's
// new count, and every lock until the store is written or undone.
int d4append(DATA4 *data) {
  CODE4 *c4 = data->code_base;
  if (c4->error_code < 0) return -1;
  STORE4 store(data);
  int rc = d4lock_append(data);
  if (rc != 0) return rc;
  long count = 0;
  rc = d4append_count(data, &count);
  // The new record's lock first: taking it gives up the index locks (rule 3).
  if (rc == 0) rc = d4lock(data, count + 1);
  STORE4LOCKS locks{d4indexes_locked(data)};
  if (rc == 0) {
    data->bof_flag = data->eof_flag = 0;
    data->record_changed = 0;
    data->rec_num = count + 1;
    if (data->indexes.n_link > 0) rc = d4append_keys(data);
    if (rc == r4unique_continue) rc = 0;
  }
  if (rc == 0) rc = d4lock_memo_for(data, &locks, d4memo_to_append(data));
  if (rc == 0) rc = d4append_memos(data);
  if (rc == 0) rc = d4append_record(data, count);
  if (rc == 0) rc = d4write_indexes(data, store);
  if (rc == 0) rc = d4append_counted(data, count);
  if (rc != 0) {
    d4store_undo(data, store);
    data->rec_num = 0;
    data->num_recs = -1;
  }
  d4release(data, locks);
  int unlock_rc = d4unlock_append(data);
  if (rc < 0 && c4->error_code < 0) return c4->error_code;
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
