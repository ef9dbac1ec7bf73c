// Evaluation of a parsed expression on its table's current record, the
// accessors of EXPR4, and the conversion of a result into index key bytes.

#include <cstdint>
#include <cstring>

#include "c4conv.h"
#include "d4data.h"
#include "e4error.h"
#include "expr4run.h"
#include "mem4.h"

// These are set by expr4vary at the start of each evaluation and read by the routines it calls.
char *e4work;
char **e4sp;
const EXPR4 *e4expr;

namespace {

// This is the stack of pending values. It holds pointers into the work buffer or the record
// buffer, and after a complete program only the result is left at its bottom.
char *e4stack[e4max_pending];

}  // namespace

void expr4free(EXPR4 *expr) { u4free(expr); }
const char *expr4source(const EXPR4 *expr) { return expr->source; }
char expr4type(const EXPR4 *expr) { return expr->type; }
int expr4len(const EXPR4 *expr) { return expr->len; }
int expr4key_len(const EXPR4 *expr) { return expr->key_len; }

int expr4vary(EXPR4 *expr, char **result) {
  if (expr->code_base->error_code < 0) return -1;
  e4work = expr->code_base->expr_work_buf;
  e4sp = e4stack;
  e4expr = expr;
  // Entries run in postfix order: each routine takes its arguments from the stack and pushes its
  // own value.
  for (E4INFO *info = expr->info, *end = info + expr->info_n; info != end; ++info)
    info->function(info);
  *result = e4stack[0];
  return expr->code_base->error_code < 0 ? -1 : expr->len;  // a memo read failed
}

int expr4true(EXPR4 *expr) {
  // A non-logical expression records e4result, and that negative code is returned.
  if (expr->type != 'L')
    return e4describe(expr->code_base, e4result, "expr4true()", "Expecting logical result.",
                      nullptr);
  char *value;
  if (expr4vary(expr, &value) < 0) return -1;
  return e4get_int(value) != 0;
}

double expr4double(EXPR4 *expr) {
  char *value;
  int len = expr4vary(expr, &value);
  if (len < 0) return 0;
  switch (expr->type) {
    case 'C':
    case 'N': return c4atod(value, len);
    // A blank or invalid date converts to 0.
    case 'D': return e4julian(value);
    case 'L': return e4get_int(value);
    default: return e4get_double(value);
  }
}

void expr4key_double(double value, unsigned char *key) {
  if (value == 0) value = 0;  // -0 sorts with 0
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  // Example: 1.0 (0x3FF0...) becomes 0xBFF0..., while -1.0 (0xBFF0...) becomes 0x400F..., so the
  // key of -1 sorts below the key of 1.
  bits = value >= 0 ? bits | 0x8000000000000000ULL : ~bits;
  // The most significant byte is written first.
  for (int i = 7; i >= 0; i--, bits >>= 8) key[i] = static_cast<unsigned char>(bits);
}

int expr4key(EXPR4 *expr, char **result) {
  char *value;
  int len = expr4vary(expr, &value);
  if (len < 0) return -1;
  // The key sits at the end of the work buffer, with one byte left for the terminating zero.
  char *key = expr->code_base->expr_work_buf + expr->work_len - expr->key_len - 1;
  unsigned char *ukey = reinterpret_cast<unsigned char *>(key);
  switch (expr->type) {
    case 'C':
      std::memcpy(key, value, len);
      if (expr->has_trim)
        for (int i = len; i > 0 && key[i - 1] == 0; i--) key[i - 1] = ' ';
      break;
    case 'D': expr4key_double(e4julian(value), ukey); break;
    case 'N': expr4key_double(c4atod(value, len), ukey); break;
    case 'L': key[0] = e4get_int(value) ? 'T' : 'F'; break;
    default: expr4key_double(e4get_double(value), ukey); break;
  }
  key[expr->key_len] = 0;
  *result = key;
  return expr->key_len;
}
