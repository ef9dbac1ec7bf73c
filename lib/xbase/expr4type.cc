// Type resolution of a parsed program. Walks the postfix program with a
// stack of pending values, picks for every entry the first variant of its
// operator or function whose parameter types fit (turning a date or numeric
// field load into its converting load where a "d" or "n" is wanted), and
// lays out each result in the work buffer: a result starts where its first
// argument starts, a new value right after the value below it.

#include <algorithm>
#include <cstring>

#include "e4error.h"
#include "expr4parse.h"

namespace {

// Work buffer bytes one expression may need; a parse-time length beyond it
// (STR(x, 1000000000)) is refused rather than allocated.
constexpr long long e4work_limit = 16LL << 20;

struct E4VALUE {
  char type;
  int len;
  long long pos;
  int entry;  // program entry that produced the value
};

// Bytes a value occupies: characters exactly (so a concatenation's second
// value follows its first), anything else at least 8.
long long space(char type, int len) { return type == 'C' ? len : std::max(len, 8); }

bool fits(const E4FUNCTIONS &f, const E4VALUE *args, int n) {
  for (int k = 0; k < n; k++) {
    char want = f.num_parms < 0 ? f.type[0] : f.type[k];
    char have = args[k].type;
    if (have != want && !(have == 'D' && want == 'd') && !(have == 'N' && want == 'n'))
      return false;
  }
  return true;
}

// The first row of the entry's code, from its own row on, that fits.
int choose_variant(const E4INFO &e, const E4VALUE *args) {
  int code = e.row->code;
  for (int r = static_cast<int>(e.row - v4functions); v4functions[r].code == code; r++)
    if (fits(v4functions[r], args, e.num_parms)) return r;
  return -1;
}

void switch_load(E4INFO &load, int row, int len) {
  load.row = &v4functions[row];
  load.function = v4functions[row].function_ptr;
  load.len = len;
}

// Date and numeric field loads given where "d" or "n" is wanted.
void convert_args(E4PARSE *p, const E4FUNCTIONS &f, E4VALUE *args, int n) {
  for (int k = 0; k < n; k++) {
    char want = f.num_parms < 0 ? f.type[0] : f.type[k];
    E4INFO &load = p->program[args[k].entry];
    if (args[k].type == 'D' && want == 'd') switch_load(load, e4row_field_date_d, 8);
    if (args[k].type == 'N' && want == 'n') switch_load(load, e4row_field_num_d, 8);
  }
}

// Functions that change their character argument in place get a copy of a
// character field rather than the record's own bytes.
bool works_in_place(int row) {
  int code = v4functions[row].code;
  return row == e4row_concat || row == e4row_concat_trim || row == e4row_concat_blank ||
         code == e4code_substr ||
         code == e4code_left || code == e4code_upper || code == e4code_trim ||
         code == e4code_ltrim;
}

bool is_comparison(int code) {
  return code == e4code_equal || code == e4code_not_equal || code == e4code_greater_eq ||
         code == e4code_less_eq || code == e4code_greater || code == e4code_less;
}

// Result length of a character-valued operator or function; also stores the
// lengths its routine needs in i1/i2.
int char_result_len(E4PARSE *p, E4INFO &e, const E4VALUE *args) {
  switch (e.row->code) {
    case e4code_add:
    case e4code_sub:
      e.i1 = args[0].len;
      return args[0].len + args[1].len;
    case e4code_substr:
    case e4code_left: {
      int start = std::clamp(e.i1, 0, args[0].len);
      e.i1 = start;
      e.i2 = std::clamp(e.i2, 0, args[0].len - start);
      return e.i2;
    }
    case e4code_str: return e.i1;
    case e4code_dtoc: return static_cast<int>(std::strlen(p->constants + e.const_pos));
    case e4code_upper:
    case e4code_trim:
    case e4code_ltrim: return args[0].len;
    case e4code_iif:
      if (args[1].len != args[2].len) return e4parse_error(p, e4length_err);
      return args[1].len;
    case e4code_del: return 1;
    default: return 8;  // TIME, DTOS
  }
}

int result_len(E4PARSE *p, E4INFO &e, const E4VALUE *args) {
  int row = static_cast<int>(e.row - v4functions);
  if (row <= e4row_const_char) return e.len;
  int code = e.row->code;
  if (is_comparison(code) && args[0].type == 'C') {
    e.i1 = std::min(args[0].len, args[1].len);
    e.i2 = (args[0].len > args[1].len) - (args[0].len < args[1].len);
  }
  if (code == e4code_contain || code == e4code_stod || code == e4code_ctod ||
      code == e4code_val) {
    e.i1 = args[0].len;
    e.i2 = e.num_parms > 1 ? args[1].len : 0;
  }
  switch (e.row->return_type) {
    case 'C': return char_result_len(p, e, args);
    case 'L': return sizeof(int);
    default: return 8;
  }
}

}  // namespace

int e4resolve(E4PARSE *p) {
  E4VALUE stack[e4max_pending];
  int depth = 0;
  long long work_end = 0;
  bool seen_variable = false;  // a memo field, TRIM or LTRIM so far
  for (int i = 0; i < static_cast<int>(p->program.size()); i++) {
    E4INFO &e = p->program[i];
    if (depth < e.num_parms) return e4parse_error(p, e4result);
    E4VALUE *args = stack + depth - e.num_parms;
    int row = choose_variant(e, args);
    if (row < 0) return e4parse_error(p, e4type_sub);
    if (row == e4row_concat && seen_variable) row = e4row_concat_trim;
    convert_args(p, v4functions[row], args, e.num_parms);
    if (works_in_place(row))
      for (int k = 0; k < e.num_parms; k++)
        if (p->program[args[k].entry].row == &v4functions[e4row_field_ref])
          switch_load(p->program[args[k].entry], e4row_field_copy, args[k].len);
    e.row = &v4functions[row];
    e.function = v4functions[row].function_ptr;

    int len = result_len(p, e, args);
    if (len < 0) return len;
    long long pos = e.num_parms > 0 ? args[0].pos
                    : depth > 0     ? stack[depth - 1].pos + space(stack[depth - 1].type,
                                                                   stack[depth - 1].len)
                                    : 0;
    char type = e.row->return_type;
    work_end = std::max(work_end, pos + space(type, len));
    if (work_end > e4work_limit) return e4parse_error(p, e4memory);
    e.len = len;
    e.result_pos = static_cast<int>(pos);

    depth -= e.num_parms;
    if (depth == e4max_pending) return e4parse_error(p, e4overflow);
    stack[depth++] = {type, len, pos, i};
    int code = e.row->code;
    if (row == e4row_field_memo || code == e4code_trim || code == e4code_ltrim) seen_variable = true;
    if (code == e4code_trim || code == e4code_ltrim) p->has_trim = 1;
  }
  if (depth != 1) return e4parse_error(p, e4result);
  p->type = stack[0].type;
  p->len = stack[0].len;
  p->key_len = p->type == 'C' ? p->len : p->type == 'L' ? 1 : 8;
  p->work_len = static_cast<unsigned>(work_end + p->key_len + 1);
  return 0;
}
