// State of one expression parse, shared by the grammar (expr4parse.cc) and
// the type resolution that follows it (expr4type.cc).
#pragma once

#include <vector>

#include "expr4run.h"

enum {
  e4max_operators = 32,   // operator stack entries
  e4max_constants = 512,  // bytes of the constants area
};

struct E4PARSE {
  CODE4 *code_base;
  DATA4 *data;
  const char *source;
  int pos;                       // scan position in source
  std::vector<E4INFO> program;   // postfix program
  int op[e4max_operators];       // operator rows and markers
  int op_n;
  char constants[e4max_constants];
  int constants_len;
  // Filled by type resolution.
  char type;
  int len;
  int has_trim;
  int key_len;
  unsigned work_len;
};

// Reports a parse error (when the expression-error setting is on) with the
// source text; returns the error number.
int e4parse_error(E4PARSE *p, int code, const char *text2 = nullptr,
                  const char *text3 = nullptr);

// Chooses the variant of every entry, its result length and work buffer
// position; sets type, len, has_trim, key_len and work_len. 0 or an error number.
int e4resolve(E4PARSE *p);
