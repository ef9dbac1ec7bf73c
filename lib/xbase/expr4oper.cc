// Operator routines of the evaluation machine: logical constants and
// connectives, concatenation, arithmetic on numbers and dates, comparisons
// and the substring test. Each pops its arguments and pushes its result,
// written at the entry's result position (where its first argument lies).

#include <cstring>

#include "expr4run.h"

namespace {

// Both numeric arguments of a binary operator.
struct Pair {
  double a, b;
};

Pair pop_doubles(const E4INFO *info) {
  char **args = e4args(info);
  return {e4get_double(args[0]), e4get_double(args[1])};
}

// The second value follows the first in the work buffer; moves the first
// value's trailing pad bytes behind the second.
void concat_moving(const E4INFO *info, char pad) {
  char **args = e4args(info);
  char *first = args[0];
  int first_len = info->i1;
  int second_len = info->len - first_len;
  int kept = first_len;
  while (kept > 0 && first[kept - 1] == pad) kept--;
  if (kept < first_len) {
    std::memmove(first + kept, first + first_len, second_len);
    std::memset(first + kept + second_len, pad, first_len - kept);
  }
  e4push(first);
}

// Character comparison over the shorter length; a tie goes to the longer
// side as recorded in i2.
int compare_c(const E4INFO *info) {
  char **args = e4args(info);
  int cmp = std::memcmp(args[0], args[1], info->i1);
  return cmp != 0 ? cmp : info->i2;
}

int compare_8(const E4INFO *info) {
  Pair v = pop_doubles(info);
  return (v.a > v.b) - (v.a < v.b);
}

}  // namespace

void e4true_const(E4INFO *info) { e4push_int(info, 1); }
void e4false_const(E4INFO *info) { e4push_int(info, 0); }

void e4not(E4INFO *info) {
  char **args = e4args(info);
  e4push_int(info, !e4get_int(args[0]));
}

void e4or(E4INFO *info) {
  char **args = e4args(info);
  int value = 0;
  for (int k = 0; k < info->num_parms; k++) value |= e4get_int(args[k]);
  e4push_int(info, value != 0);
}

void e4and(E4INFO *info) {
  char **args = e4args(info);
  int value = 1;
  for (int k = 0; k < info->num_parms; k++) value &= e4get_int(args[k]) != 0;
  e4push_int(info, value);
}

void e4concat(E4INFO *info) { e4push(e4args(info)[0]); }
void e4concat_trim(E4INFO *info) { concat_moving(info, 0); }
void e4concat_blank(E4INFO *info) { concat_moving(info, ' '); }

void e4add(E4INFO *info) {
  Pair v = pop_doubles(info);
  e4push_double(info, v.a + v.b);
}

// A blank date (0) stays blank whatever is added to or taken from it.
void e4add_date(E4INFO *info) {
  Pair v = pop_doubles(info);
  e4push_double(info, v.b == 0 ? 0 : v.a + v.b);
}

void e4date_add(E4INFO *info) {
  Pair v = pop_doubles(info);
  e4push_double(info, v.a == 0 ? 0 : v.a + v.b);
}

void e4sub(E4INFO *info) {
  Pair v = pop_doubles(info);
  e4push_double(info, v.a - v.b);
}

void e4date_diff(E4INFO *info) {
  Pair v = pop_doubles(info);
  e4push_double(info, v.a == 0 || v.b == 0 ? 0 : v.a - v.b);
}

void e4date_sub(E4INFO *info) {
  Pair v = pop_doubles(info);
  e4push_double(info, v.a == 0 ? 0 : v.a - v.b);
}

void e4multiply(E4INFO *info) {
  Pair v = pop_doubles(info);
  e4push_double(info, v.a * v.b);
}

void e4divide(E4INFO *info) {
  Pair v = pop_doubles(info);
  e4push_double(info, v.b == 0 ? 0 : v.a / v.b);
}

void e4equal_c(E4INFO *info) {
  char **args = e4args(info);
  e4push_int(info, std::memcmp(args[0], args[1], info->i1) == 0);
}

void e4not_equal_c(E4INFO *info) {
  char **args = e4args(info);
  e4push_int(info, std::memcmp(args[0], args[1], info->i1) != 0);
}

void e4equal_8(E4INFO *info) { e4push_int(info, compare_8(info) == 0); }
void e4not_equal_8(E4INFO *info) { e4push_int(info, compare_8(info) != 0); }

void e4equal_l(E4INFO *info) {
  char **args = e4args(info);
  e4push_int(info, e4get_int(args[0]) == e4get_int(args[1]));
}

void e4not_equal_l(E4INFO *info) {
  char **args = e4args(info);
  e4push_int(info, e4get_int(args[0]) != e4get_int(args[1]));
}

void e4greater_c(E4INFO *info) { e4push_int(info, compare_c(info) > 0); }
void e4less_c(E4INFO *info) { e4push_int(info, compare_c(info) < 0); }
void e4greater_eq_c(E4INFO *info) { e4push_int(info, compare_c(info) >= 0); }
void e4less_eq_c(E4INFO *info) { e4push_int(info, compare_c(info) <= 0); }
void e4greater_8(E4INFO *info) { e4push_int(info, compare_8(info) > 0); }
void e4less_8(E4INFO *info) { e4push_int(info, compare_8(info) < 0); }
void e4greater_eq_8(E4INFO *info) { e4push_int(info, compare_8(info) >= 0); }
void e4less_eq_8(E4INFO *info) { e4push_int(info, compare_8(info) <= 0); }

// True when the left value occurs in the right one (i1 and i2 are their
// lengths).
void e4contain(E4INFO *info) {
  char **args = e4args(info);
  e4push_int(info, info->i1 == 0 || memmem(args[1], info->i2, args[0], info->i1) != nullptr);
}
