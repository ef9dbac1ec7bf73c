// Table-level locks: records, the append byte, the whole file, and the
// all-or-nothing locking of record groups and index files. The bytes each
// lock takes, their order and what a lock makes the process forget are the
// rules at the top of file4lock.cc.
#include <cstring>
#include <vector>

#include "d4internal.h"
#include "e4error.h"
#include "i4index.h"
#include "u4util.h"

namespace {

// The byte of record rec in the table's scheme (rule 1).
long d4lock_offset(const DATA4 *data, long rec) {
  if (data->has_mdx) return lock4append_offset - rec;
  return lock4file_offset + data->header_len + (rec - 1) * static_cast<long>(data->record_width);
}

int d4locks_reserve(DATA4 *data, int n) {
  if (n <= data->locks_size) return 0;
  long *grown = static_cast<long *>(u4alloc_er(data->code_base, sizeof(long) * n));
  if (grown == nullptr) return e4memory;
  if (data->locks != &data->lock_inline) u4free(data->locks);
  data->locks = grown;
  data->locks_size = n;
  return 0;
}

// Tries every member of a set once with one attempt each; when one is held
// elsewhere, releases what was taken, waits a second and starts again, for
// the CODE4's lock attempts (rule 3: never wait holding part of a set).
// A set of one waits as a single lock does, in the kernel when the attempts
// are unlimited: a waiter that only looks again every second can be passed
// over by busy writers for a minute and more. take(i) and release(i) act on
// member i.
template <typename Take, typename Release>
int d4lock_set(CODE4 *c4, int n, Take take, Release release) {
  if (n == 1) return take(0);
  int attempts = c4->lock_attempts == 0 ? 1 : c4->lock_attempts;
  for (;;) {
    int saved = c4->lock_attempts;
    c4->lock_attempts = 1;
    int taken = 0, rc = 0;
    while (taken < n && (rc = take(taken)) == 0) taken++;
    c4->lock_attempts = saved;
    if (rc == 0) return 0;
    for (int i = taken - 1; i >= 0; i--) release(i);
    if (rc < 0) return rc;
    if (attempts == 1) return r4locked;
    if (attempts > 1) attempts--;
    u4delay_sec();
  }
}

template <typename Fn>
int d4each_index(DATA4 *data, Fn fn) {
  int rc = 0;
  for (void *on = l4first(&data->indexes); on; on = l4next(&data->indexes, on))
    if (fn(static_cast<INDEX4 *>(on)) < 0) rc = -1;
  return rc;
}

}  // namespace

int d4lock_test(DATA4 *data, long rec) {
  if (data->code_base->error_code < 0) return -1;
  if (data->file_lock || data->file.is_exclusive) return 1;
  for (int i = 0; i < data->num_locks; i++)
    if (data->locks[i] == rec) return 1;
  return 0;
}

int d4lock_test_append(DATA4 *data) {
  if (data->code_base->error_code < 0) return -1;
  return data->append_lock || data->file_lock || data->file.is_exclusive;
}

int d4lock_test_file(DATA4 *data) {
  if (data->code_base->error_code < 0) return -1;
  return data->file_lock || data->file.is_exclusive;
}

int d4lock_test_index(DATA4 *data) {
  if (data->code_base->error_code < 0) return -1;
  for (void *on = l4first(&data->indexes); on; on = l4next(&data->indexes, on))
    if (!i4lock_test(static_cast<INDEX4 *>(on))) return 0;
  return 1;
}

int d4lock(DATA4 *data, long rec) {
  if (data->code_base->error_code < 0) return -1;
  if (d4lock_test(data, rec)) return 0;
  // No index lock is held while waiting for a record (rule 3).
  if (d4unlock_index(data) < 0 || d4unlock_records(data) < 0) return -1;
  int rc = file4lock(&data->file, d4lock_offset(data, rec), 1);
  if (rc != 0) return rc;
  data->locks[0] = rec;
  data->num_locks = 1;
  data->bypass_read_cache = 1;
  return 0;
}

int d4lock_group(DATA4 *data, const long *recs, int n_recs) {
  CODE4 *c4 = data->code_base;
  if (c4->error_code < 0) return -1;
  if (data->file_lock || data->file.is_exclusive) return 0;
  if (d4unlock_records(data) < 0) return -1;
  int rc = d4locks_reserve(data, n_recs);
  if (rc < 0) return rc;
  rc = d4lock_set(
      c4, n_recs,
      [&](int i) { return file4lock(&data->file, d4lock_offset(data, recs[i]), 1); },
      [&](int i) { file4unlock(&data->file, d4lock_offset(data, recs[i]), 1); });
  if (rc != 0) return rc;
  std::memcpy(data->locks, recs, sizeof(long) * n_recs);
  data->num_locks = n_recs;
  data->bypass_read_cache = 1;
  return 0;
}

int d4lock_append(DATA4 *data) {
  if (data->code_base->error_code < 0) return -1;
  if (d4lock_test_append(data)) return 0;
  if (d4unlock_records(data) < 0) return -1;
  int rc = file4lock(&data->file, lock4append_offset, 1);
  if (rc != 0) return rc;
  // The header (record count) must be read fresh from now on (rule 4).
  if (file4refresh(&data->file) < 0) return -1;
  data->append_lock = 1;
  data->num_recs = -1;
  return 0;
}

int d4lock_file(DATA4 *data) {
  if (data->code_base->error_code < 0) return -1;
  if (d4lock_test_file(data)) return 0;
  if (d4unlock(data) < 0) return -1;
  int rc = file4lock(&data->file, lock4file_offset, lock4file_length);
  if (rc != 0) return rc;
  data->file_lock = 1;
  return file4refresh(&data->file);  // rule 4
}

int d4lock_index(DATA4 *data) {
  CODE4 *c4 = data->code_base;
  if (c4->error_code < 0) return -1;
  // Indexes locked before the call stay out of the set, so a failed attempt
  // never drops a lock the caller holds.
  std::vector<INDEX4 *> wanted;
  for (void *on = l4first(&data->indexes); on; on = l4next(&data->indexes, on))
    if (!i4lock_test(static_cast<INDEX4 *>(on))) wanted.push_back(static_cast<INDEX4 *>(on));
  return d4lock_set(
      c4, static_cast<int>(wanted.size()), [&](int i) { return i4lock(wanted[i]); },
      [&](int i) { i4unlock(wanted[i]); });
}

int d4lock_all(DATA4 *data) {
  int rc = d4lock_file(data);
  if (rc != 0) return rc;
  if (data->memo_file.file.hand >= 0) rc = memo4file_lock(&data->memo_file);
  if (rc == 0) rc = d4lock_index(data);
  if (rc != 0) d4unlock(data);
  return rc;
}

int d4unlock_records(DATA4 *data) {
  int rc = 0;
  for (int i = 0; i < data->num_locks; i++)
    if (file4unlock(&data->file, d4lock_offset(data, data->locks[i]), 1) < 0) rc = -1;
  data->num_locks = 0;
  data->rec_num_old = -1;
  data->memo_validated = 0;
  return rc;
}

int d4unlock_append(DATA4 *data) {
  if (!data->append_lock) return 0;
  data->append_lock = 0;
  if (!data->file_lock && !data->file.is_exclusive) data->num_recs = -1;
  return file4unlock(&data->file, lock4append_offset, 1);
}

int d4unlock_file(DATA4 *data) {
  if (!data->file_lock) return 0;
  data->file_lock = 0;
  data->rec_num_old = -1;
  data->memo_validated = 0;
  if (!data->append_lock && !data->file.is_exclusive) data->num_recs = -1;
  return file4unlock(&data->file, lock4file_offset, lock4file_length);
}

int d4unlock_data(DATA4 *data) {
  int rc = 0;
  if (d4unlock_records(data) < 0) rc = -1;
  if (d4unlock_append(data) < 0) rc = -1;
  if (d4unlock_file(data) < 0) rc = -1;
  return rc;
}

int d4unlock_index(DATA4 *data) {
  return d4each_index(data, [](INDEX4 *index) {
    return i4lock_test(index) ? i4unlock(index) : 0;
  });
}

int d4unlock(DATA4 *data) {
  if (data->code_base->error_code < 0) return -1;
  int rc = d4update(data);
  if (rc < 0) return rc;
  if (d4unlock_data(data) < 0) rc = -1;
  if (data->memo_file.file.hand >= 0 && data->memo_file.file_lock &&
      memo4file_unlock(&data->memo_file) < 0)
    rc = -1;
  if (d4unlock_index(data) < 0) rc = -1;
  return rc;
}

int d4unlock_files(CODE4 *c4) {
  int result = 0;
  for (void *on = l4first(&c4->data_list); on; on = l4next(&c4->data_list, on)) {
    int rc = d4unlock(static_cast<DATA4 *>(on));
    if (rc < 0) result = rc;
  }
  return result;
}
