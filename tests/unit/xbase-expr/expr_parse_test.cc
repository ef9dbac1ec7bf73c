// Parsing: every parse error with its number, the limits on nesting,
// length and work space, and parsing while errors are off or standing.
// What parsed expressions compute is in expr_eval_test.cc.

#include <gtest/gtest.h>

#include <string>

#include "expr_fixture.h"

namespace {

struct ErrorCase {
  std::string source;
  int error;
};

// Builds text repeated n times, for the nesting and length limits.
std::string repeat(const std::string &text, int n) {
  std::string out;
  for (int i = 0; i < n; i++) out += text;
  return out;
}

// Each source must fail to parse with this error number; several rows sit just past a limit that
// LimitsAreExact shows parsing: 19 .AND. terms against 18, 32 nested parentheses against 31, and a
// 513-character literal against 512.
const ErrorCase kErrors[] = {
    {"UPPER(NAME NAME)", -400},
    {"SUBSTR(NAME, 1 ~ 2)", -400},
    {"NOPE->NAME", -420},
    {"nope.NAME", -420},
    {"IIF(.T., 'a', 'bb')", -422},
    {"SUBSTR(NAME, CNT)", -425},
    {"SUBSTR(NAME, 2, 1+1)", -425},
    {"STR(1, NUM)", -425},
    {"LEFT(NAME, '2')", -425},
    {"UPPER(NAME, NAME)", -430},
    {"SUBSTR(NAME)", -430},
    {"LEFT(NAME, 1, 2)", -430},
    {"STR()", -430},
    {"STR(1, 2, 3, 4)", -430},
    {"DEL(1)", -430},
    {repeat(".T. .AND. ", 19) + ".T.", -440},
    {"IIF(.T., 1, " + repeat("IIF(.T., 1, ", 9) + "2" + repeat(")", 10), -440},
    {"(1+2", -450},
    {"UPPER(NAME", -450},
    {"STR(1, 2", -450},
    {"BORN = '20000101'", -460},
    {"NAME + 1", -460},
    {"UPPER(1)", -460},
    {"IIF(1, 2, 3)", -460},
    {".NOT. NAME", -460},
    {"ODD", -460},
    {"FOO(1)", -470},
    {"SUBSTRING(NAME, 1)", -470},
    {"NAME NAME", -480},
    {"1 ~ 2", -480},
    {"(1 2)", -480},
    {"", -490},
    {"1+", -490},
    {"@", -490},
    {"NAME = ", -490},
    {"ABCDEFGHIJK", -490},
    {"fix->", -490},
    {"'abc", -500},
    {"[abc'", -500},
    {"\"abc'", -500},
    {repeat("(", 32) + "1" + repeat(")", 32), -920},
    {"'" + std::string(513, 'a') + "'", -920},
    {repeat("'" + std::string(100, 'a') + "'+", 6) + "'a'", -920},
    {"STR(1, 100000000)", -920},
    {"NOFIELD", -210},
};

TEST(ExprParse, ErrorsByNumber) {
  ExprFixture fix;
  for (const ErrorCase &c : kErrors) {
    SCOPED_TRACE(c.source);
    // The parse gives no expression, and the error number is read from the engine.
    EXPECT_EQ(expr4parse(fix.data(), c.source.c_str()), nullptr);
    EXPECT_EQ(e4code(fix.code()), c.error);
    // The error is cleared every time, since a standing error makes the next parse fail.
    e4set(fix.code(), 0);
  }
}

// Just inside the limits the same shapes parse.
TEST(ExprParse, LimitsAreExact) {
  ExprFixture fix;
  // The last source joins the three empty literal forms: brackets, single quotes and double
  // quotes.
  for (std::string source :
       {repeat(".T. .AND. ", 18) + ".T.", repeat("(", 31) + "1" + repeat(")", 31),
        "'" + std::string(512, 'a') + "'", std::string("[]+''+\"\"")}) {
    EXPR4 *expr = expr4parse(fix.data(), source.c_str());
    // On failure the message shows the source and the error code.
    EXPECT_NE(expr, nullptr) << source << " error " << e4code(fix.code());
    expr4free(expr);
    e4set(fix.code(), 0);
  }
}

// With the expression-error setting off a bad expression gives none and
// records nothing.
TEST(ExprParse, QuietWhenExpressionErrorsAreOff) {
  ExprFixture fix;
  // expr_error is turned off before parsing "1+", which fails with -490 in kErrors.
  fix.code()->expr_error = 0;
  EXPECT_EQ(expr4parse(fix.data(), "1+"), nullptr);
  EXPECT_EQ(e4code(fix.code()), 0);
}

TEST(ExprParse, RefusedWhileAnErrorStands) {
  ExprFixture fix;
  // Any standing error, here -70, makes even a valid expression fail to parse.
  e4set(fix.code(), -70);
  EXPECT_EQ(expr4parse(fix.data(), "NAME"), nullptr);
  e4set(fix.code(), 0);
}

}  // namespace
