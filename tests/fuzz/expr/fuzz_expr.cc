// Parses each input as an expression over a small table (character,
// numeric, date, logical and memo fields) and evaluates it on two records
// in every way a caller can: value, logical, number and key.

#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "d4all.h"
#include "expr4.h"
#include "fuzz_workdir.h"

namespace {

CODE4 code;
DATA4 *table;
std::string dir;

const FIELD4INFO kFields[] = {
    {"NAME", 'C', 10, 0}, {"TITLE", 'C', 40, 0}, {"NUM", 'N', 8, 2}, {"CNT", 'N', 4, 0},
    {"BORN", 'D', 8, 0},  {"FLAG", 'L', 1, 0},   {"NOTE", 'M', 10, 0}, {nullptr, 0, 0, 0}};

const std::string &WorkDir() {
  static const fuzz::WorkDir work("fuzz-expr");
  return work.path();
}

// Runs at exit before the work directory goes.
void close_table() { d4init_undo(&code); }

void append(const char *name, const char *title, double num, long cnt, const char *born,
            const char *flag, const char *note) {
  d4append_start(table, 0);
  d4blank(table);
  f4assign(d4field(table, "NAME"), name);
  f4assign(d4field(table, "TITLE"), title);
  f4assign_double(d4field(table, "NUM"), num);
  f4assign_long(d4field(table, "CNT"), cnt);
  f4assign(d4field(table, "BORN"), born);
  f4assign(d4field(table, "FLAG"), flag);
  f4memo_assign(d4field(table, "NOTE"), note);
  d4append(table);
}

void evaluate(EXPR4 *expr) {
  char *result;
  expr4vary(expr, &result);
  expr4key(expr, &result);
  expr4double(expr);
  if (expr4type(expr) == 'L') expr4true(expr);
}

// Drops the shared work buffer so that the next parse allocates exactly
// what its expression needs, and a write past it is caught.
void drop_work_buffer() {
  u4free(code.expr_work_buf);
  code.expr_work_buf = nullptr;
  code.expr_work_len = 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  dir = WorkDir();
  d4init(&code);
  code.error_off = 1;
  table = d4create(&code, (dir + "/fix.dbf").c_str(), kFields, nullptr);
  if (!table) abort();
  append("KIM", "hello word world", 12.5, 3, "20000101", "T", "a memo  ");
  append("  lee", "", -3.25, -7, "", "F", "");
  d4delete(table);
  d4write(table, 2);
  atexit(close_table);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string source(reinterpret_cast<const char *>(data), size);
  for (long rec = 1; rec <= 2; rec++) {
    d4go(table, rec);
    drop_work_buffer();
    EXPR4 *expr = expr4parse(table, source.c_str());
    if (expr) {
      evaluate(expr);
      expr4free(expr);
    }
    e4set(&code, 0);
  }
  return 0;
}
