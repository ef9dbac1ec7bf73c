// xbtool eval: one tab-separated line per evaluated record (record number,
// type, length, value, key in hex); parse errors reported with exit 1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cgi_runner.h"

namespace talvo::test {
namespace {

using namespace std::string_literals;

// Keeps only standard output and the exit status; standard error is not captured here, so failing
// cases show only what xbtool wrote to standard output.
struct ToolRun {
  std::string out;
  int status;
};

// Runs the xbtool binary in the test directory with PATH as its only environment variable and no
// standard input, then returns the captured output and exit status.
ToolRun Xbtool(const TempDir &dir, std::vector<std::string> args) {
  CgiRequest request;
  request.program = BinPath("xbtool");
  request.cwd = dir.path();
  request.args = std::move(args);
  request.env = {{"PATH", "/usr/bin:/bin"}};
  CgiResult result = RunCgi(request);
  return {result.out, result.exit_status};
}

// Each test gets a fresh t.dbf with fields NAME C 5, NUM N 5.1, BORN D and OK L. Record 1 is
// filled in, and record 2 has a blank BORN.
class EvalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(Xbtool(dir_, {"create", "t.dbf", "NAME:C:5", "NUM:N:5:1", "BORN:D", "OK:L"}).status,
              0);
    ASSERT_EQ(Xbtool(dir_, {"append", "t.dbf", "NAME=ab", "NUM=-1.5", "BORN=20000101", "OK=T"})
                  .status,
              0);
    ASSERT_EQ(Xbtool(dir_, {"append", "t.dbf", "NAME=c", "NUM=2", "BORN=", "OK=F"}).status, 0);
  }
  TempDir dir_;
};

TEST_F(EvalTest, EveryRecordOneLine) {
  struct {
    const char *expression;
    // A std::string, together with the ""s literal on the TRIM case, keeps the embedded NUL bytes;
    // a plain char pointer would end that expected text at its first NUL.
    std::string out;
  } cases[] = {
      {"NAME", "1\tC\t5\tab   \t6162202020\n2\tC\t5\tc    \t6320202020\n"},
      {"NUM", "1\tN\t5\t -1.5\t4007ffffffffffff\n2\tN\t5\t  2.0\tc000000000000000\n"},
      {"BORN", "1\tD\t8\t20000101\tc142b42c80000000\n2\tD\t8\t        \t8000000000000000\n"},
      {"BORN+1", "1\td\t8\t2451546\tc142b42d00000000\n2\td\t8\t0\t8000000000000000\n"},
      {"NUM/3", "1\tn\t8\t-0.5\t401fffffffffffff\n2\tn\t8\t0.666666666666667\tbfe5555555555555\n"},
      {"OK .AND. NAME='ab'", "1\tL\t4\tT\t54\n2\tL\t4\tF\t46\n"},
      {"TRIM(NAME)+'!'",
       "1\tC\t6\tab!\0\0\0\t616221202020\n2\tC\t6\tc!\0\0\0\0\t632120202020\n"s},
  };
  // With no record argument, eval prints one line for each record, so each expected text holds two
  // lines.
  for (const auto &c : cases) {
    ToolRun run = Xbtool(dir_, {"eval", "t.dbf", c.expression});
    EXPECT_EQ(run.status, 0) << c.expression;
    EXPECT_EQ(run.out, c.out) << c.expression;
  }
}

// A fourth argument evaluates one record: NUM of record 2 is 2, times 10 gives 20, and STR with
// width 4 gives "  20". Record 3 is past the two stored records and ends with status 1; "x" is no
// number and ends with status 2.
TEST_F(EvalTest, OneRecord) {
  ToolRun run = Xbtool(dir_, {"eval", "t.dbf", "STR(NUM*10, 4)", "2"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "2\tC\t4\t  20\t20203230\n"s);
  EXPECT_EQ(Xbtool(dir_, {"eval", "t.dbf", "NAME", "3"}).status, 1);
  EXPECT_EQ(Xbtool(dir_, {"eval", "t.dbf", "NAME", "x"}).status, 2);
}

// With no records, the expression is still evaluated once with record number -1. Blank A of width
// 2 plus 'x' gives "  x", which is 3 bytes long.
TEST_F(EvalTest, EmptyTableEvaluatesOnceWithoutARecord) {
  ASSERT_EQ(Xbtool(dir_, {"create", "e.dbf", "A:C:2"}).status, 0);
  ToolRun run = Xbtool(dir_, {"eval", "e.dbf", "A+'x'"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "-1\tC\t3\t  x\t202078\n");
}

// Comparing character NAME with date BORN is refused at parse time. The engine's report, with CRLF
// line ends, appears on standard output, and the status is 1.
TEST_F(EvalTest, ParseErrorIsReported) {
  ToolRun run = Xbtool(dir_, {"eval", "t.dbf", "NAME = BORN"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("Error Number  -460\r\nSub-expression Type is Wrong\r\nNAME = BORN"),
            std::string::npos)
      << run.out;
}

}  // namespace
}  // namespace talvo::test
