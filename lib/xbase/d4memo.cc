// Table-level memo work: refreshing the current record's memo block numbers
// from the file before it is written back, so that a concurrent writer's new
// numbers are not overwritten with stale ones, and compressing the memo file
// by copying every live memo into a fresh file.
#include <cstring>
#include <vector>

#include "c4conv.h"
#include "d4data.h"
#include "e4error.h"
#include "mem4.h"

namespace {

constexpr unsigned memo4copy_part = 0x10000;  // bytes copied at a time

// Records are read and written back in runs of about the cache buffer size.
long records_per_run(DATA4 *data) {
  long n = static_cast<long>(data->code_base->opt_buffer_size) / data->record_width;
  return n > 0 ? n : 1;
}

// Copies one memo into the new file and returns its new block number in
// *new_id (0 for an empty memo).
int memo4copy(MEMO4FILE *from, MEMO4FILE *to, long memo_id, long *new_id,
              char **part, unsigned *part_max) {
  *new_id = 0;
  long len = memo4file_len(from, memo_id);
  if (len < 0) return -1;
  for (long offset = 0; offset < len;) {
    unsigned got = 0;
    int rc = memo4file_read_part(from, memo_id, part, &got, part_max,
                                 static_cast<unsigned long>(offset), memo4copy_part);
    if (rc < 0) return rc;
    if (got == 0) return -1;
    rc = memo4file_write_part(to, new_id, *part, len, offset, got);
    if (rc < 0) return rc;
    offset += got;
  }
  return 0;
}

// Copies the memos of every record into `to`, collecting the new block
// numbers in record order, memo field by memo field.
int memo4copy_all(DATA4 *data, MEMO4FILE *to, std::vector<long> *new_ids) {
  long count = d4reccount(data);
  if (count < 0) return -1;
  long per_run = records_per_run(data);
  std::vector<char> buffer(static_cast<size_t>(per_run) * data->record_width);
  char *part = nullptr;
  unsigned part_max = 0;
  int rc = 0;
  for (long first = 1; first <= count && rc == 0; first += per_run) {
    long n = count - first + 1 < per_run ? count - first + 1 : per_run;
    rc = file4read_all(&data->file, d4record_position(data, first), buffer.data(),
                       static_cast<unsigned>(n * data->record_width));
    for (long r = 0; r < n && rc == 0; r++) {
      const char *record = buffer.data() + r * data->record_width;
      for (int m = 0; m < data->n_fields_memo && rc == 0; m++) {
        const FIELD4 *field = data->fields_memo[m].field;
        long memo_id = c4atol(record + field->offset, field->len);
        long new_id = 0;
        if (memo_id > 0) rc = memo4copy(&data->memo_file, to, memo_id, &new_id, &part, &part_max);
        new_ids->push_back(new_id);
      }
    }
  }
  if (part_max > 0) u4free(part);
  return rc < 0 ? rc : 0;
}

// Stores the new block numbers, zero-filled over the field width, in every
// record of the table.
int memo4store_ids(DATA4 *data, const std::vector<long> &new_ids) {
  long count = static_cast<long>(new_ids.size()) / data->n_fields_memo;
  long per_run = records_per_run(data);
  std::vector<char> buffer(static_cast<size_t>(per_run) * data->record_width);
  size_t next = 0;
  for (long first = 1; first <= count; first += per_run) {
    long n = count - first + 1 < per_run ? count - first + 1 : per_run;
    long pos = d4record_position(data, first);
    unsigned bytes = static_cast<unsigned>(n * data->record_width);
    int rc = file4read_all(&data->file, pos, buffer.data(), bytes);
    if (rc < 0) return rc;
    for (long r = 0; r < n; r++) {
      char *record = buffer.data() + r * data->record_width;
      for (int m = 0; m < data->n_fields_memo; m++) {
        const FIELD4 *field = data->fields_memo[m].field;
        c4ltoa45(new_ids[next++], record + field->offset, -field->len);
      }
    }
    rc = file4write(&data->file, pos, buffer.data(), bytes);
    if (rc < 0) return rc;
  }
  return 0;
}

}  // namespace

// The memo block numbers of the record as its lock holder sees them
// (rule 4 of file4lock.cc): a concurrent writer's new numbers are kept.
int d4validate_memo_ids(DATA4 *data) {
  if (data->code_base->error_code < 0) return -1;
  if (data->n_fields_memo == 0 || data->memo_validated || data->rec_num <= 0) return 0;
  if (data->rec_num_old == data->rec_num) return 0;  // read under its lock already
  int rc = d4lock(data, data->rec_num);
  if (rc != 0) return rc;
  rc = d4read(data, data->rec_num, data->record_old);
  if (rc != 0) return rc;
  for (int m = 0; m < data->n_fields_memo; m++) {
    const FIELD4 *field = data->fields_memo[m].field;
    std::memcpy(data->record + field->offset, data->record_old + field->offset,
                static_cast<size_t>(field->len));
  }
  data->rec_num_old = data->rec_num;
  data->memo_validated = 1;
  return 0;
}

int d4memo_compress(DATA4 *data) {
  CODE4 *c4 = data->code_base;
  if (c4->error_code < 0) return -1;
  if (data->n_fields_memo == 0 || data->memo_file.file.hand < 0) return 0;
  int rc = d4update_record(data, 0);
  if (rc < 0) return rc;
  int had_file_lock = d4lock_test_file(data);
  rc = d4lock_file(data);
  if (rc == 0) rc = memo4file_lock(&data->memo_file);
  if (rc != 0) return rc;

  MEMO4FILE temp = {};
  int block_size = c4->memo_block_size;
  c4->memo_block_size = data->memo_file.block_size;
  rc = memo4file_create(&temp, c4, data, nullptr);
  c4->memo_block_size = block_size;
  bool cache_running = c4->opt != nullptr;
  if (rc == 0 && cache_running) rc = d4opt_suspend(c4);

  std::vector<long> new_ids;
  if (rc == 0) rc = memo4copy_all(data, &temp, &new_ids);
  if (rc == 0) {
    rc = file4replace(&data->memo_file.file, &temp.file);
    if (rc == 0) rc = memo4store_ids(data, new_ids);
  } else if (temp.file.hand >= 0) {
    file4close(&temp.file);
  }
  if (cache_running && c4->error_code >= 0) d4opt_restart(c4);

  // The current record's memo numbers changed on disk: take them over.
  if (rc == 0 && data->rec_num > 0 && d4read(data, data->rec_num, data->record_old) == 0) {
    for (int m = 0; m < data->n_fields_memo; m++) {
      const FIELD4 *field = data->fields_memo[m].field;
      std::memcpy(data->record + field->offset, data->record_old + field->offset,
                  static_cast<size_t>(field->len));
    }
  }
  for (int m = 0; m < data->n_fields_memo; m++) f4memo_reset(data->fields_memo[m].field);
  memo4file_unlock(&data->memo_file);
  if (!had_file_lock) d4unlock_file(data);
  return rc;
}
