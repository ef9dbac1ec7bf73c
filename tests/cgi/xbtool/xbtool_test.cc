// xbtool's commands end to end: values stored by field type, the dump and
// import line format with its escapes, changing, deleting and recalling
// records, memo compression, and how bad arguments and engine errors end.
#include <gtest/gtest.h>

#include <string>

#include "xbtool_run.h"

namespace talvo::test {
namespace {

// Records are 1 + 10 + 4 + 6 + 8 + 1 + 10 = 40 bytes, and the header is 32 x (6 fields + 1) + 1 =
// 225 bytes; the info test checks both numbers.
const std::vector<std::string> kFields = {"NAME:C:10", "COUNT:N:4", "PRICE:N:6:2",
                                          "BORN:D",    "OK:L",      "NOTE:M"};

// A stream that must say `part`, or must stay empty when `part` is "".
void ExpectHoldsOrEmpty(const std::string &stream, const std::string &part) {
  // An empty part must mean an empty stream: find("") always succeeds, so checking for it would
  // pass on any output.
  if (part.empty()) {
    EXPECT_EQ(stream, "");
  } else {
    EXPECT_NE(stream.find(part), std::string::npos) << stream;
  }
}

// Each test starts from an empty t.dbf with kFields in its own temporary directory.
class XbtoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<std::string> args = {"create", "t.dbf"};
    args.insert(args.end(), kFields.begin(), kFields.end());
    ToolRun run = Xbtool(dir_, args);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
  }
  ToolRun Run(std::vector<std::string> args, const std::string &input = "") {
    return Xbtool(dir_, std::move(args), input);
  }
  // A failed dump is recorded as a test failure, but its output is still returned, so the
  // comparison that follows also reports.
  std::string Dump() {
    ToolRun run = Run({"dump", "t.dbf"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    return run.out;
  }
  TempDir dir_;
};

// Text is cut at the field width ("a name too"). Decimals are rounded to the field's scale
// (3.14159 becomes 3.14). A logical keeps the first letter as given ("true" becomes t). Numbers
// too wide for their field, such as 12345 in N 4 or -1000.00 in N 6.2, are stored as asterisks.
// Surrounding spaces and exponent notation are accepted, and fields that are left out stay blank.
TEST_F(XbtoolTest, ValuesAreStoredByFieldType) {
  struct Case {
    std::vector<std::string> pairs;
    const char *line;  // the dump line of the record
  } cases[] = {
      {{"NAME=kim", "COUNT=12", "PRICE=3.14159", "BORN=20000101", "OK=true", "NOTE=body"},
       "1\t \tkim       \t  12\t  3.14\t20000101\tt\tbody"},
      {{"NAME=a name too long", "COUNT=-5", "PRICE=0.5", "OK=F"},
       "2\t \ta name too\t  -5\t  0.50\t        \tF\t"},
      {{"COUNT=12345", "PRICE=-1000"}, "3\t \t          \t****\t******\t        \t \t"},
      {{"COUNT= 7 ", "PRICE=1e2", "BORN="}, "4\t \t          \t   7\t100.00\t        \t \t"},
  };
  std::string expected;
  for (const Case &c : cases) {
    std::vector<std::string> args = {"append", "t.dbf"};
    args.insert(args.end(), c.pairs.begin(), c.pairs.end());
    ToolRun run = Run(args);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    // Records are numbered in append order, so the expected dump is the cases' lines joined in
    // order.
    expected += std::string(c.line) + "\n";
  }
  EXPECT_EQ(Dump(), expected);
}

TEST_F(XbtoolTest, ImportAndDumpShareOneEscapedLineFormat) {
  // Tabs, line ends and backslashes inside values, bytes above 0x7F (EUC-KR
  // text) kept as they are, fewer values than fields, a CRLF line end and an
  // empty line that is skipped.
  std::string input =
      "a\\tb\t1\t\t\t\tline one\\nline two\\r\\n\\\\end\n"
      "\xB0\xA1\xB3\xAA\t2\t1.5\t19991231\tT\t\xC7\xD1\xB1\xDB \\t\n"
      "\n"
      "short\r\n";
  ToolRun run = Run({"import", "t.dbf"}, input);
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  // The stored tab counts as one byte of NAME: a, tab, b and 7 spaces make the 10-byte field,
  // which the dump prints escaped. The CR before the last line end is dropped, and fields that are
  // missing stay blank.
  EXPECT_EQ(Dump(),
            "1\t \ta\\tb       \t   1\t      \t        \t \tline one\\nline two\\r\\n\\\\end\n"
            "2\t \t\xB0\xA1\xB3\xAA      \t   2\t  1.50\t19991231\tT\t\xC7\xD1\xB1\xDB \\t\n"
            "3\t \tshort     \t    \t      \t        \t \t\n");
}

TEST_F(XbtoolTest, SetDeleteAndRecallChangeOneRecord) {
  ASSERT_EQ(Run({"import", "t.dbf"}, "one\t1\t\t\t\tfirst\ntwo\t2\t\t\t\tsecond\n").status, 0);
  std::string long_text(3000, 'L');
  // set changes only the fields it names, so NAME keeps "two" while COUNT and NOTE change.
  ASSERT_EQ(Run({"set", "t.dbf", "2", "NOTE=" + long_text, "COUNT=22"}).status, 0);
  ASSERT_EQ(Run({"delete", "t.dbf", "1"}).status, 0);
  // A deleted record stays in the dump, with '*' in its second column; recall clears the mark, and
  // an empty NOTE= empties the memo.
  EXPECT_EQ(Dump(), "1\t*\tone       \t   1\t      \t        \t \tfirst\n"
                    "2\t \ttwo       \t  22\t      \t        \t \t" + long_text + "\n");
  ASSERT_EQ(Run({"recall", "t.dbf", "1"}).status, 0);
  ASSERT_EQ(Run({"set", "t.dbf", "2", "NOTE="}).status, 0);
  EXPECT_EQ(Dump(), "1\t \tone       \t   1\t      \t        \t \tfirst\n"
                    "2\t \ttwo       \t  22\t      \t        \t \t\n");
}

TEST_F(XbtoolTest, InfoDescribesTableAndMemoFile) {
  // The memo takes 8 + 600 = 608 bytes, which is two 512-byte blocks starting at block 1, so the
  // next free block is 3.
  ASSERT_EQ(Run({"append", "t.dbf", "NOTE=" + std::string(600, 'x')}).status, 0);
  ToolRun run = Run({"info", "t.dbf"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  std::vector<std::string> lines = Lines(run.out);
  // The 13 lines are version, date, records, header length, record length, six field lines, block
  // size and next block.
  ASSERT_EQ(lines.size(), 13u) << run.out;
  EXPECT_EQ(lines[0], "version\t0xF5");
  EXPECT_EQ(lines[1].substr(0, 5), "date\t");
  EXPECT_EQ(lines[1].size(), 13u);
  EXPECT_EQ(lines[2], "records\t1");
  EXPECT_EQ(lines[3], "header length\t225");
  EXPECT_EQ(lines[4], "record length\t40");
  EXPECT_EQ(lines[5], "field\tNAME\tC\t10\t0");
  EXPECT_EQ(lines[7], "field\tPRICE\tN\t6\t2");
  EXPECT_EQ(lines[10], "field\tNOTE\tM\t10\t0");
  EXPECT_EQ(lines[11], "memo block size\t512");
  EXPECT_EQ(lines[12], "memo next block\t3");
}

TEST_F(XbtoolTest, PackMemoDropsDeadBlocksAndKeepsTexts) {
  ASSERT_EQ(Run({"import", "t.dbf"}, "a\t\t\t\t\tone\nb\t\t\t\t\ttwo\nc\t\t\t\t\t\n").status, 0);
  // Each new text outgrows its old blocks and moves to the end of the file. "one" is at block 1,
  // "two" at block 2, and the empty memo takes none. Then 708 bytes go to blocks 3 and 4, 1408
  // bytes to blocks 5 to 7, and 2108 bytes to blocks 8 to 12, so the next free block is 13.
  for (int round = 0; round < 3; round++) {
    std::string grown(700 * (round + 1), char('p' + round));
    ASSERT_EQ(Run({"set", "t.dbf", "1", "NOTE=" + grown}).status, 0);
  }
  // The dump taken before compression is the reference: packing may move memos but must not change
  // any text.
  std::string before = Dump();
  ASSERT_NE(Run({"info", "t.dbf"}).out.find("memo next block\t13\n"), std::string::npos);

  ToolRun run = Run({"pack-memo", "t.dbf"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(Dump(), before);
  // 2100 bytes at block 1 (five blocks), "two" at block 6.
  EXPECT_NE(Run({"info", "t.dbf"}).out.find("memo next block\t7\n"), std::string::npos);
}

TEST_F(XbtoolTest, HelpListsEveryCommandAndTheExitStatuses) {
  // Both spellings must print the usage to standard output with status 0 and write nothing to
  // standard error.
  for (const char *flag : {"--help", "-h"}) {
    SCOPED_TRACE(flag);
    ToolRun run = Run({flag});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    for (const char *line : {"  xbtool check TABLE\n", "  xbtool reindex TABLE\n", "  xbtool pack-memo TABLE\n",
                             "  xbtool dump TABLE\n", "\nexit status:\n  0  ", "\n  1  ", "\n  2  "})
      EXPECT_NE(run.out.find(line), std::string::npos) << line;
  }
}

// Engine errors end with status 1 and the engine's numbered report on standard output. Argument
// and value errors end with status 2 and a complaint on standard error. Record 9 does not exist
// because only "kept" is stored, and t.dbf already exists when create is called.
TEST_F(XbtoolTest, FailuresEndWithAMessageAndNonZeroStatus) {
  ASSERT_EQ(Run({"import", "t.dbf"}, "kept\n").status, 0);
  struct Case {
    std::vector<std::string> args;
    std::string input;
    int status;
    const char *out;  // engine report on standard output ("" for none)
    const char *err;  // complaint on standard error ("" for none)
  } cases[] = {
      {{"dump", "missing.dbf"}, "", 1, "Error Number   -60\r\nOpening File\r\nFile Name:", ""},
      {{"append", "t.dbf", "NOPE=1"}, "", 1, "Error Number  -210\r\nUnrecognized Field Name", ""},
      {{"set", "t.dbf", "9", "NAME=x"}, "", 1, "Error Number   -70", ""},
      {{"create", "t.dbf", "A:C:5"}, "", 1, "Error Number   -20\r\nCreating File", ""},
      {{"append", "t.dbf", "COUNT=abc"}, "", 2, "", "field COUNT: not a number: \"abc\""},
      {{"append", "t.dbf", "BORN=20010229"}, "", 2, "", "field BORN: not a date"},
      {{"append", "t.dbf", "NAME"}, "", 2, "", "expected NAME=VALUE"},
      {{"set", "t.dbf", "0", "NAME=x"}, "", 2, "", "bad record number \"0\""},
      {{"import", "t.dbf"}, "new\n1\t2\t3\t4\t5\t6\t7\n", 2, "", "line 2: 7 values for 6 fields"},
      {{"create", "u.dbf", "A:C"}, "", 2, "", "bad field \"A:C\""},
      {{"frobnicate", "t.dbf"}, "", 2, "", "usage:"},
      {{"set", "t.dbf"}, "", 2, "", "usage: xbtool set TABLE RECNO NAME=VALUE..."},
  };
  for (const Case &c : cases) {
    // Labels each failure with the command and its first argument.
    SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
    ToolRun run = Run(c.args, c.input);
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    ExpectHoldsOrEmpty(run.out, c.out);
    ExpectHoldsOrEmpty(run.err, c.err);
  }
  // The record imported before the bad line stays; refused appends add none.
  EXPECT_EQ(Lines(Dump()).size(), 2u);
}

}  // namespace
}  // namespace talvo::test
