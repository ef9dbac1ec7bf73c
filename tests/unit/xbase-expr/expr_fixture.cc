/*
 * Builds the expression tests' tables in a temporary directory. fix.dbf gets the fields of kFields
 * and the three rows of kRows, and other.dbf gets one row whose CODE is "X1", so expressions can
 * name it as an alias. Both tables are left on record 1. The CODE4 lives as long as the fixture,
 * and the destructor undoes its initialisation. expr_value and expr_key turn one evaluation into a
 * std::string, so the tests can compare results byte for byte.
 */
#include "expr_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// ODD has type 'X' and no length; the parse tests expect naming it to fail with a type error,
// -460.
const FIELD4INFO kFields[] = {
    {"NAME", 'C', 10, 0}, {"TITLE", 'C', 30, 0}, {"NUM", 'N', 6, 2}, {"CNT", 'N', 4, 0},
    {"BORN", 'D', 8, 0},  {"FLAG", 'L', 1, 0},   {"ODD", 'X', 0, 0},
    {"NOTE", 'M', 10, 0}, {nullptr, 0, 0, 0}};

const FIELD4INFO kOtherFields[] = {{"CODE", 'C', 4, 0}, {nullptr, 0, 0, 0}};

struct Row {
  const char *name, *title, *num, *cnt, *born, *flag, *note;
  bool deleted;
};

// Row 2 is deleted and has a blank date; row 3's FLAG of "y" evaluates as true.
const Row kRows[] = {
    {"KIM", "hello word world", "12.50", "3", "20000101", "T", "a memo", false},
    {"lee", "abc", "-3.25", "-7", "", "F", "", true},
    {"  park", "word", "0", "0", "19991231", "y", "  x ", false},
};

void append(DATA4 *data, const Row &row) {
  d4append_start(data, 0);
  d4blank(data);
  f4assign(d4field(data, "NAME"), row.name);
  f4assign(d4field(data, "TITLE"), row.title);
  f4assign_double(d4field(data, "NUM"), std::atof(row.num));
  f4assign_long(d4field(data, "CNT"), std::atol(row.cnt));
  f4assign(d4field(data, "BORN"), row.born);
  f4assign(d4field(data, "FLAG"), row.flag);
  f4memo_assign(d4field(data, "NOTE"), row.note);
  // The deletion mark is set on the record before it is appended.
  if (row.deleted) d4delete(data);
  d4append(data);
}

}  // namespace

ExprFixture::ExprFixture() {
  d4init(&c4_);
  c4_.error_off = 1;
  std::string name = dir_.path() + "/fix.dbf";
  data_ = d4create(&c4_, name.c_str(), kFields, nullptr);
  for (const Row &row : kRows) append(data_, row);
  std::string other = dir_.path() + "/other.dbf";
  DATA4 *second = d4create(&c4_, other.c_str(), kOtherFields, nullptr);
  d4append_start(second, 0);
  d4blank(second);
  f4assign(d4field(second, "CODE"), "X1");
  d4append(second);
  d4go(second, 1);
  // Tests start on record 1 unless they move.
  d4go(data_, 1);
}

ExprFixture::~ExprFixture() { d4init_undo(&c4_); }

std::string expr_value(EXPR4 *expr) {
  char *value;
  int len = expr4vary(expr, &value);
  // A failed evaluation shows as the text "<error>", so it fails the comparison instead of reading
  // the value buffer.
  if (len < 0) return "<error>";
  char text[64];
  switch (expr4type(expr)) {
    case 'L': {
      int flag;
      // memcpy reads the int and double results without depending on the alignment of the value
      // buffer.
      std::memcpy(&flag, value, sizeof flag);
      return flag ? "T" : "F";
    }
    case 'n':
    case 'd': {
      double d;
      std::memcpy(&d, value, sizeof d);
      // %.15g prints 12.50 as 12.5 and whole values such as 2451545 with no decimals.
      std::snprintf(text, sizeof text, "%.15g", d);
      return text;
    }
    // Character and field results keep their full length, embedded zero bytes included.
    default: return std::string(value, len);
  }
}

std::string expr_key(EXPR4 *expr) {
  char *key;
  int len = expr4key(expr, &key);
  return len < 0 ? "<error>" : std::string(key, len);
}
