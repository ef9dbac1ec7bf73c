// Putting a table back in shape after a process was killed in the middle of
// a store: the file cut to its record count (or the count to the file), then
// the indexes rebuilt from the records. The programs call d4repair when an
// append or a read reports the index error, and the operator has the same
// through xbtool.
#include <cassert>

#include "d4internal.h"
#include "e4error.h"
#include "i4index.h"

int d4trim(DATA4 *data) {
  CODE4 *c4 = data->code_base;
  if (c4->error_code < 0) return -1;
  assert(d4lock_test_append(data) > 0);
  unsigned char head[d4head_record_len];
  int rc = file4read_all(&data->file, 0, head, sizeof head);
  long len = rc < 0 ? -1 : file4len(&data->file);
  if (len < 0) return -1;
  if (len < data->header_len)
    return e4describe(c4, e4data, "File Shorter than its Header", data->file.name, nullptr);
  long count = d4get32(head + d4head_count);
  long whole = (len - data->header_len) / data->record_width;
  long keep = count >= 0 && count < whole ? count : whole;
  long end = d4record_position(data, keep + 1);
  int changed = 0;
  unsigned char marker = 0;
  bool marked = len == end + 1 && file4read(&data->file, end, &marker, 1) == 1 &&
                marker == d4file_end;
  if (c4->error_code < 0) return -1;
  // Some writers leave the end-of-file mark out; such a file stays as it is.
  if (len > end && !marked) {
    if (file4len_set(&data->file, end) < 0) return -1;
    if (file4write(&data->file, end, &d4file_end, 1) < 0) return -1;
    changed = 1;
  }
  if (keep != count) {
    d4put32(head + d4head_count, keep);
    if (file4write(&data->file, 0, head, sizeof head) < 0) return -1;
    changed = 1;
  }
  data->num_recs = static_cast<int32_t>(keep);
  data->count_last_seen = keep;
  return changed;
}

int d4repair(DATA4 *data) {
  CODE4 *c4 = data->code_base;
  if (c4->error_code < 0) return -1;
  bool had_file_lock = d4lock_test_file(data) > 0;
  int rc = d4lock_file(data);
  if (rc != 0) return rc;
  rc = d4trim(data);
  if (rc > 0) rc = 0;
  if (rc == 0) rc = d4reindex(data);
  if (!had_file_lock && d4unlock_file(data) < 0 && rc == 0) rc = -1;
  return rc;
}
