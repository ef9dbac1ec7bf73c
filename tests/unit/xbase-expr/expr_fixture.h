// A small table for the expression tests: three records with character,
// numeric, date, logical and memo fields, plus a second open table for
// aliases.
#pragma once

#include <string>

#include "cgi_runner.h"
#include "d4all.h"
#include "expr4.h"

class ExprFixture {
 public:
  ExprFixture();
  ~ExprFixture();
  ExprFixture(const ExprFixture &) = delete;
  ExprFixture &operator=(const ExprFixture &) = delete;

  CODE4 *code() { return &c4_; }
  DATA4 *data() { return data_; }
  void go(long rec) { d4go(data_, rec); }

 private:
  talvo::test::TempDir dir_;
  CODE4 c4_;
  DATA4 *data_ = nullptr;
};

// The value of an evaluation as text: character, numeric-field and
// date-field results as their bytes, numbers and dates as %.15g, logical
// results as T or F.
std::string expr_value(EXPR4 *expr);

// The key bytes of an evaluation.
std::string expr_key(EXPR4 *expr);
