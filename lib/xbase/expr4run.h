// Internals shared by the expression modules: the row ranges of the
// function table, the evaluation machine's process-wide state and the
// routines that the table names.
#pragma once

#include <cstring>

#include "expr4.h"

// Rows of the function table whose position the parser relies on.
enum {
  E4FIELD_REF = 0,     // character field referenced in the record
  E4FIELD_COPY = 1,    // character field copied into the work buffer
  E4FIELD_LOG = 2,
  E4FIELD_DATE_D = 3,  // date field read as a Julian day number
  E4FIELD_DATE = 4,
  E4FIELD_NUM_D = 5,   // numeric field read as a double
  E4FIELD_NUM = 6,
  E4FIELD_MEMO = 7,
  E4CONST_NUM = 8,
  E4CONST_CHAR = 9,
  E4FIRST_LOG = 10,      // .TRUE. .T. .FALSE. .F. .NOT.
  E4LAST_LOG = 14,
  E4NOT_ROW = 14,
  E4FIRST_OPERATOR = 15, // .OR. .. $
  E4LAST_OPERATOR = 51,
  E4FIRST_FUNCTION = 52,
  E4CONCAT_ROW = 17,
  E4CONCAT_TRIM_ROW = 18,
  E4CONCAT_BLANK_ROW = 22,
};

// Codes of the operators and functions the parser treats specially.
enum {
  E4CODE_OR = 20,
  E4CODE_AND = 22,
  E4CODE_ADD = 25,
  E4CODE_SUB = 30,
  E4CODE_EQUAL = 40,
  E4CODE_NOT_EQUAL = 50,
  E4CODE_GREATER_EQ = 60,
  E4CODE_LESS_EQ = 70,
  E4CODE_GREATER = 80,
  E4CODE_LESS = 90,
  E4CODE_CONTAIN = 110,
  E4CODE_DEL = 130,
  E4CODE_STR = 140,
  E4CODE_SUBSTR = 150,
  E4CODE_UPPER = 170,
  E4CODE_DTOC = 200,
  E4CODE_TRIM = 220,
  E4CODE_LTRIM = 230,
  E4CODE_LEFT = 240,
  E4CODE_IIF = 250,
  E4CODE_STOD = 260,
  E4CODE_CTOD = 270,
  E4CODE_RECCOUNT = 360,
  E4CODE_RECNO = 370,
  E4CODE_VAL = 380,
};

enum { E4MAX_PENDING = 19 };  // values pending on the evaluation stack

extern const E4FUNCTIONS v4functions[];

// Evaluation state: the work buffer of the running evaluation, the value
// stack (next free slot) and the expression being evaluated.
extern char *e4work;
extern char **e4sp;
extern const EXPR4 *e4expr;

inline double e4get_double(const char *p) {
  double d;
  std::memcpy(&d, p, sizeof d);
  return d;
}

inline void e4put_double(char *p, double d) { std::memcpy(p, &d, sizeof d); }

inline int e4get_int(const char *p) {
  int i;
  std::memcpy(&i, p, sizeof i);
  return i;
}

inline void e4put_int(char *p, int i) { std::memcpy(p, &i, sizeof i); }

// Pops an entry's arguments and returns the first of them.
inline char **e4args(const E4INFO *info) { return e4sp -= info->num_parms; }

inline char *e4target(const E4INFO *info) { return e4work + info->result_pos; }

inline void e4push(char *value) { *e4sp++ = value; }

// Writes a number at the entry's result position and pushes it.
inline void e4push_int(const E4INFO *info, int value) {
  char *result = e4target(info);
  e4put_int(result, value);
  e4push(result);
}

inline void e4push_double(const E4INFO *info, double value) {
  char *result = e4target(info);
  e4put_double(result, value);
  e4push(result);
}

// Julian day number of a date text; 0 for a blank or invalid date.
double e4julian(const char *date);

// Loads (expr4load.cc).
E4ROUTINE e4field_ref, e4field_copy, e4field_log, e4field_date_d,
    e4field_num_d, e4field_memo, e4const_num, e4const_char;

// Operators (expr4oper.cc).
E4ROUTINE e4true_const, e4false_const, e4not, e4or, e4and;
E4ROUTINE e4concat, e4concat_trim, e4concat_blank;
E4ROUTINE e4add, e4add_date, e4date_add, e4sub, e4date_diff, e4date_sub;
E4ROUTINE e4equal_c, e4equal_8, e4equal_l;
E4ROUTINE e4not_equal_c, e4not_equal_8, e4not_equal_l;
E4ROUTINE e4greater_eq_c, e4greater_eq_8, e4less_eq_c, e4less_eq_8;
E4ROUTINE e4greater_c, e4greater_8, e4less_c, e4less_8;
E4ROUTINE e4multiply, e4divide, e4contain;

// Functions (expr4func.cc).
E4ROUTINE e4del, e4str, e4substr, e4time, e4upper, e4dtos, e4dtos_d,
    e4dtoc, e4dtoc_d, e4trim, e4ltrim, e4iif_c, e4iif_8, e4iif_l, e4stod,
    e4ctod, e4date_today, e4day, e4day_d, e4month, e4month_d, e4year,
    e4year_d, e4deleted, e4reccount, e4recno, e4val, e4pageno;
