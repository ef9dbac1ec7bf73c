// The memo cache of a table: for every memo field of the current record the
// text, read from the memo file on first use after the record changed and
// written back (as a rewrite in place or a new memo) when the record is.
// Non-memo fields passed to these functions behave like the f4 functions.
#include <cassert>
#include <cstring>

#include "d4data.h"
#include "e4error.h"
#include "mem4.h"
#include "opt4.h"

namespace {

char f4memo_empty[1] = "";  // the text of every empty memo that owns no buffer

void f4memo_set_empty(F4MEMO *memo) {
  if (memo->len_max > 0 && memo->contents != nullptr) {
    memo->contents[0] = '\0';
  } else {
    memo->contents = f4memo_empty;
    memo->len_max = 0;
  }
  memo->len = 0;
}

CODE4 *f4code(const FIELD4 *field) { return field->data->code_base; }

// Makes sure the memo of field holds the current record's text.
int f4memo_ready(FIELD4 *field) {
  if (field->memo->status == 1) return f4memo_read(field);
  if (field->memo->contents == nullptr) f4memo_set_empty(field->memo);
  return 0;
}

// True when the current record came through the table's read-ahead and
// nothing locks it or the memo file: its memo may come through the memo
// file's read-ahead too. A read under a lock always goes to the file; an
// exclusive file counts as locked but holds no lock (rule 8).
bool f4memo_in_order(DATA4 *data) {
  bool record_locked = !data->file.is_exclusive && d4lock_test(data, data->rec_num) != 0;
  return data->rec_in_order && !data->code_base->read_lock && !data->memo_file.file_lock &&
         !record_locked && !file4cached(&data->memo_file.file);
}

}  // namespace

int f4memo_read(FIELD4 *field) {
  DATA4 *data = field->data;
  CODE4 *c4 = data->code_base;
  F4MEMO *memo = field->memo;
  if (c4->error_code < 0) return -1;
  memo->is_changed = 0;
  long memo_id = 0;
  if (data->rec_num > 0) {
    if (c4->read_lock) {
      int rc = d4validate_memo_ids(data);
      if (rc < 0) return rc;
    }
    memo_id = f4long(field);
  }
  if (memo_id <= 0) {
    f4memo_set_empty(memo);
  } else {
    int rc = f4memo_in_order(data)
                 ? memo4file_read_in_order(&data->memo_file, memo_id, &memo->contents,
                                           &memo->len, &memo->len_max)
                 : memo4file_read(&data->memo_file, memo_id, &memo->contents, &memo->len,
                                  &memo->len_max);
    if (rc < 0) {
      f4memo_set_empty(memo);
      return rc;
    }
  }
  memo->status = 0;
  return 0;
}

char *f4memo_ptr(FIELD4 *field) {
  if (f4code(field)->error_code < 0) return nullptr;
  if (field->memo == nullptr) return f4ptr(field);
  if (f4memo_ready(field) < 0) return nullptr;
  return field->memo->contents;
}

char *f4memo_str(FIELD4 *field) {
  if (field->memo == nullptr) return f4str(field);
  return f4memo_ptr(field);
}

unsigned f4memo_len(FIELD4 *field) {
  if (f4code(field)->error_code < 0) return 0;
  if (field->memo == nullptr) return static_cast<unsigned>(f4len(field));
  if (f4memo_ready(field) < 0) return 0;
  return field->memo->len;
}

unsigned f4memo_ncpy(FIELD4 *field, char *buf, unsigned size) {
  if (field->memo == nullptr) return f4ncpy(field, buf, size);
  if (size == 0) return 0;
  const char *text = f4memo_ptr(field);
  unsigned n = text ? field->memo->len : 0;
  if (n > size - 1) n = size - 1;
  if (n > 0) std::memcpy(buf, text, n);
  buf[n] = '\0';
  return n;
}

int f4memo_assign(FIELD4 *field, const char *text) {
  return f4memo_assign_n(field, text, text ? static_cast<unsigned>(std::strlen(text)) : 0);
}

int f4memo_assign_n(FIELD4 *field, const char *text, unsigned len) {
  CODE4 *c4 = f4code(field);
  if (c4->error_code < 0) return -1;
  F4MEMO *memo = field->memo;
  if (memo == nullptr) {
    f4assign_n(field, text, len);
    return 0;
  }
  if (len == 0) {
    f4memo_set_empty(memo);
  } else {
    if (memo->len_max < len + 1) {
      if (memo->len_max == 0) memo->contents = nullptr;
      if (u4alloc_again(c4, &memo->contents, &memo->len_max, len + 1) < 0) {
        f4memo_set_empty(memo);
        return -1;
      }
    }
    std::memmove(memo->contents, text, len);
    memo->contents[len] = '\0';
    memo->len = len;
  }
  memo->is_changed = 1;
  memo->status = 0;
  f4assign_ptr(field);  // marks the record changed
  return 0;
}

void f4memo_free(FIELD4 *field) {
  F4MEMO *memo = field->memo;
  if (memo == nullptr) return;
  if (memo->len_max > 0) u4free(memo->contents);
  memo->contents = f4memo_empty;
  memo->len = 0;
  memo->len_max = 0;
  memo->status = 1;
}

void f4memo_reset(FIELD4 *field) {
  if (field->memo) field->memo->status = 1;
}

int f4memo_update(FIELD4 *field) {
  if (field->memo == nullptr || !field->memo->is_changed) return 0;
  return f4memo_write(field);
}

int f4memo_write(FIELD4 *field) {
  DATA4 *data = field->data;
  F4MEMO *memo = field->memo;
  if (data->code_base->error_code < 0) return -1;
  if (memo == nullptr) return 0;
  // The memo may be rewritten in place only under its record's lock
  // (rule 2 of file4lock.cc), which the validation takes.
  int rc = d4validate_memo_ids(data);
  if (rc != 0) return rc;
  assert(data->rec_num <= 0 || d4lock_test(data, data->rec_num) > 0);
  long old_id = f4long(field);
  long memo_id = old_id;
  const char *text = memo->contents ? memo->contents : f4memo_empty;
  rc = memo4file_write(&data->memo_file, &memo_id, text, memo->len);
  if (rc < 0) return rc;
  if (memo_id == 0)
    f4blank(field);
  else if (memo_id != old_id)
    f4assign_long(field, memo_id);
  memo->is_changed = 0;
  return 0;
}
