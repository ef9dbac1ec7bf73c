// xbtool check on a table whose files were damaged byte by byte: each kind
// of damage to the table header, the records' end or the memo file is
// reported on its own line and makes the check fail; an intact table passes.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#include "xbtool_run.h"

namespace talvo::test {
namespace {

// The fixture's layout: fields NAME C 10, BORN D, NOTE M give a header of
// 32 x 4 + 1 bytes and records of 1 + 10 + 8 + 10 bytes; record 1's memo
// reference starts 19 bytes into the record.
constexpr long kHeaderLen = 129;
constexpr long kRecordLen = 29;
constexpr long kNote1 = kHeaderLen + 19;
constexpr long kDescriptors = 32;

void Patch(const std::string &path, long offset, const std::string &bytes) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(offset);
  f.write(bytes.data(), long(bytes.size()));
}

std::string Le16(unsigned v) { return {char(v & 0xFF), char(v >> 8)}; }
std::string Le32(unsigned long v) {
  return {char(v & 0xFF), char(v >> 8 & 0xFF), char(v >> 16 & 0xFF), char(v >> 24 & 0xFF)};
}
std::string Be32(unsigned long v) {
  return {char(v >> 24 & 0xFF), char(v >> 16 & 0xFF), char(v >> 8 & 0xFF), char(v & 0xFF)};
}

// Two records, each with a memo: the memo file holds its header, block 1
// and the 14 bytes of block 2 that the second memo uses (1038 bytes).
void MakeTable(const TempDir &dir) {
  ASSERT_EQ(Xbtool(dir, {"create", "t", "NAME:C:10", "BORN:D", "NOTE:M"}).status, 0);
  ASSERT_EQ(Xbtool(dir, {"import", "t"}, "kim\t20000101\tfirst note\nlee\t\tsecond\n").status, 0);
}

class CheckTest : public ::testing::Test {
 protected:
  void SetUp() override { MakeTable(dir_); }
  std::string Path(const std::string &name) const { return dir_.path() + "/" + name; }
  TempDir dir_;
};

TEST_F(CheckTest, IntactTablePasses) {
  ToolRun r = Xbtool(dir_, {"check", "t"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "ok\n");
  ASSERT_EQ(Xbtool(dir_, {"index", "t", "--tag", "NAME", "--key", "NAME"}).status, 0);
  EXPECT_EQ(Xbtool(dir_, {"check", "t"}).out, "ok\n");
}

TEST_F(CheckTest, EachDamageIsReported) {
  struct Case {
    const char *what;
    std::function<void(const std::string &dir)> damage;
    const char *report;  // a line of the output
  } cases[] = {
      {"header length past the file",
       [](const std::string &dir) { Patch(dir + "/t.dbf", 8, Le16(0xFFFF)); },
       "t.dbf: header length 65535 is beyond the end of the file (188 bytes)"},
      {"header length without descriptors",
       [](const std::string &dir) { Patch(dir + "/t.dbf", 8, Le16(32)); },
       "t.dbf: header length 32 leaves no room for field descriptors"},
      {"descriptors without their end marker",
       [](const std::string &dir) { Patch(dir + "/t.dbf", kHeaderLen - 1, " "); },
       "t.dbf: no end marker 0x0D after the field descriptors"},
      {"a date field of width 9",
       [](const std::string &dir) { Patch(dir + "/t.dbf", kDescriptors * 2 + 16, "\x09"); },
       "t.dbf: field BORN of type D has width 9, not 8"},
      {"record length against the fields",
       [](const std::string &dir) { Patch(dir + "/t.dbf", 10, Le16(kRecordLen + 1)); },
       "t.dbf: record length 30, but the fields add up to 29"},
      {"record count beyond the file",
       [](const std::string &dir) { Patch(dir + "/t.dbf", 4, Le32(1000)); },
       "t.dbf: record count 1000, but the file of 188 bytes holds 2 whole records"},
      {"a record beyond the count",
       [](const std::string &dir) { Patch(dir + "/t.dbf", 4, Le32(1)); },
       "t.dbf: byte 0x20 after record 1, not the end-of-file marker 0x1A"},
      {"memo pointer past the end of the memo file",
       [](const std::string &dir) { Patch(dir + "/t.dbf", kNote1, "     99999"); },
       "t.fpt: record 1 field NOTE: memo block 99999 is past the end of the memo file (1038 bytes)"},
      {"memo pointer that is no number",
       [](const std::string &dir) { Patch(dir + "/t.dbf", kNote1, "    1x    "); },
       "t.fpt: record 1 field NOTE: memo reference \"    1x    \" is not a block number"},
      {"memo longer than the memo file",
       [](const std::string &dir) { Patch(dir + "/t.fpt", 512 + 4, Be32(4096)); },
       "t.fpt: record 1 field NOTE: the memo of 4096 bytes at block 1 runs past the end of the "
       "memo file (1038 bytes)"},
      {"next free block inside the memo file",
       [](const std::string &dir) { Patch(dir + "/t.fpt", 0, Be32(2)); },
       "t.fpt: next free block 2 lies inside the file of 1038 bytes (block size 512)"},
  };
  for (const Case &c : cases) {
    TempDir dir;
    MakeTable(dir);
    c.damage(dir.path());
    ToolRun r = Xbtool(dir, {"check", "t"});
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_NE(r.out.find(std::string(c.report) + "\n"), std::string::npos) << c.what << "\n" << r.out;
    EXPECT_EQ(r.out.find("ok\n"), std::string::npos) << c.what;
  }
}

TEST_F(CheckTest, DamagedHeaderIsReportedWithoutOpeningTheTable) {
  Patch(Path("t.dbf"), 8, Le16(0xFFFF));
  ToolRun r = Xbtool(dir_, {"check", "t"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "t.dbf: header length 65535 is beyond the end of the file (188 bytes)\n");
}

}  // namespace
}  // namespace talvo::test
