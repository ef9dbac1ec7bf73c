// Parsing: the postfix program of typical expressions, and every parse
// error with its number.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expr_fixture.h"

namespace {

// Codes of the program entries, each with its argument count.
std::vector<std::pair<int, int>> program(EXPR4 *expr) {
  std::vector<std::pair<int, int>> entries;
  for (int i = 0; i < expr->info_n; i++)
    entries.emplace_back(expr->info[i].row->code, expr->info[i].num_parms);
  return entries;
}

using Program = std::vector<std::pair<int, int>>;

TEST(ExprParse, BoardFilterProgram) {
  ExprFixture fix;
  EXPR4 *expr = expr4parse(fix.data(), "'word'$TITLE .AND. .NOT. DELETED()");
  ASSERT_NE(expr, nullptr);
  // constant, TITLE, "$", DELETED, .NOT., .AND. with two arguments
  EXPECT_EQ(program(expr), (Program{{9, 0}, {0, 0}, {110, 2}, {350, 0}, {18, 1}, {22, 2}}));
  expr4free(expr);
}

TEST(ExprParse, AndChainIsOneEntry) {
  ExprFixture fix;
  EXPR4 *chain = expr4parse(fix.data(), "FLAG .AND. .T. .AND. NAME='KIM'");
  ASSERT_NE(chain, nullptr);
  EXPECT_EQ(program(chain), (Program{{2, 0}, {14, 0}, {0, 0}, {9, 0}, {40, 2}, {22, 3}}));
  expr4free(chain);

  EXPR4 *mixed = expr4parse(fix.data(), ".F. .OR. .T. .AND. .T. .AND. .F. .OR. .T.");
  ASSERT_NE(mixed, nullptr);
  EXPECT_EQ(program(mixed),
            (Program{{16, 0}, {14, 0}, {14, 0}, {16, 0}, {22, 3}, {14, 0}, {20, 3}}));
  expr4free(mixed);
}

TEST(ExprParse, ConvertingAndCopyingLoads) {
  ExprFixture fix;
  // A date field added to a number is read as its Julian day (code 3); a
  // numeric field compared with a number as a double (code 5); a
  // character field under UPPER is copied (code 1).
  EXPR4 *expr = expr4parse(fix.data(), "BORN+1 > BORN .AND. NUM = 1 .AND. UPPER(NAME) = NAME");
  ASSERT_NE(expr, nullptr);
  EXPECT_EQ(program(expr), (Program{{3, 0}, {8, 0}, {25, 2}, {3, 0}, {80, 2}, {5, 0}, {8, 0},
                                     {40, 2}, {1, 0}, {170, 1}, {0, 0}, {40, 2}, {22, 3}}));
  expr4free(expr);
}

TEST(ExprParse, ConstantArgumentsLeaveTheProgram) {
  ExprFixture fix;
  EXPR4 *expr = expr4parse(fix.data(), "STR(NUM, 5, 4) + SUBSTR(NAME, 2, 3) + LEFT(TITLE, 2)");
  ASSERT_NE(expr, nullptr);
  EXPECT_EQ(program(expr),
            (Program{{5, 0}, {140, 1}, {1, 0}, {150, 1}, {25, 2}, {1, 0}, {240, 1}, {25, 2}}));
  EXPECT_EQ(expr->info[1].i1, 5);
  EXPECT_EQ(expr->info[1].i2, 3);  // 4 decimals do not fit in 5: 3
  EXPECT_EQ(expr->info[3].i1, 1);  // start counted from 0
  EXPECT_EQ(expr->info[3].i2, 3);
  expr4free(expr);
}

TEST(ExprParse, ResultsFollowEachOtherInTheWorkBuffer) {
  ExprFixture fix;
  EXPR4 *expr = expr4parse(fix.data(), "NAME+TITLE+'ab'");
  ASSERT_NE(expr, nullptr);
  EXPECT_EQ(expr->info[0].result_pos, 0);
  EXPECT_EQ(expr->info[1].result_pos, 10);
  EXPECT_EQ(expr->info[2].result_pos, 0);
  EXPECT_EQ(expr->info[3].result_pos, 40);
  EXPECT_EQ(expr4len(expr), 42);
  expr4free(expr);
}

TEST(ExprParse, TrimMarksTheExpression) {
  ExprFixture fix;
  EXPR4 *plain = expr4parse(fix.data(), "NAME+'X'");
  EXPR4 *trimmed = expr4parse(fix.data(), "LTRIM(NAME)+'X'");
  EXPECT_EQ(plain->has_trim, 0);
  EXPECT_EQ(trimmed->has_trim, 1);
  EXPECT_EQ(trimmed->info[3].row->function_ptr, expr4functions(nullptr)[18].function_ptr);
  expr4free(plain);
  expr4free(trimmed);
}

struct ErrorCase {
  std::string source;
  int error;
};

std::string repeat(const std::string &text, int n) {
  std::string out;
  for (int i = 0; i < n; i++) out += text;
  return out;
}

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
    EXPECT_EQ(expr4parse(fix.data(), c.source.c_str()), nullptr);
    EXPECT_EQ(e4code(fix.code()), c.error);
    e4set(fix.code(), 0);
  }
}

// Just inside the limits the same shapes parse.
TEST(ExprParse, LimitsAreExact) {
  ExprFixture fix;
  for (std::string source :
       {repeat(".T. .AND. ", 18) + ".T.", repeat("(", 31) + "1" + repeat(")", 31),
        "'" + std::string(512, 'a') + "'", std::string("[]+''+\"\"")}) {
    EXPR4 *expr = expr4parse(fix.data(), source.c_str());
    EXPECT_NE(expr, nullptr) << source << " error " << e4code(fix.code());
    expr4free(expr);
    e4set(fix.code(), 0);
  }
}

// With the expression-error setting off a bad expression gives none and
// records nothing.
TEST(ExprParse, QuietWhenExpressionErrorsAreOff) {
  ExprFixture fix;
  fix.code()->expr_error = 0;
  EXPECT_EQ(expr4parse(fix.data(), "1+"), nullptr);
  EXPECT_EQ(e4code(fix.code()), 0);
}

TEST(ExprParse, RefusedWhileAnErrorStands) {
  ExprFixture fix;
  e4set(fix.code(), -70);
  EXPECT_EQ(expr4parse(fix.data(), "NAME"), nullptr);
  e4set(fix.code(), 0);
}

}  // namespace
