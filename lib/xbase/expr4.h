// EXPR4: an expression over the fields of one table (index keys, filters,
// search conditions), parsed once into a postfix program and evaluated on
// the table's current record. Values are typed by one-character codes:
//   'C' character bytes, 'N' numeric field text, 'D' date field text
//   CCYYMMDD, 'L' logical (int 1/0), 'n' double, 'd' Julian day as double.
// Results live in one work buffer of the CODE4 and stay valid until the
// next evaluation.
#pragma once

struct CODE4;
struct DATA4;
struct FIELD4;
struct E4INFO;

typedef void E4ROUTINE(E4INFO *info);

// One row of the function table that drives parsing and evaluation.
struct E4FUNCTIONS {
  E4ROUTINE *function_ptr;  // null for rows that are never evaluated
  const char *name;         // null for a variant of the row above
  short code;               // shared by every variant of one operator/function
  signed char name_len;
  signed char priority;     // operators only; 0 for functions
  char return_type;
  signed char num_parms;    // -1: any count
  char type[6];             // parameter types
};

// One entry of the postfix program.
struct E4INFO {
  const E4FUNCTIONS *row;
  E4ROUTINE *function;
  int num_parms;
  int len;         // result length
  int result_pos;  // position of the result in the work buffer
  // SUBSTR/LEFT: start and length; STR: length and decimals; character
  // comparisons: compare length and which side is longer (-1, 0, 1);
  // concatenations: the first value's length; "$": both lengths; STOD,
  // CTOD, VAL: the argument's length.
  int i1;
  int i2;
  FIELD4 *field_ptr;
  DATA4 *data;     // RECNO, RECCOUNT
  int const_pos;   // offset of a constant in the constants area
};

struct EXPR4 {
  E4INFO *info;      // the postfix program
  int info_n;
  int len;           // result length
  char type;         // result type code
  const char *constants;
  const char *source;
  DATA4 *data;
  CODE4 *code_base;
  int has_trim;      // TRIM/LTRIM: trailing zero bytes may end the result
  int key_len;
  unsigned work_len; // work buffer bytes the evaluation needs, key included
};

EXPR4 *expr4parse(DATA4 *data, const char *source);
void expr4free(EXPR4 *expr);
const char *expr4source(const EXPR4 *expr);
char expr4type(const EXPR4 *expr);
int expr4len(const EXPR4 *expr);

// Evaluates on the current record: sets *result and returns the result
// length, or -1 while the CODE4 holds an error.
int expr4vary(EXPR4 *expr, char **result);
int expr4true(EXPR4 *expr);        // 1 or 0; -1 on error
double expr4double(EXPR4 *expr);   // 0 after an error
// Index key bytes, followed by a zero byte; returns the key length.
int expr4key(EXPR4 *expr, char **result);
int expr4key_len(const EXPR4 *expr);

// The 8-byte key of a number or Julian day: big-endian double with the
// sign bit flipped for values >= 0 and every bit flipped for negatives, so
// keys compare as unsigned bytes in value order.
void expr4key_double(double value, unsigned char *key);

const E4FUNCTIONS *expr4functions(const E4FUNCTIONS **table);
