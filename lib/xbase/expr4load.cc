// Load routines of the evaluation machine: fields of the current record and
// constants of the expression. Character, date and numeric fields are
// referenced in the record buffer; every other load writes its value into
// the work buffer at the entry's result position.

#include <cstring>

#include "c4conv.h"
#include "d4data.h"
#include "date4.h"
#include "expr4run.h"

double e4julian(const char *date) {
  long julian = date4long(date);
  return julian > 0 ? static_cast<double>(julian) : 0.0;
}

void e4field_ref(E4INFO *info) { e4push(f4ptr(info->field_ptr)); }

void e4field_copy(E4INFO *info) {
  char *result = e4target(info);
  std::memcpy(result, f4ptr(info->field_ptr), info->len);
  e4push(result);
}

void e4field_log(E4INFO *info) {
  char c = *f4ptr(info->field_ptr);
  char *result = e4target(info);
  e4put_int(result, c == 'Y' || c == 'y' || c == 'T' || c == 't');
  e4push(result);
}

void e4field_date_d(E4INFO *info) {
  char *result = e4target(info);
  e4put_double(result, e4julian(f4ptr(info->field_ptr)));
  e4push(result);
}

void e4field_num_d(E4INFO *info) {
  char *result = e4target(info);
  e4put_double(result, c4atod(f4ptr(info->field_ptr), f4len(info->field_ptr)));
  e4push(result);
}

// The memo text cut to the memo expression length and padded with zeros.
void e4field_memo(E4INFO *info) {
  char *result = e4target(info);
  const char *text = f4memo_ptr(info->field_ptr);
  unsigned len = text ? f4memo_len(info->field_ptr) : 0;
  unsigned want = static_cast<unsigned>(info->len);
  if (len > want) len = want;
  if (len > 0) std::memcpy(result, text, len);
  std::memset(result + len, 0, want - len);
  e4push(result);
}

void e4const_num(E4INFO *info) {
  char *result = e4target(info);
  std::memcpy(result, e4expr->constants + info->const_pos, 8);
  e4push(result);
}

void e4const_char(E4INFO *info) {
  char *result = e4target(info);
  std::memcpy(result, e4expr->constants + info->const_pos, info->len);
  e4push(result);
}
