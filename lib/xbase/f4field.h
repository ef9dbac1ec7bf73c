// FIELD4: one field of an open table, and the f4 operations that read and
// assign its stored text in the table's record buffer. Assignments only
// change the buffer and mark the record changed.
#pragma once

struct DATA4;
struct F4MEMO;

struct FIELD4 {
  char name[11];   // as the descriptor holds it, NUL-terminated
  int len;         // width
  int dec;         // decimals (N and F)
  char type;       // upper-case letter
  int offset;      // in the record; the deletion flag is offset 0
  DATA4 *data;
  F4MEMO *memo;    // M and G fields
};

// The field list given to d4create; ends at the first row whose name is null.
struct FIELD4INFO {
  const char *name;
  char type;
  int len;
  int dec;
};

FIELD4 *d4field(DATA4 *data, const char *name);
int d4field_number(DATA4 *data, const char *name);  // 1-based, -1 when absent
FIELD4 *d4field_j(DATA4 *data, int j);              // 1-based
int d4num_fields(DATA4 *data);

const char *f4name(const FIELD4 *field);
char f4type(const FIELD4 *field);
int f4len(const FIELD4 *field);
int f4decimals(const FIELD4 *field);
char *f4ptr(const FIELD4 *field);          // the field's bytes, not terminated
char *f4assign_ptr(FIELD4 *field);         // marks the record changed
void f4assign(FIELD4 *field, const char *text);
void f4assign_n(FIELD4 *field, const char *text, unsigned len);
void f4blank(FIELD4 *field);
void f4assign_int(FIELD4 *field, int value);
void f4assign_long(FIELD4 *field, long value);
void f4assign_double(FIELD4 *field, double value);
char *f4str(FIELD4 *field);                // shared buffer of the CODE4
unsigned f4ncpy(FIELD4 *field, char *buf, unsigned size);
int f4int(const FIELD4 *field);
long f4long(const FIELD4 *field);
double f4double(const FIELD4 *field);
