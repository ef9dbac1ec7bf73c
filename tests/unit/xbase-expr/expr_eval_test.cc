// Evaluation of every operator and function variant on the fixture table.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "expr_fixture.h"

namespace {

using namespace std::string_literals;

// rec is the record to stand on before parsing, type and len are what expr4type and expr4len must
// report, and value is the text expr_value makes of the result.
struct EvalCase {
  long rec;
  const char *source;
  // Upper-case N and D mark results that are a field's own bytes; lower-case n and d mark computed
  // numbers and dates read as doubles with a length of 8, and L results report a length of 4.
  char type;
  int len;
  std::string value;
};

// Record 1: NAME "KIM", TITLE "hello word world", NUM 12.50, CNT 3,
// BORN 20000101, FLAG T. Record 2: "lee", "abc", -3.25, -7, blank date,
// F, deleted. Record 3: "  park", "word", 0, 0, 19991231, y.
const EvalCase kCases[] = {
    // Loads.
    {1, "NAME", 'C', 10, "KIM       "},
    {1, "name", 'C', 10, "KIM       "},
    {1, "NUM", 'N', 6, " 12.50"},
    {1, "BORN", 'D', 8, "20000101"},
    {1, "FLAG", 'L', 4, "T"},
    {2, "FLAG", 'L', 4, "F"},
    {3, "FLAG", 'L', 4, "T"},
    {1, "fix->NAME", 'C', 10, "KIM       "},
    {1, "fix.CNT", 'N', 4, "   3"},
    {1, "other->CODE", 'C', 4, "X1  "},
    {1, "[it's]", 'C', 4, "it's"},
    {1, "\"dq\"", 'C', 2, "dq"},
    {1, "12.5", 'n', 8, "12.5"},
    {1, ".5*2", 'n', 8, "1"},
    {1, "-3", 'n', 8, "-3"},
    {1, ".T.", 'L', 4, "T"},
    {1, ".true.", 'L', 4, "T"},
    {1, ".F.", 'L', 4, "F"},
    {1, ".FALSE.", 'L', 4, "F"},

    // Precedence, left grouping, the text after a top-level ")" or ",".
    {1, "1+2*3", 'n', 8, "7"},
    {1, "10-4-3", 'n', 8, "3"},
    {1, "8/2/2", 'n', 8, "2"},
    {1, "(1+2)*3", 'n', 8, "9"},
    {1, "2*3-1", 'n', 8, "5"},
    {1, " 1\t+ 2", 'n', 8, "3"},
    {1, "1+2) junk (", 'n', 8, "3"},
    {1, "1, 2", 'n', 8, "1"},
    {1, "5/0", 'n', 8, "0"},
    {1, "NUM*2", 'n', 8, "25"},
    {1, "CNT+NUM", 'n', 8, "15.5"},
    {2, "NUM-CNT", 'n', 8, "3.75"},

    // Logical operators: .AND. binds before .OR., .NOT. takes a comparison.
    {1, ".T. .AND. .F.", 'L', 4, "F"},
    {1, ".T. .OR. .F. .AND. .F.", 'L', 4, "T"},
    {1, ".F. .AND. .F. .OR. .T.", 'L', 4, "T"},
    {1, ".T. .and. .T. .AND. .F.", 'L', 4, "F"},
    {1, ".F. .OR. .F. .OR. .T.", 'L', 4, "T"},
    {1, ".NOT. .T.", 'L', 4, "F"},
    {1, ".NOT. .NOT. .T.", 'L', 4, "T"},
    {1, ".NOT. 1 = 2", 'L', 4, "T"},
    {1, ".NOT. DELETED() .AND. FLAG", 'L', 4, "T"},
    {1, "FLAG = .T.", 'L', 4, "T"},
    {1, "FLAG # .T.", 'L', 4, "F"},
    {1, "FLAG .AND. NAME='KIM'", 'L', 4, "T"},
    {1, "FLAG .AND. .T. .AND. NAME='KIM'", 'L', 4, "T"},
    {2, "FLAG .AND. .T. .AND. NAME='KIM'", 'L', 4, "F"},
    {1, ".T. .OR. .F. .AND. .F. .AND. .T.", 'L', 4, "T"},
    {1, "BORN+1 > BORN .AND. NUM = 12.5 .AND. UPPER(NAME) = NAME", 'L', 4, "T"},
    {2, "BORN+1 > BORN .AND. NUM = 12.5 .AND. UPPER(NAME) = NAME", 'L', 4, "F"},
    {2, "UPPER(NAME) = NAME", 'L', 4, "F"},

    // Character comparisons over the shorter length, from either side.
    {1, "NAME = 'KIM'", 'L', 4, "T"},
    {1, "'KIM' = NAME", 'L', 4, "T"},
    {1, "NAME = 'KIMX'", 'L', 4, "F"},
    {1, "NAME # 'KIM'", 'L', 4, "F"},
    {1, "NAME <> 'LEE'", 'L', 4, "T"},
    {1, "'ab' < 'abc'", 'L', 4, "T"},
    {1, "'abc' < 'ab'", 'L', 4, "F"},
    {1, "'abc' > 'ab'", 'L', 4, "T"},
    {1, "'ab' > 'abc'", 'L', 4, "F"},
    {1, "'ab' >= 'abc'", 'L', 4, "F"},
    {1, "'abc' >= 'ab'", 'L', 4, "T"},
    {1, "'ab' <= 'abc'", 'L', 4, "T"},
    {1, "'abc' <= 'ab'", 'L', 4, "F"},
    {1, "'b' > 'abc'", 'L', 4, "T"},
    {1, "'ab' = 'ab'", 'L', 4, "T"},
    {1, "'a' < '\xb0\xa1'", 'L', 4, "T"},

    // Number and date comparisons.
    {1, "NUM > 12", 'L', 4, "T"},
    {1, "NUM = 12.5", 'L', 4, "T"},
    {1, "NUM <> 12.5", 'L', 4, "F"},
    {1, "NUM <= 12.5", 'L', 4, "T"},
    {1, "NUM < 12.5", 'L', 4, "F"},
    {1, "NUM >= 13", 'L', 4, "F"},
    {1, "0 = -0", 'L', 4, "T"},
    {1, "BORN > STOD('19991231')", 'L', 4, "T"},
    {1, "BORN = STOD('20000101')", 'L', 4, "T"},
    {1, "DTOS(BORN) = '20000101'", 'L', 4, "T"},

    // Substring test.
    {1, "'word'$TITLE", 'L', 4, "T"},
    {1, "'Word'$TITLE", 'L', 4, "F"},
    {1, "''$TITLE", 'L', 4, "T"},
    {1, "'word'$TITLE .AND. .NOT. DELETED()", 'L', 4, "T"},
    {2, "'word'$TITLE .AND. .NOT. DELETED()", 'L', 4, "F"},
    {3, "'word'$TITLE .AND. .NOT. DELETED()", 'L', 4, "T"},

    // Concatenation: plain, trimming after TRIM, blank-moving "-".
    {1, "NAME+'X'", 'C', 11, "KIM       X"},
    {1, "'X'+NAME", 'C', 11, "XKIM       "},
    {1, "NAME+TITLE+'ab'", 'C', 42, "KIM       hello word world              ab"},
    {1, "TRIM(NAME)+'X'", 'C', 11, "KIMX\0\0\0\0\0\0\0"s},
    {1, "NAME-'X'", 'C', 11, "KIMX       "},
    {1, "NAME-'X'-'Y'", 'C', 12, "KIMXY       "},
    {1, "'a '+'b'+'c'", 'C', 4, "a bc"},

    // Functions.
    {1, "DEL()", 'C', 1, " "},
    {2, "DEL()", 'C', 1, "*"},
    {1, "DELETED()", 'L', 4, "F"},
    {2, "DELETED()", 'L', 4, "T"},
    {1, "RECNO()", 'n', 8, "1"},
    {3, "RECNO()", 'n', 8, "3"},
    {1, "RECCOUNT()", 'n', 8, "3"},
    {1, "PAGENO()", 'n', 8, "0"},
    {1, "STR(12.4)", 'C', 10, "        12"},
    {1, "STR(3.14159, 6, 2)", 'C', 6, "  3.14"},
    {1, "STR(1.5, 5, 4)", 'C', 5, "1.500"},
    {1, "STR(1, 1)", 'C', 1, "1"},
    {1, "STR(-2, 3)", 'C', 3, " -2"},
    {1, "STR(1234, 3)", 'C', 3, "***"},
    {1, "STR(7, -1)", 'C', 10, "         7"},
    {1, "STR(NUM, 8, 1)", 'C', 8, "    12.5"},
    {1, "str(CNT*2,3,0)", 'C', 3, "  6"},
    {1, "SUBSTR(NAME, 2, 3)", 'C', 3, "IM "},
    {1, "SUBSTR('abcdef', 3)", 'C', 4, "cdef"},
    {1, "SUBSTR('abc', 0, 2)", 'C', 2, "ab"},
    {1, "SUBSTR('abc', 2, 10)", 'C', 2, "bc"},
    {1, "SUBSTR('abc', 5, 2)", 'C', 0, ""},
    {1, "SUBSTR('abc', 2, -1)", 'C', 0, ""},
    {1, "LEFT('abc', 2)", 'C', 2, "ab"},
    {1, "LEFT('abc', 5)", 'C', 3, "abc"},
    {1, "LEFT(TITLE, 5)+'!'", 'C', 6, "hello!"},
    {1, "UPPER('ab\xb0\xa1z')", 'C', 5, "AB\xb0\xa1Z"},
    {1, "UPPER(NAME)", 'C', 10, "KIM       "},
    {2, "UPPER(NAME)", 'C', 10, "LEE       "},
    {1, "TRIM('ab  ')", 'C', 4, "ab\0\0"s},
    {1, "LTRIM('  ab')", 'C', 4, "ab\0\0"s},
    {3, "LTRIM(NAME)", 'C', 10, "park    \0\0"s},
    {1, "DTOS(BORN)", 'C', 8, "20000101"},
    {1, "DTOS(BORN+1)", 'C', 8, "20000102"},
    {1, "DTOC(BORN)", 'C', 8, "01/01/00"},
    {1, "DTOC(BORN-1)", 'C', 8, "12/31/99"},
    {1, "STOD('20000101')", 'd', 8, "2451545"},
    {1, "CTOD('12/25/98')", 'd', 8, "2451173"},
    {1, "DAY(BORN)", 'n', 8, "1"},
    {3, "DAY(BORN)", 'n', 8, "31"},
    {3, "MONTH(BORN)", 'n', 8, "12"},
    {1, "YEAR(BORN)", 'n', 8, "2000"},
    {1, "YEAR(BORN+366)", 'n', 8, "2001"},
    {1, "MONTH(BORN+31)", 'n', 8, "2"},
    {1, "VAL('12.5abc')", 'n', 8, "12.5"},
    {1, "VAL(NAME)", 'n', 8, "0"},
    {1, "IIF(FLAG, 'yes', 'no ')", 'C', 3, "yes"},
    {2, "IIF(FLAG, 'yes', 'no ')", 'C', 3, "no "},
    {1, "IIF(.F., 1, 2)", 'n', 8, "2"},
    {1, "IIF(.T., BORN, BORN+1)", 'd', 8, "2451545"},
    {1, "IIF(.T., .F., .T.)", 'L', 4, "F"},
    {2, "IIF(.T., NAME, UPPER(NAME))", 'C', 10, "lee       "},

    // Memo fields: cut or padded with zeros to the memo expression length;
    // a concatenation after a memo moves the pad zeros behind the second
    // value.
    {1, "NOTE", 'C', 1024, "a memo"s + std::string(1018, '\0')},
    {2, "NOTE", 'C', 1024, std::string(1024, '\0')},
    {1, "LEFT(NOTE, 8)", 'C', 8, "a memo\0\0"s},
    {1, "LEFT(NOTE+'X', 8)", 'C', 8, "a memoX\0"s},
    {1, "LEFT(NOTE+NAME+'X', 17)", 'C', 17, "a memoKIM       X"},
    {3, "LEFT(TRIM(NOTE)+'X', 5)", 'C', 5, "  xX\0"s},
    {1, "'memo'$NOTE", 'L', 4, "T"},

    // Date arithmetic, blank dates staying blank.
    {1, "BORN+10", 'd', 8, "2451555"},
    {1, "10+BORN", 'd', 8, "2451555"},
    {1, "BORN-1", 'd', 8, "2451544"},
    {1, "BORN-STOD('19991231')", 'n', 8, "1"},
    {2, "BORN", 'D', 8, "        "},
    {2, "BORN+10", 'd', 8, "0"},
    {2, "10+BORN", 'd', 8, "0"},
    {2, "BORN-1", 'd', 8, "0"},
    {2, "BORN-BORN", 'n', 8, "0"},
    {2, "DTOS(BORN+10)", 'C', 8, "        "},
    {2, "DTOC(BORN)", 'C', 8, "  /  /  "},
};

// Every row of kCases is parsed afresh on its record; for instance "5/0" gives 0, "STR(1234, 3)"
// gives "***" when the number does not fit, and "NAME-'X'" on "KIM" gives KIMX followed by NAME's
// seven blanks, moved after the added value.
TEST(ExprEval, EveryOperatorAndFunction) {
  ExprFixture fix;
  for (const EvalCase &c : kCases) {
    SCOPED_TRACE(c.source);
    // The record is selected before parsing, and the evaluation reads the fields of whatever
    // record is current.
    fix.go(c.rec);
    EXPR4 *expr = expr4parse(fix.data(), c.source);
    if (!expr) {
      ADD_FAILURE() << "error " << e4code(fix.code());
      // A standing error makes later parses fail (see RefusedWhileAnErrorStands), so it is cleared
      // to let the remaining rows run.
      e4set(fix.code(), 0);
      continue;
    }
    EXPECT_EQ(expr4type(expr), c.type);
    EXPECT_EQ(expr4len(expr), c.len);
    // Character values are compared with their embedded zeros, so "TRIM(NAME)+'X'" must give KIMX
    // followed by seven zero bytes and keep its length of 11.
    EXPECT_EQ(expr_value(expr), c.value);
    expr4free(expr);
  }
}

// Functions that change their argument in place work on a copy of the
// field, never on the record.
TEST(ExprEval, InPlaceFunctionsLeaveTheRecordAlone) {
  ExprFixture fix;
  fix.go(1);
  // A byte copy of the whole current record, taken before any evaluation.
  std::string before(d4record(fix.data()), d4record_width(fix.data()));
  // These cover upper-casing, both trims, a substring and both kinds of concatenation; only
  // evaluating them matters here, their values are not checked.
  for (const char *source : {"UPPER(TITLE)", "TRIM(NAME)", "LTRIM(TITLE)", "SUBSTR(NAME, 2, 2)",
                             "NAME+TITLE", "NAME-TITLE"}) {
    EXPR4 *expr = expr4parse(fix.data(), source);
    ASSERT_NE(expr, nullptr) << source;
    expr_value(expr);
    expr4free(expr);
  }
  // The record must be byte for byte as it was before the six evaluations.
  EXPECT_EQ(std::string(d4record(fix.data()), d4record_width(fix.data())), before);
}

TEST(ExprEval, MemoExpressionLengthSetting) {
  ExprFixture fix;
  // The memo length is set before parsing, and the parsed expression keeps it, giving NOTE a
  // length of 4.
  fix.code()->memo_expr_len = 4;
  EXPR4 *expr = expr4parse(fix.data(), "NOTE+'|'");
  ASSERT_NE(expr, nullptr);
  // "a memo" is cut to its first four bytes, and the '|' follows.
  EXPECT_EQ(expr_value(expr), "a me|");
  fix.go(2);
  // Record 2 has an empty memo, so four zero pad bytes would lead, but the concatenation moves
  // them behind the '|': the result is '|' and four zeros, still length 5.
  EXPECT_EQ(expr_value(expr), "|\0\0\0\0"s);
  expr4free(expr);
}

// A memo that cannot be read ends the evaluation with the engine's error,
// even in the branch of IIF that is not taken: both are evaluated.
TEST(ExprEval, MemoReadFailureIsAnError) {
  ExprFixture fix;
  FIELD4 *note = d4field(fix.data(), "NOTE");
  for (const char *source : {"LEFT(NOTE, 2)", "IIF(.T., 'ab', LEFT(NOTE, 2))"}) {
    SCOPED_TRACE(source);
    EXPR4 *expr = expr4parse(fix.data(), source);
    ASSERT_NE(expr, nullptr);
    // The bad reference is assigned after parsing on each pass, so both sources meet it only when
    // they are evaluated.
    f4assign(note, "  99999999");  // a block far beyond the memo file
    f4memo_reset(note);
    char *value;
    // expr4vary returns -1 and leaves a negative code in the engine.
    EXPECT_EQ(expr4vary(expr, &value), -1);
    EXPECT_LT(e4code(fix.code()), 0);
    // Clearing the error lets the next source parse.
    e4set(fix.code(), 0);
    expr4free(expr);
  }
  // The record was altered through f4assign; its changed flag is set back to 0 before the fixture
  // is destroyed.
  d4changed(fix.data(), 0);
}

// DTOC and CTOD use the engine's date picture as it was when the
// expression was parsed.
TEST(ExprEval, DatePictureIsTakenAtParseTime) {
  ExprFixture fix;
  // The picture uses CCYY for a four-digit year, and both expressions are parsed while it is in
  // force.
  std::strcpy(fix.code()->date_format, "CCYY.MM.DD");
  EXPR4 *dtoc = expr4parse(fix.data(), "DTOC(BORN)");
  EXPR4 *ctod = expr4parse(fix.data(), "CTOD('1998.12.25')");
  // Changing the picture after parsing must not change either result.
  std::strcpy(fix.code()->date_format, "MM/DD/YY");
  ASSERT_NE(dtoc, nullptr);
  ASSERT_NE(ctod, nullptr);
  // The DTOC result takes the length of the parse-time picture, 10 rather than the 8 of MM/DD/YY.
  EXPECT_EQ(expr4len(dtoc), 10);
  EXPECT_EQ(expr_value(dtoc), "2000.01.01");
  // This is the same value that CTOD('12/25/98') gives under MM/DD/YY in kCases, so the dotted
  // text was read with the parse-time picture.
  EXPECT_EQ(expr_value(ctod), "2451173");
  expr4free(dtoc);
  expr4free(ctod);
}

TEST(ExprEval, TimeAndDateHaveTheirShape) {
  ExprFixture fix;
  EXPR4 *time = expr4parse(fix.data(), "TIME()");
  ASSERT_NE(time, nullptr);
  std::string text = expr_value(time);
  // Only the shape is checked, eight characters with colons at positions 2 and 5, since the value
  // follows the clock.
  ASSERT_EQ(text.size(), 8u);
  EXPECT_EQ(text[2], ':');
  EXPECT_EQ(text[5], ':');
  expr4free(time);
  // Today's date is checked against bounds rather than an exact value, since it follows the clock.
  EXPR4 *today = expr4parse(fix.data(), "DATE() > STOD('20200101') .AND. YEAR(DATE()) < 3000");
  ASSERT_NE(today, nullptr);
  EXPECT_EQ(expr4true(today), 1);
  expr4free(today);
}

TEST(ExprEval, TrueAndDouble) {
  ExprFixture fix;
  struct {
    const char *source;
    double value;
  } doubles[] = {{"NUM", 12.5}, {"BORN", 2451545}, {"'42'", 42}, {"CNT*2", 6}, {"BORN+1", 2451546}};
  for (const auto &c : doubles) {
    EXPR4 *expr = expr4parse(fix.data(), c.source);
    ASSERT_NE(expr, nullptr) << c.source;
    EXPECT_EQ(expr4double(expr), c.value) << c.source;
    expr4free(expr);
  }
  EXPR4 *logical = expr4parse(fix.data(), "NAME = 'KIM'");
  // The same parsed expression is reused after moving to record 2, where NAME is "lee", and
  // expr4true then gives 0.
  EXPECT_EQ(expr4true(logical), 1);
  fix.go(2);
  EXPECT_EQ(expr4true(logical), 0);
  expr4free(logical);

  EXPR4 *name = expr4parse(fix.data(), "NAME");
  // expr4true on a character expression returns a negative value and records -950.
  EXPECT_LT(expr4true(name), 0);
  EXPECT_EQ(e4code(fix.code()), -950);
  EXPECT_EQ(expr4double(name), 0);  // refused while the error stands
  e4set(fix.code(), 0);
  expr4free(name);
}

TEST(ExprEval, SourceAndResultsStayWithTheExpression) {
  ExprFixture fix;
  std::string source = "NAME+'X'";
  EXPR4 *expr = expr4parse(fix.data(), source.c_str());
  // Overwriting the caller's string afterwards shows that the expression keeps its own copy of the
  // source text.
  source.assign("garbage!");
  EXPECT_STREQ(expr4source(expr), "NAME+'X'");
  // A larger expression parsed later grows the shared work buffer; the
  // first one still evaluates correctly.
  EXPR4 *big = expr4parse(fix.data(), "STR(1, 5000)+TITLE");
  ASSERT_NE(big, nullptr);
  // STR with a width of 5000 gives 5000 characters, and TITLE adds its 30, for 5030.
  EXPECT_EQ(expr4len(big), 5030);
  EXPECT_EQ(expr_value(expr), "KIM       X");
  expr4free(big);
  expr4free(expr);
}

}  // namespace
