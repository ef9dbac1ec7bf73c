// Internals shared by the expression modules: the row ranges of the
// function table, the evaluation machine's process-wide state and the
// routines that the table names.
#pragma once

#include <cstring>

#include "expr4.h"

// Rows of the function table whose position the parser relies on.
enum {
  e4row_field_ref = 0,     // character field referenced in the record
  e4row_field_copy = 1,    // character field copied into the work buffer
  e4row_field_log = 2,
  e4row_field_date_d = 3,  // date field read as a Julian day number
  e4row_field_date = 4,
  e4row_field_num_d = 5,   // numeric field read as a double
  e4row_field_num = 6,
  e4row_field_memo = 7,
  e4row_const_num = 8,
  e4row_const_char = 9,
  e4row_first_log = 10,      // .TRUE. .T. .FALSE. .F. .NOT.
  e4row_last_log = 14,
  e4row_not = 14,
  e4row_first_operator = 15, // .OR. .. $
  e4row_last_operator = 51,
  e4row_first_function = 52,
  e4row_concat = 17,
  e4row_concat_trim = 18,
  e4row_concat_blank = 22,
};

// Codes of the operators and functions the parser treats specially.
enum {
  e4code_or = 20,
  e4code_and = 22,
  e4code_add = 25,
  e4code_sub = 30,
  e4code_equal = 40,
  e4code_not_equal = 50,
  e4code_greater_eq = 60,
  e4code_less_eq = 70,
  e4code_greater = 80,
  e4code_less = 90,
  e4code_contain = 110,
  e4code_del = 130,
  e4code_str = 140,
  e4code_substr = 150,
  e4code_upper = 170,
  e4code_dtoc = 200,
  e4code_trim = 220,
  e4code_ltrim = 230,
  e4code_left = 240,
  e4code_iif = 250,
  e4code_stod = 260,
  e4code_ctod = 270,
  e4code_reccount = 360,
  e4code_recno = 370,
  e4code_val = 380,
};

enum { e4max_pending = 19 };  // values pending on the evaluation stack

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
