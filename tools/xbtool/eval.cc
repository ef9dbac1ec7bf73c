// xbtool eval: evaluates an expression on one record or on every record of
// a table and prints, per evaluation, one tab-separated line: record
// number, result type, result length, value and the index key in hex.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "commands.h"
#include "d4all.h"
#include "expr4.h"

namespace xbtool {
namespace {

void PrintValue(const EXPR4 *expr, const char *value, int len) {
  switch (expr4type(expr)) {
    case 'L': {
      int flag;
      std::memcpy(&flag, value, sizeof flag);
      std::fputs(flag ? "T" : "F", stdout);
      break;
    }
    case 'n':
    case 'd': {
      double number;
      std::memcpy(&number, value, sizeof number);
      std::printf("%.15g", number);
      break;
    }
    default: std::fwrite(value, 1, len, stdout);
  }
}

// One output line for the current record; false after an engine error.
bool PrintEvaluation(DATA4 *data, EXPR4 *expr) {
  char *value;
  int len = expr4vary(expr, &value);
  if (len < 0) return false;
  std::printf("%ld\t%c\t%d\t", d4recno(data), expr4type(expr), len);
  PrintValue(expr, value, len);
  char *key;
  int key_len = expr4key(expr, &key);
  if (key_len < 0) return false;
  std::putchar('\t');
  for (int i = 0; i < key_len; i++) std::printf("%02x", static_cast<unsigned char>(key[i]));
  std::putchar('\n');
  return true;
}

int EvalAll(DATA4 *data, EXPR4 *expr) {
  if (d4reccount(data) == 0) return PrintEvaluation(data, expr) ? 0 : 1;
  for (int rc = d4top(data); rc == 0; rc = d4skip(data, 1))
    if (!PrintEvaluation(data, expr)) return 1;
  return e4code(data->code_base) < 0 ? 1 : 0;
}

}  // namespace

int EvalExpression(CODE4 *c4, const Args &args) {
  long rec = 0;
  if (args.size() > 2) {
    char *end;
    rec = std::strtol(args[2].c_str(), &end, 10);
    if (*end != 0 || rec < 1) return Complain("RECNO must be a record number: " + args[2]);
  }
  DATA4 *data = d4open(c4, args[0].c_str());
  if (!data) return 1;
  EXPR4 *expr = expr4parse(data, args[1].c_str());
  if (!expr) return 1;
  int status;
  if (rec > 0)
    status = d4go(data, rec) == 0 && PrintEvaluation(data, expr) ? 0 : 1;
  else
    status = EvalAll(data, expr);
  expr4free(expr);
  return status;
}

}  // namespace xbtool
