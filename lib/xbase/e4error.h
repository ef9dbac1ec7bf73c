// The engine's error model: return codes, error numbers with their message
// table, and the report that is printed (into the page being written) when
// an error is recorded in a CODE4. While the CODE4 error code is negative
// every engine operation returns -1 (or null) at once.
#pragma once

struct CODE4;

// Quiet return codes.
enum {
  r4success = 0,
  r4found = 1,
  r4after = 2,
  r4eof = 3,
  r4bof = 4,
  r4entry = 5,
  r4unique = 20,
  r4unique_continue = 25,
  r4locked = 50,
  r4no_create = 60,
  r4no_open = 70,
  r4no_tag = 80,
};

// Error numbers (always negative).
enum {
  e4close = -10,
  e4create = -20,
  e4len = -30,
  e4len_set = -40,
  e4lock = -50,
  e4open = -60,
  e4read = -70,
  e4remove = -80,
  e4rename = -90,
  e4seek = -100,
  e4unlock = -110,
  e4write = -120,
  e4full = -125,  // a write found the disk full or the file at its size limit
  e4data = -200,
  e4field_name = -210,
  e4field_type = -220,
  e4record_len = -230,
  e4entry = -300,
  e4index = -310,
  e4tag_name = -330,
  e4unique = -340,
  e4comma_expected = -400,
  e4complete = -410,
  e4data_name = -420,
  e4length_err = -422,
  e4not_constant = -425,
  e4num_parms = -430,
  e4overflow = -440,
  e4right_missing = -450,
  e4type_sub = -460,
  e4unrec_function = -470,
  e4unrec_operator = -480,
  e4unrec_value = -490,
  e4unterminated = -500,
  e4opt = -610,
  e4opt_suspend = -620,
  e4opt_flush = -630,
  e4lookup_err = -710,
  e4relate = -720,
  e4info = -910,
  e4memory = -920,
  e4parm = -930,
  e4result = -950,
};

// Records code in c4 (when c4 is not null) and prints the report unless the
// CODE4 error off setting is on; text1..text3 are printed up to the first
// null. Returns code.
int e4(CODE4 *c4, int code, const char *text);
int e4describe(CODE4 *c4, int code, const char *text1, const char *text2,
               const char *text3);
[[noreturn]] void e4severe(int code, const char *text);
int e4set(CODE4 *c4, int code);  // returns the previous code
int e4code(const CODE4 *c4);
[[noreturn]] void e4exit(CODE4 *c4);
void e4exit_test(CODE4 *c4);      // e4exit when the code is negative
const char *e4text(int code);     // table text, or null
