// Damaged memo files and memo references: reading them reports an error (or
// gives an empty memo) and never reads out of bounds; writing never
// overwrites the header or a live memo; compression refuses and leaves the
// files as they were.
#include <unistd.h>

#include <string>

#include "memo_fixture.h"

namespace talvo::test {
namespace {

class DamagedMemoTest : public MemoFixture {
 protected:
  // Record 1 holds "first" at block 1, record 2 "second" at block 2.
  void SetUp() override {
    MemoFixture::SetUp();
    DATA4 *data = CreateTable();
    ASSERT_NE(data, nullptr);
    Append(data, "a", "first");
    Append(data, "b", "second");
    ASSERT_EQ(d4close(data), 0);
  }

  DATA4 *Open() { return d4open(&c4_, Path("t.dbf").c_str()); }
  long NoteFieldPos(long recno) const { return kHeaderLen + (recno - 1) * kRecordLen + kNoteOffset; }
};

TEST_F(DamagedMemoTest, ReadingBadReferencesNeverLeavesTheFile) {
  struct Case {
    const char *what;
    const char *file;
    long pos;
    std::string bytes;
    int error;            // expected error code, 0 for none
    const char *text;     // expected text when there is no error
  } cases[] = {
      {"block beyond the file", "t.dbf", NoteFieldPos(1), "     99999", e4read, nullptr},
      {"largest block number", "t.dbf", NoteFieldPos(1), "9999999999", e4read, nullptr},
      {"length of 2 GB", "t.fpt", 512 + 4, Be32Bytes(0x7FFFFFF0), e4read, nullptr},
      {"length of 4 GB", "t.fpt", 512 + 4, Be32Bytes(0xFFFFFFFF), e4read, nullptr},
      {"length a little past the end", "t.fpt", 1024 + 4, Be32Bytes(100), e4read, nullptr},
      {"negative block", "t.dbf", NoteFieldPos(1), "        -3", 0, ""},
      {"not a number", "t.dbf", NoteFieldPos(1), "abc       ", 0, ""},
      {"block zero", "t.dbf", NoteFieldPos(1), "         0", 0, ""},
  };
  std::string dbf = Bytes("t.dbf"), fpt = Bytes("t.fpt");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    dir_.Write("t.dbf", dbf);
    dir_.Write("t.fpt", fpt);
    Patch(c.file, c.pos, c.bytes);
    DATA4 *data = Open();
    ASSERT_NE(data, nullptr);
    long recno = std::string(c.file) == "t.fpt" && c.pos > 1024 ? 2 : 1;
    ASSERT_EQ(d4go(data, recno), 0);
    FIELD4 *note = d4field(data, "NOTE");
    const char *text = f4memo_ptr(note);
    if (c.error) {
      EXPECT_EQ(text, nullptr);
      EXPECT_EQ(e4code(&c4_), c.error);
      EXPECT_EQ(f4memo_len(note), 0u);
      e4set(&c4_, 0);
    } else {
      ASSERT_NE(text, nullptr);
      EXPECT_EQ(std::string(text, f4memo_len(note)), c.text);
    }
    // The other record still reads.
    EXPECT_EQ(Note(data, 3 - recno), recno == 1 ? "second" : "first");
    ASSERT_EQ(d4close(data), 0);
  }
}

TEST_F(DamagedMemoTest, OpeningABrokenMemoHeaderFails) {
  struct Case {
    const char *what;
    std::string fpt;
    int error;
  } cases[] = {
      {"block size zero", std::string(6, '\0') + std::string(506, '\0'), e4data},
      {"file shorter than the header fields", std::string(3, '\0'), e4read},
      {"empty file", "", e4read},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    dir_.Write("t.fpt", c.fpt);
    EXPECT_EQ(Open(), nullptr);
    EXPECT_EQ(e4code(&c4_), c.error);
    e4set(&c4_, 0);
  }
}

// A header whose next free block points into the header or at live memos
// must not make a new memo overwrite them.
TEST_F(DamagedMemoTest, NewMemoGoesPastTheEndWhateverTheHeaderSays) {
  for (uint32_t stale_next : {0u, 1u, 2u}) {
    SCOPED_TRACE(stale_next);
    Patch("t.fpt", 0, Be32Bytes(stale_next));
    long end_block = long((Bytes("t.fpt").size() + 511) / 512);
    DATA4 *data = Open();
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(d4append_start(data, 0), 0);
    d4blank(data);
    ASSERT_EQ(f4memo_assign(d4field(data, "NOTE"), "third"), 0);
    ASSERT_EQ(d4append(data), 0);
    long recno = d4recno(data);
    EXPECT_EQ(c4atol(NoteField(recno).c_str(), 10), end_block);
    EXPECT_EQ(NextFreeBlock(), uint32_t(end_block + 1));
    EXPECT_EQ(Note(data, 1), "first");
    EXPECT_EQ(Note(data, 2), "second");
    EXPECT_EQ(Note(data, recno), "third");
    ASSERT_EQ(d4close(data), 0);
    EXPECT_EQ(Bytes("t.fpt")[6], 2);  // block size still 512
  }
}

TEST_F(DamagedMemoTest, CompressRefusesADamagedMemoAndChangesNothing) {
  Patch("t.fpt", 1024 + 4, Be32Bytes(0x7FFFFFF0));
  std::string dbf = Bytes("t.dbf"), fpt = Bytes("t.fpt");
  DATA4 *data = Open();
  ASSERT_NE(data, nullptr);
  EXPECT_LT(d4memo_compress(data), 0);
  EXPECT_EQ(e4code(&c4_), e4read);
  e4set(&c4_, 0);
  ASSERT_EQ(d4close(data), 0);
  EXPECT_EQ(Bytes("t.dbf"), dbf);
  EXPECT_EQ(Bytes("t.fpt"), fpt);
  EXPECT_NE(access(Path("t.tmp").c_str(), F_OK), 0);
}

}  // namespace
}  // namespace talvo::test
