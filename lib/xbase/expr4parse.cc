// The parser of the expression language: lexical rules and grammar. A
// source text becomes a postfix program by operator precedence over a
// bounded operator stack; the constants go into a bounded constants area.
// Type resolution (expr4type.cc) then completes the program, and the result
// is packed into one EXPR4 allocation.

#include "expr4parse.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "c4conv.h"
#include "d4data.h"
#include "e4error.h"
#include "mem4.h"

namespace {

// Operator stack markers; operator rows are >= 0.
enum { e4mark_start = -1, e4mark_bracket = -2, e4mark_continue = -3 };

// Where a sub-expression stands; decides the error for a missing operator.
enum class Level { top, bracket, argument };

enum { e4field_name_max = 10, e4alias_max = 10, e4not_a_number = 1 };

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_name_char(char c) { return is_letter(c) || is_digit(c) || c == '_'; }
bool is_blank(char c) { return c != 0 && static_cast<unsigned char>(c) <= 32; }

char cur(const E4PARSE *p) { return p->source[p->pos]; }
const char *here(const E4PARSE *p) { return p->source + p->pos; }

// Before an operand only the space character is skipped.
void skip_spaces(E4PARSE *p) {
  while (cur(p) == ' ') p->pos++;
}

// Before an operator and after a name every control character and blank.
void skip_blanks(E4PARSE *p) {
  while (is_blank(cur(p))) p->pos++;
}

bool starts_logical_operator(const char *s) {
  return strnicmp(s, ".AND.", 5) == 0 || strnicmp(s, ".OR.", 4) == 0 ||
         strnicmp(s, ".NOT.", 5) == 0;
}

// The first row of [first, last] whose name begins the text s.
int lookup_prefix(const char *s, int first, int last) {
  for (int r = first; r <= last; r++) {
    const E4FUNCTIONS &f = v4functions[r];
    if (f.name && strnicmp(s, f.name, f.name_len) == 0) return r;
  }
  return -1;
}

// A function row whose name has exactly len characters, the first 8 of
// which match regardless of case.
int lookup_function(const char *name, int len) {
  for (int r = e4row_first_function; v4functions[r].code != -1; r++) {
    const E4FUNCTIONS &f = v4functions[r];
    if (f.name && f.name_len == len && strnicmp(name, f.name, len < 8 ? len : 8) == 0)
      return r;
  }
  return -1;
}

E4INFO &emit(E4PARSE *p, int row, int num_parms) {
  E4INFO e{};
  e.row = &v4functions[row];
  e.function = v4functions[row].function_ptr;
  e.num_parms = num_parms;
  p->program.push_back(e);
  return p->program.back();
}

// Copies bytes into the constants area; returns their offset or an error.
int add_constant(E4PARSE *p, const void *bytes, int len) {
  if (len > e4max_constants - p->constants_len) return e4parse_error(p, e4memory);
  int offset = p->constants_len;
  std::memcpy(p->constants + offset, bytes, len);
  p->constants_len += len;
  return offset;
}

int push_op(E4PARSE *p, int entry) {
  if (p->op_n == e4max_operators) return e4parse_error(p, e4memory);
  p->op[p->op_n++] = entry;
  return 0;
}

// Emits the operator on top of the stack; each continuation marker right
// below it adds one argument.
void emit_top_operator(E4PARSE *p) {
  int row = p->op[--p->op_n];
  int n = v4functions[row].num_parms < 0 ? 2 : v4functions[row].num_parms;
  while (p->op_n > 0 && p->op[p->op_n - 1] == e4mark_continue) {
    n++;
    p->op_n--;
  }
  emit(p, row, n);
}

void emit_to_marker(E4PARSE *p) {
  while (p->op_n > 0 && p->op[p->op_n - 1] >= 0) emit_top_operator(p);
}

// Emits every stacked operator that binds at least as tightly, then pushes
// the new one. A repeated .AND./.OR. turns into a continuation marker so
// the chain becomes one entry.
int push_operator(E4PARSE *p, int row) {
  const E4FUNCTIONS &f = v4functions[row];
  while (p->op_n > 0) {
    int top = p->op[p->op_n - 1];
    if (top < 0 || v4functions[top].priority < f.priority) break;
    if (v4functions[top].code == f.code && f.num_parms < 0) {
      p->op[p->op_n - 1] = e4mark_continue;
      break;
    }
    emit_top_operator(p);
  }
  return push_op(p, row);
}

int parse_expr(E4PARSE *p, Level level);

int parse_bracket(E4PARSE *p) {
  p->pos++;
  int rc = push_op(p, e4mark_bracket);
  if (rc < 0) return rc;
  rc = parse_expr(p, Level::bracket);
  if (rc < 0) return rc;
  if (cur(p) != ')') return e4parse_error(p, e4right_missing);
  p->pos++;
  p->op_n--;
  return 0;
}

int parse_string(E4PARSE *p) {
  char close = cur(p) == '[' ? ']' : cur(p);
  const char *start = here(p) + 1;
  const char *end = std::strchr(start, close);
  if (!end) return e4parse_error(p, e4unterminated);
  int len = static_cast<int>(end - start);
  int offset = add_constant(p, start, len);
  if (offset < 0) return offset;
  E4INFO &e = emit(p, e4row_const_char, 0);
  e.len = len;
  e.const_pos = offset;
  p->pos = static_cast<int>(end + 1 - p->source);
  return 0;
}

// A number runs over digits and dots; a dot that begins .AND., .OR. or
// .NOT. ends it. Followed directly by a letter it is a name instead
// (e4not_a_number).
int parse_number(E4PARSE *p) {
  int end = p->pos + 1;
  for (;; end++) {
    char c = p->source[end];
    if (is_digit(c) || (c == '.' && !starts_logical_operator(p->source + end))) continue;
    break;
  }
  if (is_letter(p->source[end])) return e4not_a_number;
  double value = std::atof(std::string(here(p), end - p->pos).c_str());
  int offset = add_constant(p, &value, sizeof value);
  if (offset < 0) return offset;
  E4INFO &e = emit(p, e4row_const_num, 0);
  e.len = sizeof value;
  e.const_pos = offset;
  p->pos = end;
  return 0;
}

int emit_field(E4PARSE *p, DATA4 *data, const char *name, int len) {
  if (len > e4field_name_max) return e4parse_error(p, e4unrec_value);
  char buf[e4field_name_max + 1];
  std::memcpy(buf, name, len);
  buf[len] = 0;
  FIELD4 *field = d4field(data, buf);
  if (!field) return e4field_name;  // reported by d4field when it should be
  int row;
  int value_len;
  switch (f4type(field)) {
    case 'C': row = e4row_field_ref; value_len = f4len(field); break;
    case 'D': row = e4row_field_date; value_len = 8; break;
    case 'N':
    case 'F': row = e4row_field_num; value_len = f4len(field); break;
    case 'L': row = e4row_field_log; value_len = sizeof(int); break;
    case 'M': row = e4row_field_memo; value_len = static_cast<int>(p->code_base->memo_expr_len); break;
    default: return e4parse_error(p, e4type_sub, "Unknown field type");
  }
  E4INFO &e = emit(p, row, 0);
  e.field_ptr = field;
  e.len = value_len;
  return 0;
}

// Parse-time constant arguments of STR, SUBSTR and LEFT: how many
// arguments the call may have in all.
struct ConstantArgs {
  int code;
  int min_args;
  int max_args;
};
constexpr ConstantArgs e4constant_args[] = {
    {e4code_str, 1, 3}, {e4code_substr, 2, 3}, {e4code_left, 2, 2}};

int clamp_to_int(double v) {
  if (v > 1e9) return 1000000000;
  if (v < -1e9) return -1000000000;
  return static_cast<int>(v);
}

// Takes the constant arguments (all but the first) out of the program and
// stores them in the call's entry parameters.
int take_constant_args(E4PARSE *p, const E4FUNCTIONS &f, const ConstantArgs &c,
                       const std::vector<int> &starts, E4INFO *call) {
  int n = static_cast<int>(starts.size());
  if (n < c.min_args || n > c.max_args) return e4parse_error(p, e4num_parms, "Function", f.name);
  int values[3] = {0, 0, 0};
  for (int k = 1; k < n; k++) {
    int end = k + 1 < n ? starts[k + 1] : static_cast<int>(p->program.size());
    const E4INFO &arg = p->program[starts[k]];
    if (end - starts[k] != 1 || arg.row != &v4functions[e4row_const_num])
      return e4parse_error(p, e4not_constant);
    values[k] = clamp_to_int(e4get_double(p->constants + arg.const_pos));
  }
  if (n > 1) p->program.resize(starts[1]);
  if (c.code == e4code_str) {
    int len = n > 1 ? values[1] : 10;
    int dec = n > 2 ? values[2] : 0;
    if (len < 0) len = 10;
    if (len <= dec + 1) dec = len - 2;
    if (dec < 0) dec = 0;
    call->i1 = len;
    call->i2 = dec;
  } else if (c.code == e4code_substr) {
    call->i1 = values[1] - 1;
    call->i2 = n > 2 ? values[2] : 1000000000;
  } else {
    call->i1 = 0;
    call->i2 = values[1];
  }
  return 0;
}

// DTOC and CTOD carry the engine's date picture as a hidden constant.
int add_date_picture(E4PARSE *p) {
  char picture[sizeof(CODE4::date_format) + 1] = {};
  std::memcpy(picture, p->code_base->date_format, sizeof(CODE4::date_format));
  return add_constant(p, picture, static_cast<int>(std::strlen(picture)) + 1);
}

int parse_call(E4PARSE *p, const char *name, int name_len) {
  int row = lookup_function(name, name_len);
  if (row < 0) return e4parse_error(p, e4unrec_function);
  p->pos++;
  int rc = push_op(p, e4mark_bracket);
  if (rc < 0) return rc;
  std::vector<int> starts;  // first program entry of each argument
  skip_spaces(p);
  if (cur(p) == ')') {
    p->pos++;
  } else {
    for (;;) {
      starts.push_back(static_cast<int>(p->program.size()));
      rc = parse_expr(p, Level::argument);
      if (rc < 0) return rc;
      if (cur(p) == 0) return e4parse_error(p, e4right_missing);
      p->pos++;
      if (p->source[p->pos - 1] == ')') break;
    }
  }
  p->op_n--;

  const E4FUNCTIONS &f = v4functions[row];
  E4INFO call{};
  int n_args = static_cast<int>(starts.size());
  for (const ConstantArgs &c : e4constant_args) {
    if (c.code != f.code) continue;
    rc = take_constant_args(p, f, c, starts, &call);
    if (rc < 0) return rc;
    n_args = 1;
  }
  if (f.num_parms >= 0 && n_args != f.num_parms)
    return e4parse_error(p, e4num_parms, "Function", f.name);

  if (f.code == e4code_dtoc || f.code == e4code_ctod) {
    call.const_pos = add_date_picture(p);
    if (call.const_pos < 0) return call.const_pos;
  }
  if (f.code == e4code_recno || f.code == e4code_reccount) call.data = p->data;
  E4INFO &e = emit(p, row, n_args);
  e.i1 = call.i1;
  e.i2 = call.i2;
  e.const_pos = call.const_pos;
  e.data = call.data;
  return 0;
}

// A name: a function call, a field, or an alias followed by "." or "->"
// and a field of that table.
int parse_name(E4PARSE *p) {
  int start = p->pos;
  while (is_name_char(cur(p))) p->pos++;
  int len = p->pos - start;
  if (len == 0) return e4parse_error(p, e4unrec_value);
  skip_blanks(p);
  if (cur(p) == '(') return parse_call(p, p->source + start, len);

  DATA4 *data = p->data;
  bool arrow = cur(p) == '-' && p->source[p->pos + 1] == '>';
  bool dot = cur(p) == '.' && !starts_logical_operator(here(p));
  if (arrow || dot) {
    char alias[e4alias_max + 1] = {};
    std::memcpy(alias, p->source + start, len < e4alias_max ? len : e4alias_max);
    data = d4data(p->code_base, alias);
    if (!data) return e4parse_error(p, e4data_name);
    p->pos += arrow ? 2 : 1;
    skip_blanks(p);
    start = p->pos;
    while (is_name_char(cur(p))) p->pos++;
    len = p->pos - start;
    if (len == 0) return e4parse_error(p, e4unrec_value);
  }
  return emit_field(p, data, p->source + start, len);
}

int parse_primary(E4PARSE *p) {
  char c = cur(p);
  if (c == '(') return parse_bracket(p);
  if (c == '.') {
    int row = lookup_prefix(here(p), e4row_first_log, e4row_not - 1);
    if (row >= 0) {
      p->pos += v4functions[row].name_len;
      emit(p, row, 0).len = sizeof(int);
      return 0;
    }
  }
  if (c == '\'' || c == '"' || c == '[') return parse_string(p);
  if (is_digit(c) || c == '+' || c == '-' || c == '.') {
    int rc = parse_number(p);
    if (rc != e4not_a_number) return rc;
  }
  return parse_name(p);
}

// An operand, after any number of .NOT.s; each .NOT. is pushed as an
// operator once its operand is parsed, so it negates a whole comparison.
int parse_operand(E4PARSE *p) {
  skip_spaces(p);
  int nots = 0;
  while (strnicmp(here(p), ".NOT.", 5) == 0) {
    nots++;
    p->pos += 5;
    skip_spaces(p);
  }
  int rc = parse_primary(p);
  for (; rc >= 0 && nots > 0; nots--) rc = push_operator(p, e4row_not);
  return rc;
}

// operand {operator operand}, up to the end of the text, ")" or ",".
int parse_expr(E4PARSE *p, Level level) {
  for (;;) {
    int rc = parse_operand(p);
    if (rc < 0) return rc;
    skip_blanks(p);
    char c = cur(p);
    if (c == 0 || c == ')' || c == ',') break;
    int row = lookup_prefix(here(p), e4row_first_operator, e4row_last_operator);
    if (row < 0)
      return e4parse_error(p, level == Level::argument ? e4comma_expected : e4unrec_operator);
    p->pos += v4functions[row].name_len;
    rc = push_operator(p, row);
    if (rc < 0) return rc;
  }
  emit_to_marker(p);
  return 0;
}

// Packs program, constants and source into one allocation.
EXPR4 *build(E4PARSE *p) {
  size_t n = p->program.size();
  size_t source_len = std::strlen(p->source);
  size_t size = sizeof(EXPR4) + n * sizeof(E4INFO) + p->constants_len + source_len + 1;
  char *block = static_cast<char *>(u4alloc_er(p->code_base, size));
  if (!block) return nullptr;
  EXPR4 *expr = reinterpret_cast<EXPR4 *>(block);
  expr->info = reinterpret_cast<E4INFO *>(block + sizeof(EXPR4));
  std::copy(p->program.begin(), p->program.end(), expr->info);
  char *constants = block + sizeof(EXPR4) + n * sizeof(E4INFO);
  std::memcpy(constants, p->constants, p->constants_len);
  char *source = constants + p->constants_len;
  std::memcpy(source, p->source, source_len + 1);
  expr->info_n = static_cast<int>(n);
  expr->len = p->len;
  expr->type = p->type;
  expr->constants = constants;
  expr->source = source;
  expr->data = p->data;
  expr->code_base = p->code_base;
  expr->has_trim = p->has_trim;
  expr->key_len = p->key_len;
  expr->work_len = p->work_len;
  return expr;
}

}  // namespace

int e4parse_error(E4PARSE *p, int code, const char *text2, const char *text3) {
  if (p->code_base->expr_error) e4describe(p->code_base, code, p->source, text2, text3);
  return code;
}

EXPR4 *expr4parse(DATA4 *data, const char *source) {
  if (!data || !source) return nullptr;
  CODE4 *c4 = data->code_base;
  if (c4->error_code < 0) return nullptr;
  E4PARSE p{};
  p.code_base = c4;
  p.data = data;
  p.source = source;
  p.op[p.op_n++] = e4mark_start;
  if (parse_expr(&p, Level::top) < 0) return nullptr;
  if (p.op_n != 1) {
    e4parse_error(&p, e4complete);
    return nullptr;
  }
  if (e4resolve(&p) < 0) return nullptr;
  if (c4->expr_work_len < p.work_len &&
      u4alloc_again(c4, &c4->expr_work_buf, &c4->expr_work_len, p.work_len) < 0)
    return nullptr;
  return build(&p);
}
