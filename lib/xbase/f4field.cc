// Fields: lookup by name or position, and the conversions between a
// field's stored text and strings, integers, floating point and dates.
#include <cctype>
#include <cmath>
#include <cstring>

#include "c4conv.h"
#include "d4data.h"
#include "date4.h"
#include "e4error.h"

namespace {

// True once the CODE4 holds a negative error code; every reader and assigner below checks it
// first, so after an error assigners leave the record untouched and the numeric readers return -1.
bool f4error(const FIELD4 *field) { return field->data->code_base->error_code < 0; }

// Date fields are 8 bytes wide in every table this engine writes; a damaged
// descriptor may say otherwise, so dates pass through an 8-byte copy.
long f4date_get(const FIELD4 *field) {
  char date[8];
  // The blanks come first so that a field narrower than 8 bytes reads as its bytes followed by
  // spaces; a 6-byte field hands date4long its 6 bytes plus 2 blanks.
  std::memset(date, ' ', sizeof date);
  std::memcpy(date, f4ptr(field), field->len < 8 ? field->len : 8);
  return date4long(date);
}

void f4date_put(FIELD4 *field, long julian) {
  char date[8];
  date4assign(date, julian);
  // date4assign fills all 8 bytes, but only min(len, 8) are copied, so a wider field keeps its
  // bytes past the eighth unchanged.
  std::memcpy(f4assign_ptr(field), date, field->len < 8 ? field->len : 8);
}

}  // namespace

// Returns the 1-based position of the first field whose descriptor name equals the given name
// after it is cut to 255 characters, trimmed and upper-cased, so "name" finds NAME. A null name or
// an existing error gives -1 with no report.
int d4field_number(DATA4 *data, const char *name) {
  CODE4 *c4 = data->code_base;
  if (c4->error_code < 0 || name == nullptr) return -1;
  char wanted[256];
  u4ncpy(wanted, name, sizeof wanted);
  c4trim_n(wanted, sizeof wanted);
  c4upper(wanted);
  for (int i = 0; i < data->n_fields; i++)
    if (std::strcmp(data->fields[i].name, wanted) == 0) return i + 1;
  // The caller's text is reported, not the normalized copy; -1 is returned whether or not the
  // error is reported.
  if (c4->field_name_error) e4describe(c4, e4field_name, name, nullptr, nullptr);
  return -1;
}

FIELD4 *d4field(DATA4 *data, const char *name) {
  int j = d4field_number(data, name);
  // d4field_number gives -1 or a value from 1 up, so j < 1 catches every miss.
  return j < 1 ? nullptr : &data->fields[j - 1];
}

FIELD4 *d4field_j(DATA4 *data, int j) {
  // Positions run from 1 to n_fields: 0 or n_fields + 1 give null.
  if (data->code_base->error_code < 0 || j < 1 || j > data->n_fields) return nullptr;
  return &data->fields[j - 1];
}

int d4num_fields(DATA4 *data) { return data->n_fields; }

const char *f4name(const FIELD4 *field) { return field->name; }
char f4type(const FIELD4 *field) { return field->type; }
int f4len(const FIELD4 *field) { return field->len; }
int f4decimals(const FIELD4 *field) { return field->dec; }

// Points into the table's record buffer, so it always shows the record currently loaded there.
char *f4ptr(const FIELD4 *field) { return field->data->record + field->offset; }

char *f4assign_ptr(FIELD4 *field) {
  // Set before the caller writes anything, so merely asking for this pointer counts as a change.
  field->data->record_changed = 1;
  return f4ptr(field);
}

// Copies at most the field width and pads the rest with spaces; for a width of 5, "ab" stores "ab
// " and "abcdefg" stores "abcde". The text needs no terminator.
void f4assign_n(FIELD4 *field, const char *text, unsigned len) {
  if (f4error(field)) return;
  char *ptr = f4assign_ptr(field);
  unsigned width = static_cast<unsigned>(field->len);
  unsigned n = len < width ? len : width;
  std::memcpy(ptr, text, n);
  std::memset(ptr + n, ' ', width - n);
}

void f4assign(FIELD4 *field, const char *text) {
  f4assign_n(field, text, static_cast<unsigned>(std::strlen(text)));
}

void f4blank(FIELD4 *field) {
  if (f4error(field)) return;
  std::memset(f4assign_ptr(field), ' ', field->len);
}

void f4assign_long(FIELD4 *field, long value) {
  if (f4error(field)) return;
  // A date field takes the value as a day number; a field with decimals goes through the double
  // path so its decimal places are written.
  if (field->type == 'D') {
    f4date_put(field, value);
  } else if (field->dec > 0) {
    f4assign_double(field, static_cast<double>(value));
  } else {
    c4ltoa45(value, f4assign_ptr(field), field->len);
  }
}

void f4assign_int(FIELD4 *field, int value) { f4assign_long(field, value); }

void f4assign_double(FIELD4 *field, double value) {
  if (f4error(field)) return;
  if (field->type == 'D') {
    // Truncated to a day number; values no date can hold become blanks or
    // an overflowed year rather than an undefined conversion.
    double day = std::isfinite(value) ? std::trunc(value) : 0;
    // The cap keeps the cast to long in range, since 1e9 fits even a 32-bit long.
    if (day > 1e9) day = 1e9;
    f4date_put(field, day > 0 ? static_cast<long>(day) : 0);
  } else {
    c4dtoa45(value, f4assign_ptr(field), field->len, field->dec);
  }
}

// All fields share one buffer per CODE4. It grows to len + 1 when needed and never shrinks, so
// each call overwrites the text returned by the one before. If the buffer cannot grow, a read-only
// empty string is returned.
char *f4str(FIELD4 *field) {
  CODE4 *c4 = field->data->code_base;
  unsigned need = static_cast<unsigned>(field->len) + 1;
  if (c4->field_buffer_len < need &&
      u4alloc_again(c4, &c4->field_buffer, &c4->field_buffer_len, need) < 0)
    return const_cast<char *>("");
  // With an error pending, the buffer is returned empty rather than holding the field bytes.
  if (c4->error_code < 0) {
    c4->field_buffer[0] = '\0';
  } else {
    std::memcpy(c4->field_buffer, f4ptr(field), field->len);
    c4->field_buffer[field->len] = '\0';
  }
  return c4->field_buffer;
}

// Copies at most size - 1 bytes, always terminates, and returns the count; width 10 with size 4
// copies 3 bytes. Size 0 writes nothing, and a pending error writes only the terminator.
unsigned f4ncpy(FIELD4 *field, char *buf, unsigned size) {
  if (size == 0) return 0;
  unsigned width = static_cast<unsigned>(field->len);
  unsigned n = f4error(field) ? 0 : (width < size - 1 ? width : size - 1);
  std::memcpy(buf, f4ptr(field), n);
  buf[n] = '\0';
  return n;
}

int f4int(const FIELD4 *field) {
  if (f4error(field)) return -1;
  // Unlike f4long, a date field is not converted here. A result of -1 cannot be told apart from a
  // stored -1.
  return c4atoi(f4ptr(field), field->len);
}

long f4long(const FIELD4 *field) {
  if (f4error(field)) return -1;
  // Gives the day number, so f4assign_long and f4long round-trip a date.
  if (field->type == 'D') return f4date_get(field);
  return c4atol(f4ptr(field), field->len);
}

double f4double(const FIELD4 *field) {
  if (f4error(field)) return -1;
  if (field->type == 'D') return static_cast<double>(f4date_get(field));
  return c4atod(f4ptr(field), field->len);
}
