// Memo files: the FPT layout the engine writes, where memos go when they are
// written, grown, shrunk and emptied, the memo accessors, memo ids changed by
// another writer, and compression.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "memo_fixture.h"

namespace talvo::test {
namespace {

using MemoTest = MemoFixture;

TEST_F(MemoTest, NewMemoFileIsOneHeaderBlock) {
  DATA4 *data = CreateTable();
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(d4close(data), 0);
  std::string fpt = Bytes("t.fpt");
  ASSERT_EQ(fpt.size(), 512u);
  EXPECT_EQ(Be32(fpt, 0), 1u);
  EXPECT_EQ(fpt[6], 2);  // block size 512, big-endian
  EXPECT_EQ(fpt[7], 0);
  EXPECT_EQ(fpt.find_first_not_of('\0', 8), std::string::npos);
}

// The first free block always lies past the 512-byte header, also for block
// sizes that do not divide 512.
TEST_F(MemoTest, FirstFreeBlockFollowsTheHeader) {
  struct Case {
    int block_size;
    uint32_t first_block;
  } cases[] = {{512, 1}, {64, 8}, {100, 6}, {1024, 1}, {33, 16}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.block_size);
    c4_.memo_block_size = c.block_size;
    std::remove(Path("t.dbf").c_str());
    std::remove(Path("t.fpt").c_str());
    DATA4 *data = CreateTable();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->memo_file.block_size, c.block_size);
    Append(data, "a", "text");
    ASSERT_EQ(d4close(data), 0);
    EXPECT_EQ(c4atol(NoteField(1).c_str(), 10), long(c.first_block));
    std::string fpt = Bytes("t.fpt");
    EXPECT_EQ((uint8_t(fpt[6]) << 8) | uint8_t(fpt[7]), c.block_size);
    EXPECT_EQ(Be32(fpt, size_t(c.first_block) * c.block_size + 4), 4u);
  }
}

TEST_F(MemoTest, MemoMovesOnlyWhenItOutgrowsItsBlocks) {
  DATA4 *data = CreateTable();
  ASSERT_NE(data, nullptr);
  Append(data, "a", std::string(10, 'x'));
  EXPECT_EQ(NoteField(1), "         1");
  EXPECT_EQ(NextFreeBlock(), 2u);

  // A memo is counted as holding ceil(length / block size) blocks: the
  // 20-byte text holds one, so the 1000-byte text (two blocks) moves again.
  struct Step {
    size_t length;
    const char *field;  // stored block number afterwards
    uint32_t next_free;
  } steps[] = {
      {600, "         2", 4},   // two blocks needed: moves to the free end
      {20, "         2", 4},    // fits its blocks: rewritten in place
      {1000, "         4", 6},  // outgrows what it holds: moves
  };
  char fill = 'a';
  for (const Step &step : steps) {
    SCOPED_TRACE(step.length);
    std::string text(step.length, fill++);
    ASSERT_EQ(d4go(data, 1), 0);
    ASSERT_EQ(f4memo_assign_n(d4field(data, "NOTE"), text.data(), unsigned(text.size())), 0);
    ASSERT_EQ(d4flush(data), 0);
    EXPECT_EQ(NoteField(1), step.field);
    EXPECT_EQ(NextFreeBlock(), step.next_free);
    EXPECT_EQ(Note(data, 1), text);
  }
  ASSERT_EQ(d4close(data), 0);

  data = d4open(&c4_, Path("t.dbf").c_str());
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(Note(data, 1), std::string(1000, 'c'));
}

// Texts around and far beyond what one read brings in, read back in turns
// so that the cache buffer is reused while larger and smaller.
TEST_F(MemoTest, TextsOfEverySizeReadBackWhole) {
  DATA4 *data = CreateTable();
  ASSERT_NE(data, nullptr);
  const size_t sizes[] = {1, 503, 504, 505, 2039, 2040, 2041, 8184, 8185, 300000, 7};
  std::vector<std::string> texts;
  for (size_t size : sizes) {
    std::string text(size, ' ');
    for (size_t i = 0; i < size; i++) text[i] = char('a' + (i * 7 + size) % 26);
    texts.push_back(text);
    Append(data, "n", text);
  }
  for (int round = 0; round < 2; round++)
    for (size_t r = 0; r < texts.size(); r++) EXPECT_EQ(Note(data, long(r + 1)), texts[r]) << r;
}

TEST_F(MemoTest, EmptyTextBlanksTheFieldAndZeroLengthMemoReadsEmpty) {
  DATA4 *data = CreateTable();
  ASSERT_NE(data, nullptr);
  Append(data, "a", "some text");
  Append(data, "b", "");
  EXPECT_EQ(NoteField(2), "          ");
  EXPECT_EQ(Note(data, 2), "");

  ASSERT_EQ(d4go(data, 1), 0);
  ASSERT_EQ(f4memo_assign(d4field(data, "NOTE"), ""), 0);
  ASSERT_EQ(d4flush(data), 0);
  EXPECT_EQ(NoteField(1), "          ");
  EXPECT_EQ(Note(data, 1), "");
  EXPECT_EQ(NextFreeBlock(), 2u);  // the old block stays dead space
}

TEST_F(MemoTest, AccessorsOnMemoAndOtherFields) {
  DATA4 *data = CreateTable();
  ASSERT_NE(data, nullptr);
  Append(data, "name", "0123456789");
  ASSERT_EQ(d4go(data, 1), 0);
  FIELD4 *note = d4field(data, "NOTE");
  FIELD4 *name = d4field(data, "NAME");

  char buf[6];
  EXPECT_EQ(f4memo_ncpy(note, buf, sizeof buf), 5u);
  EXPECT_STREQ(buf, "01234");
  EXPECT_EQ(f4memo_ncpy(note, buf, 0), 0u);
  EXPECT_STREQ(f4memo_str(note), "0123456789");

  // A non-memo field behaves like the f4 functions.
  EXPECT_EQ(f4memo_ptr(name), f4ptr(name));
  EXPECT_EQ(f4memo_len(name), 10u);
  EXPECT_STREQ(f4memo_str(name), "name      ");
  ASSERT_EQ(f4memo_assign(name, "other"), 0);
  EXPECT_EQ(std::string(f4ptr(name), 10), "other     ");
  EXPECT_EQ(d4changed(data, -1), 1);

  // Text holding NUL bytes keeps its length.
  std::string binary("a\0b\0c", 5);
  ASSERT_EQ(f4memo_assign_n(note, binary.data(), 5), 0);
  ASSERT_EQ(d4flush(data), 0);
  EXPECT_EQ(Note(data, 1), binary);
}

TEST_F(MemoTest, AppendedCopyGetsItsOwnMemo) {
  DATA4 *data = CreateTable();
  ASSERT_NE(data, nullptr);
  Append(data, "a", "shared text");
  ASSERT_EQ(d4go(data, 1), 0);
  ASSERT_EQ(d4append_start(data, 1), 0);
  ASSERT_EQ(d4append(data), 0);
  EXPECT_EQ(NoteField(1), "         1");
  EXPECT_EQ(NoteField(2), "         2");
  EXPECT_EQ(Note(data, 2), "shared text");

  // Changing the copy leaves the original alone.
  ASSERT_EQ(f4memo_assign(d4field(data, "NOTE"), "changed"), 0);
  ASSERT_EQ(d4flush(data), 0);
  EXPECT_EQ(Note(data, 1), "shared text");
  EXPECT_EQ(Note(data, 2), "changed");
}

// A second writer moved the memo of record 1 after this handle read the
// record; writing the record back must keep the new block number.
TEST_F(MemoTest, WriteBackKeepsMemoIdsWrittenByAnotherWriter) {
  DATA4 *data = CreateTable();
  ASSERT_NE(data, nullptr);
  Append(data, "a", "first");
  ASSERT_EQ(d4close(data), 0);

  DATA4 *reader = d4open(&c4_, Path("t.dbf").c_str());
  DATA4 *writer = d4open(&c4_, Path("t.dbf").c_str());
  ASSERT_NE(reader, nullptr);
  ASSERT_NE(writer, nullptr);
  ASSERT_EQ(d4go(reader, 1), 0);
  ASSERT_EQ(d4go(writer, 1), 0);
  std::string longer(700, 'w');
  ASSERT_EQ(f4memo_assign(d4field(writer, "NOTE"), longer.c_str()), 0);
  ASSERT_EQ(d4flush(writer), 0);
  ASSERT_EQ(d4unlock(writer), 0);
  EXPECT_EQ(NoteField(1), "         2");

  f4assign(d4field(reader, "NAME"), "renamed");
  ASSERT_EQ(d4flush(reader), 0);
  EXPECT_EQ(NoteField(1), "         2");
  EXPECT_EQ(Note(reader, 1), longer);
}

TEST_F(MemoTest, CompressKeepsTextsAndDropsDeadBlocks) {
  DATA4 *data = CreateTable();
  ASSERT_NE(data, nullptr);
  std::string large(150000, ' ');  // copied in several parts
  for (size_t i = 0; i < large.size(); i++) large[i] = char('A' + i % 23);
  const std::string texts[] = {"one", std::string(1500, 'b'), "", std::string(513, 'd'), large};
  const long n = long(std::size(texts));
  for (long r = 1; r <= n; r++) Append(data, "r", std::string(2000, '?'));
  for (long r = 1; r <= n; r++) {  // every memo moves, leaving dead runs behind
    ASSERT_EQ(d4go(data, r), 0);
    const std::string &text = texts[r - 1];
    ASSERT_EQ(f4memo_assign_n(d4field(data, "NOTE"), text.data(), unsigned(text.size())), 0);
  }
  ASSERT_EQ(d4go(data, 4), 0);
  d4delete(data);
  ASSERT_EQ(d4flush(data), 0);
  size_t before = Bytes("t.fpt").size();

  ASSERT_EQ(d4memo_compress(data), 0);
  // one: block 1; 1500 bytes: blocks 2-4; empty: none; 513 bytes: blocks
  // 5-6; 150000 bytes: blocks 7-299.
  const char *fields[] = {"0000000001", "0000000002", "0000000000", "0000000005", "0000000007"};
  for (long r = 1; r <= n; r++) EXPECT_EQ(NoteField(r), fields[r - 1]) << r;
  EXPECT_EQ(NextFreeBlock(), 300u);
  EXPECT_LT(Bytes("t.fpt").size(), before);
  EXPECT_EQ(Bytes("t.fpt").size(), 7u * 512 + 8 + 150000);
  for (long r = 1; r <= n; r++) EXPECT_EQ(Note(data, r), texts[r - 1]) << r;
  ASSERT_EQ(d4go(data, 4), 0);
  EXPECT_EQ(d4deleted(data), 1);  // a deleted record keeps its memo and its flag
  ASSERT_EQ(d4close(data), 0);
  EXPECT_NE(access(Path("t.tmp").c_str(), F_OK), 0);

  data = d4open(&c4_, Path("t.dbf").c_str());
  ASSERT_NE(data, nullptr);
  for (long r = 1; r <= n; r++) EXPECT_EQ(Note(data, r), texts[r - 1]) << r;
}

}  // namespace
}  // namespace talvo::test
