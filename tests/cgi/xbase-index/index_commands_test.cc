// xbtool's index commands on small tables: creating the production index
// from tag options, listing tags, walking in both directions, seeking,
// rebuilding, checking, the other commands keeping the index current, and
// bad arguments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xbtool_run.h"

namespace talvo::test {
namespace {

// Key bytes of the numbers 1..7 in a numeric tag.
const char *const kNumKeys[] = {"",
                                "bff0000000000000",
                                "c000000000000000",
                                "c008000000000000",
                                "c010000000000000",
                                "c014000000000000",
                                "c018000000000000",
                                "c01c000000000000"};

// Where the fixture table keeps record n: header of 4 fields plus the
// terminator, records of the flag byte, NUM 6, DATE 14, NAME 10, BODY 10.
constexpr size_t kHeaderLength = 32 * 5 + 1;
constexpr size_t kRecordLength = 1 + 6 + 14 + 10 + 10;
size_t RecordOffset(int recno) { return kHeaderLength + size_t(recno - 1) * kRecordLength; }

std::string DateKey(const std::string &date) {
  static const char kDigits[] = "0123456789abcdef";
  std::string padded = date;
  padded.resize(14, ' ');
  std::string hex;
  for (unsigned char c : padded) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex;
}

class IndexCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(Xbtool(dir_, {"create", "b", "NUM:N:6", "DATE:C:14", "NAME:C:10", "BODY:M"}).status,
              0);
    ASSERT_EQ(Xbtool(dir_, {"import", "b"},
                     "3\t20260103\tcat\tx\n1\t20260101\tant\ty\n5\t20260105\tcat\tz\n"
                     "2\t20260102\tbee\t\n")
                  .status,
              0);
    ASSERT_EQ(Xbtool(dir_, {"delete", "b", "4"}).status, 0);
  }
  ToolRun Run(std::vector<std::string> args, const std::string &input = "") {
    return Xbtool(dir_, std::move(args), input);
  }
  void MakeBoardIndex() {
    ToolRun r = Run({"index", "b", "--tag", "num", "--key", "NUM", "--filter", ".NOT. DELETED()",
                     "--tag", "DATE", "--key", "DATE", "--filter", ".NOT. DELETED()",
                     "--descending", "--tag", "NAME", "--key", "NAME", "--unique", "25"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
  }
  TempDir dir_;
};

TEST_F(IndexCommandsTest, TagsListsEveryTagInFileOrder) {
  MakeBoardIndex();
  EXPECT_EQ(Run({"tags", "b"}).out,
            "DATE\tDATE\t.NOT. DELETED()\t0\tD\n"
            "NAME\tNAME\t\t25\tA\n"
            "NUM\tNUM\t.NOT. DELETED()\t0\tA\n");
}

TEST_F(IndexCommandsTest, WalkGivesRecordNumbersAndKeyBytes) {
  MakeBoardIndex();
  EXPECT_EQ(Run({"walk", "b", "NUM"}).out, std::string("2\t") + kNumKeys[1] + "\n1\t" +
                                               kNumKeys[3] + "\n3\t" + kNumKeys[5] + "\n");
  EXPECT_EQ(Run({"walk", "b", "NUM", "--reverse"}).out,
            std::string("3\t") + kNumKeys[5] + "\n1\t" + kNumKeys[3] + "\n2\t" + kNumKeys[1] +
                "\n");
  // Descending: newest first; the unique tag keeps the lowest record of "cat".
  EXPECT_EQ(Run({"walk", "b", "DATE"}).out, "3\t" + DateKey("20260105") + "\n1\t" +
                                                DateKey("20260103") + "\n2\t" +
                                                DateKey("20260101") + "\n");
  ToolRun names = Run({"walk", "b", "name"});
  EXPECT_EQ(Lines(names.out).size(), 3u);
  EXPECT_EQ(names.out.substr(0, 2), "2\t");
}

TEST_F(IndexCommandsTest, SeekGivesResultAndRecord) {
  MakeBoardIndex();
  struct Case {
    const char *tag, *text, *want;
  } cases[] = {
      {"NUM", "3", "0\t1\n"},          // found
      {"NUM", "4", "2\t3\n"},          // after: stands on 5
      {"NUM", "9", "3\t5\n"},          // end of file: one past the last record
      {"DATE", "202601", "0\t3\n"},    // partial key, descending: the greatest match
      {"NAME", "cat", "0\t1\n"},
      {"NAME", "c", "0\t1\n"},
      {"NAME", "dog", "3\t5\n"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(Run({"seek", "b", c.tag, c.text}).out, c.want) << c.tag << " " << c.text;
}

TEST_F(IndexCommandsTest, RecordCommandsKeepTheIndexCurrent) {
  MakeBoardIndex();
  ASSERT_EQ(Run({"append", "b", "NUM=4", "DATE=20260104", "NAME=dog"}).status, 0);
  ASSERT_EQ(Run({"import", "b"}, "6\t20260106\teel\t\n").status, 0);
  ASSERT_EQ(Run({"set", "b", "1", "NUM=9"}).status, 0);
  ASSERT_EQ(Run({"delete", "b", "2"}).status, 0);
  ASSERT_EQ(Run({"recall", "b", "4"}).status, 0);
  std::string nums;
  for (const std::string &line : Lines(Run({"walk", "b", "NUM"}).out))
    nums += line.substr(0, line.find('\t')) + " ";
  EXPECT_EQ(nums, "4 5 3 6 1 ");  // NUM 2, 4, 5, 6, 9
  EXPECT_EQ(Run({"check", "b"}).out, "ok\n");
}

// The table is changed behind the index's back: record 1's NUM goes from
// 3 to 7 and the deleted record 4 is recalled, so the NUM tag (which leaves
// deleted records out) is stale until the rebuild.
TEST_F(IndexCommandsTest, ReindexRebuildsStaleKeysAndCheckPasses) {
  MakeBoardIndex();
  std::string table = dir_.Read("b.dbf");
  ASSERT_EQ(table.substr(RecordOffset(1), 7), "      3");
  ASSERT_EQ(table.substr(RecordOffset(4), 7), "*     2");
  table.replace(RecordOffset(1) + 1, 6, "     7");
  table[RecordOffset(4)] = ' ';
  dir_.Write("b.dbf", table);
  ToolRun stale = Run({"check", "b"});
  EXPECT_EQ(stale.status, 1);
  EXPECT_NE(stale.out, "ok\n");

  ToolRun r = Run({"reindex", "b"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(Run({"walk", "b", "NUM"}).out, std::string("2\t") + kNumKeys[1] + "\n4\t" +
                                               kNumKeys[2] + "\n3\t" + kNumKeys[5] + "\n1\t" +
                                               kNumKeys[7] + "\n");
  ToolRun check = Run({"check", "b"});
  EXPECT_EQ(check.status, 0);
  EXPECT_EQ(check.out, "ok\n");
}

TEST_F(IndexCommandsTest, UniqueCodesDecideTheBuild) {
  struct Case {
    const char *code;
    int status;
  } cases[] = {{"r4unique_continue", 0}, {"20", 1}, {"e4unique", 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.code);
    ToolRun r = Run({"index", "b", "--tag", "NAME", "--key", "NAME", "--unique", c.code});
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    if (c.status == 0) {
      EXPECT_EQ(Lines(Run({"walk", "b", "NAME"}).out).size(), 3u);
    }
    std::remove((dir_.path() + "/b.cdx").c_str());
  }
}

TEST_F(IndexCommandsTest, ExistingIndexIsNotOverwritten) {
  MakeBoardIndex();
  ToolRun r = Run({"index", "b", "--tag", "X", "--key", "NAME"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Lines(Run({"tags", "b"}).out).size(), 3u);
}

TEST_F(IndexCommandsTest, BadArgumentsAreRefused) {
  const std::vector<std::vector<std::string>> cases = {
      {"index", "b", "--key", "NUM"},
      {"index", "b", "--tag", "T"},
      {"index", "b", "--tag", "T", "--key"},
      {"index", "b", "--tag", "T", "--key", "NUM", "--unique", "7"},
      {"index", "b", "--tag", "T", "--key", "NUM", "--bogus", "1"},
      {"walk", "b", "NUM", "--sideways"},
  };
  for (const auto &args : cases) {
    ToolRun r = Run(args);
    EXPECT_EQ(r.status, 2) << args[0] << " " << args.back();
    EXPECT_NE(r.err.find("xbtool"), std::string::npos);
  }
  EXPECT_EQ(Run({"walk", "b", "NUM"}).status, 1);  // no index yet
  EXPECT_EQ(Run({"index", "b", "--tag", "T", "--key", "NOSUCH"}).status, 1);
}

}  // namespace
}  // namespace talvo::test
