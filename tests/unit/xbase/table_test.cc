// Tables: the DBF layout written by create, opening, navigation in physical
// order, appending, deleting, recalling and writing records back.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <set>

#include "xbase_fixture.h"

namespace xbase_test {
namespace {

class TableTest : public EngineTest {};

// Casts through unsigned char so header bytes above 0x7F, such as the version byte 0xF5, compare
// as 0 to 255 rather than as negative chars.
unsigned Byte(const std::string &bytes, size_t at) { return static_cast<unsigned char>(bytes[at]); }

// kPeople has four fields (NAME C20, AGE N3, a width-8 field, NOTE M10), so the header is 32 bytes
// plus four 32-byte descriptors plus the 0x0D terminator, and the empty table ends with the 0x1A
// mark: 32 + 128 + 1 + 1 = 162 bytes.
TEST_F(TableTest, CreateWritesTheHeaderAndDescriptors) {
  DATA4 *data = d4create(&cb, Path("people").c_str(), kPeople, nullptr);
  ASSERT_NE(data, nullptr);
  EXPECT_STREQ(d4alias(data), "people");
  ASSERT_EQ(d4close(data), 0);
  std::string bytes = Bytes("people.dbf");
  ASSERT_EQ(bytes.size(), 162u);
  // 0xF5 is the version byte written for a table with a memo field; the plain table below gets
  // 0x03.
  EXPECT_EQ(Byte(bytes, 0), 0xF5u);
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  // The year byte holds years since 1900, as tm_year does, and the month byte holds 1 to 12.
  EXPECT_EQ(Byte(bytes, 1), static_cast<unsigned>(local.tm_year));
  EXPECT_EQ(Byte(bytes, 2), static_cast<unsigned>(local.tm_mon + 1));
  // Bytes 4-7 hold the record count as a little-endian 32-bit value, zero for a new table.
  EXPECT_EQ(bytes.substr(4, 4), std::string(4, '\0'));
  // The header length is little-endian in bytes 8-9: 32 + 4 * 32 + 1 = 161, the offset of the
  // first record.
  EXPECT_EQ(Byte(bytes, 8) | Byte(bytes, 9) << 8, 161u);
  // The record length is the deletion flag plus every width: 1 + 20 + 3 + 8 + 10 = 42.
  EXPECT_EQ(Byte(bytes, 10) | Byte(bytes, 11) << 8, 42u);
  EXPECT_EQ(bytes.substr(12, 20), std::string(20, '\0'));
  // Each descriptor starts with an 11-byte name padded with zero bytes, has the type at offset 11
  // and the width at offset 16.
  EXPECT_EQ(bytes.substr(32, 11), std::string("NAME\0\0\0\0\0\0\0", 11));
  EXPECT_EQ(bytes[32 + 11], 'C');
  EXPECT_EQ(Byte(bytes, 32 + 16), 20u);
  EXPECT_EQ(bytes[64 + 11], 'N');
  EXPECT_EQ(Byte(bytes, 64 + 16), 3u);
  EXPECT_EQ(Byte(bytes, 96 + 16), 8u);
  EXPECT_EQ(bytes[128 + 11], 'M');
  EXPECT_EQ(Byte(bytes, 128 + 16), 10u);
  EXPECT_EQ(Byte(bytes, 160), 0x0Du);
  EXPECT_EQ(Byte(bytes, 161), 0x1Au);
  // A single 512-byte block, which is all a memo file holds before any memo is stored.
  EXPECT_EQ(Bytes("people.fpt").size(), 512u);
}

TEST_F(TableTest, WideCharacterFieldsAndPlainTables) {
  // The lowercase 'c' is stored as 'C', and the width 300 does not fit one byte, so it spills into
  // the decimals byte.
  const FIELD4INFO wide[] = {{"TEXT", 'c', 300, 0}, {"OK", 'L', 1, 0}, {"PRICE", 'N', 8, 2},
                             {"ODD", 'X', 5, 3},    {nullptr, 0, 0, 0}};
  DATA4 *data = d4create(&cb, Path("wide.dbf").c_str(), wide, nullptr);
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(d4close(data), 0);
  std::string bytes = Bytes("wide.dbf");
  EXPECT_EQ(Byte(bytes, 0), 0x03u);
  // 300 = 256 + 44, so the width byte holds 44 and the next byte holds 1.
  EXPECT_EQ(Byte(bytes, 32 + 16), 44u);
  EXPECT_EQ(Byte(bytes, 32 + 17), 1u);
  EXPECT_EQ(Byte(bytes, 96 + 17), 2u);   // decimals of PRICE
  EXPECT_EQ(Byte(bytes, 128 + 16), 0u);  // unknown type: no width
  // ODD adds nothing: 1 flag + 300 + 1 + 8 = 310.
  EXPECT_EQ(Byte(bytes, 10) | Byte(bytes, 11) << 8, 1u + 300 + 1 + 8);
  data = d4open(&cb, Path("wide").c_str());
  ASSERT_NE(data, nullptr);
  // Field lookup is case-insensitive here: "text" finds TEXT.
  FIELD4 *text = d4field(data, "text");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(f4len(text), 300);
  EXPECT_EQ(f4type(text), 'C');
  EXPECT_EQ(f4decimals(d4field(data, "PRICE")), 2);
  EXPECT_EQ(d4num_fields(data), 4);
  // d4field_j counts from 1; field 2 starts after the flag and the 300-byte TEXT, at offset 301.
  EXPECT_EQ(d4field_j(data, 2)->offset, 301);
  EXPECT_EQ(d4field_j(data, 0), nullptr);
  EXPECT_EQ(d4field_j(data, 5), nullptr);
  EXPECT_EQ(Bytes("wide.fpt"), "");  // no memo file for a plain table
}

TEST_F(TableTest, CreateRefusals) {
  DATA4 *data = MakeTable("t", kPlain, 0);
  ASSERT_NE(data, nullptr);
  // With create_error cleared, an existing file makes d4create return null and leave r4no_create
  // in error_code.
  cb.create_error = 0;
  EXPECT_EQ(d4create(&cb, Path("t").c_str(), kPlain, nullptr), nullptr);  // safety
  EXPECT_EQ(cb.error_code, r4no_create);
  cb.error_code = 0;
  cb.error_off = 1;
  // 1 + 65000 + 600 = 65601 does not fit the 16-bit record length in the header.
  const FIELD4INFO huge[] = {{"A", 'C', 65000, 0}, {"B", 'C', 600, 0}, {nullptr, 0, 0, 0}};
  EXPECT_EQ(d4create(&cb, Path("huge").c_str(), huge, nullptr), nullptr);
  EXPECT_EQ(cb.error_code, e4record_len);
  cb.error_code = 0;
  // A numeric field 300 wide is refused as a bad field type.
  const FIELD4INFO wide_number[] = {{"N", 'N', 300, 0}, {nullptr, 0, 0, 0}};
  EXPECT_EQ(d4create(&cb, Path("num").c_str(), wide_number, nullptr), nullptr);
  EXPECT_EQ(cb.error_code, e4field_type);
}

TEST_F(TableTest, OpenAddsTheExtensionAndFindsAliases) {
  DATA4 *data = MakeTable("Board", kPlain, 2);
  ASSERT_NE(data, nullptr);
  DATA4 *second = d4open(&cb, Path("Board.dbf").c_str());
  ASSERT_NE(second, nullptr);
  // Aliases are cut to 10 characters.
  d4alias_set(second, "OTHER_NAME_TOO_LONG");
  EXPECT_STREQ(d4alias(second), "OTHER_NAME");
  EXPECT_EQ(d4data(&cb, "Board"), data);
  EXPECT_EQ(d4data(&cb, "OTHER_NAME"), second);
  // Alias lookup is case-sensitive: "board" does not find "Board".
  EXPECT_EQ(d4data(&cb, "board"), nullptr);
  EXPECT_EQ(d4reccount(second), 2);
  EXPECT_EQ(d4close_all(&cb), 0);
  EXPECT_EQ(d4data(&cb, "Board"), nullptr);

  // With open_error cleared, a missing file gives null and r4no_open instead of an error.
  cb.open_error = 0;
  EXPECT_EQ(d4open(&cb, Path("absent").c_str()), nullptr);
  EXPECT_EQ(cb.error_code, r4no_open);
  // Unlike the e4memory state in the error-state test, the r4no_open left in error_code does not
  // stop this open.
  EXPECT_NE(d4open(&cb, Path("Board").c_str()), nullptr);  // a quiet code does not block
}

TEST_F(TableTest, EmptyTableNavigation) {
  DATA4 *data = MakeTable("t", kPlain, 0);
  ASSERT_NE(data, nullptr);
  // A freshly opened table has no current record, shown as -1.
  EXPECT_EQ(d4recno(data), -1);
  EXPECT_EQ(d4top(data), r4eof);
  EXPECT_EQ(d4bof(data), 1);
  EXPECT_EQ(d4eof(data), 1);
  // On an empty table d4top sets both bof and eof and stands on reccount + 1 = 1.
  EXPECT_EQ(d4recno(data), 1);
  EXPECT_EQ(d4bottom(data), r4eof);
  EXPECT_EQ(d4skip(data, -1), r4bof);
  EXPECT_EQ(d4skip(data, 1), r4eof);
  // With go_error cleared, going to a record that is not there returns r4entry and leaves no
  // current record.
  cb.go_error = 0;
  EXPECT_EQ(d4go(data, 1), r4entry);
  EXPECT_EQ(d4recno(data), -1);
}

TEST_F(TableTest, PhysicalOrderNavigation) {
  DATA4 *data = MakeTable("t", kPlain, 3);
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(d4top(data), 0);
  EXPECT_EQ(d4recno(data), 1);
  EXPECT_EQ(f4long(d4field(data, "AGE")), 1);
  // Skipping before record 1 stays on record 1 and sets bof.
  EXPECT_EQ(d4skip(data, -1), r4bof);
  EXPECT_EQ(d4recno(data), 1);
  EXPECT_EQ(d4bof(data), 1);
  EXPECT_EQ(d4skip(data, 2), 0);
  EXPECT_EQ(d4recno(data), 3);
  EXPECT_EQ(d4bof(data), 0);
  EXPECT_EQ(d4skip(data, 1), r4eof);
  // Skipping past record 3 stands on reccount + 1 = 4 with eof set, and the buffer is blanked:
  // NAME reads 20 spaces.
  EXPECT_EQ(d4recno(data), 4);
  EXPECT_EQ(d4eof(data), 1);
  EXPECT_STREQ(f4str(d4field(data, "NAME")), std::string(20, ' ').c_str());
  EXPECT_EQ(d4skip(data, -1), 0);  // from end of file back to the last record
  EXPECT_EQ(d4recno(data), 3);
  // From record 3, ten steps back stops at record 1 with r4bof.
  EXPECT_EQ(d4skip(data, -10), r4bof);
  EXPECT_EQ(d4recno(data), 1);
  EXPECT_EQ(d4bottom(data), 0);
  EXPECT_EQ(d4recno(data), 3);
  EXPECT_EQ(d4skip(data, 5), r4eof);
  EXPECT_EQ(d4go(data, 2), 0);
  EXPECT_STREQ(f4str(d4field(data, "NAME")), "row2                ");
  // A skip of 0 keeps the current record.
  EXPECT_EQ(d4skip(data, 0), 0);
  EXPECT_EQ(d4recno(data), 2);
}

TEST_F(TableTest, GoAndSkipErrors) {
  DATA4 *data = MakeTable("t", kPlain, 2);
  ASSERT_NE(data, nullptr);
  cb.error_off = 1;
  // Records 3 (past the 2 that exist), 0 and -4 give r4entry while go_error is 0, and e4read when
  // it is 1; every case leaves rec_num at -1.
  struct Case { long rec; int go_error; int result; } cases[] = {
      {3, 0, r4entry}, {0, 0, r4entry}, {-4, 0, r4entry}, {3, 1, e4read}, {100, 1, e4read}};
  for (const Case &c : cases) {
    cb.error_code = 0;
    cb.go_error = c.go_error;
    EXPECT_EQ(d4go(data, c.rec), c.result) << c.rec;
    EXPECT_EQ(data->rec_num, -1);
  }
  cb.error_code = 0;
  // After the failed go there is no current record, so a skip reports e4info.
  EXPECT_EQ(d4skip(data, 1), e4info);  // no current record
  cb.error_code = 0;
  // With skip_error cleared, the same skip returns -1 and sets no error.
  cb.skip_error = 0;
  EXPECT_EQ(d4skip(data, 1), -1);
  EXPECT_EQ(cb.error_code, 0);
}

TEST_F(TableTest, ErrorStateStopsEveryOperation) {
  DATA4 *data = MakeTable("t", kPlain, 2);
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(d4go(data, 1), 0);
  // A nonzero error_code makes each call below return -1 or null without doing anything.
  cb.error_code = e4memory;
  EXPECT_EQ(d4go(data, 2), -1);
  EXPECT_EQ(d4top(data), -1);
  EXPECT_EQ(d4skip(data, 1), -1);
  EXPECT_EQ(d4reccount(data), -1);
  EXPECT_EQ(d4recno(data), -1);
  EXPECT_EQ(d4append_blank(data), -1);
  EXPECT_EQ(d4deleted(data), -1);
  EXPECT_EQ(d4open(&cb, Path("t").c_str()), nullptr);
  FIELD4 *name = &data->fields[0];
  f4assign(name, "ignored");
  EXPECT_EQ(f4long(&data->fields[1]), -1);
  EXPECT_STREQ(f4str(name), "");
  // Clearing the error shows record 1 unchanged, so the f4assign above was dropped.
  e4set(&cb, 0);
  EXPECT_STREQ(f4str(name), "row1                ");
}

TEST_F(TableTest, AppendWritesRecordCountAndEndMark) {
  DATA4 *data = MakeTable("t", kPlain, 0);
  ASSERT_NE(data, nullptr);
  // Starts an append without copying memos; until d4append the record number is 0.
  ASSERT_EQ(d4append_start(data, 0), 0);
  EXPECT_EQ(d4recno(data), 0);
  d4blank(data);
  f4assign(d4field(data, "NAME"), "first");
  f4assign_long(d4field(data, "BORN"), 2451545);
  ASSERT_EQ(d4append(data), 0);
  EXPECT_EQ(d4recno(data), 1);
  // d4append leaves the new record locked but not the append position.
  EXPECT_EQ(d4lock_test(data, 1), 1);  // the new record stays locked
  EXPECT_EQ(d4lock_test_append(data), 0);
  ASSERT_EQ(d4append_blank(data), 0);
  EXPECT_EQ(d4recno(data), 2);
  EXPECT_EQ(d4reccount(data), 2);
  std::string bytes = Bytes("t.dbf");
  // kPlain's header is 129 bytes (three descriptors) and its records 32 bytes, so two records and
  // the end mark make 129 + 64 + 1 = 194.
  ASSERT_EQ(bytes.size(), 129u + 2 * 32 + 1);
  EXPECT_EQ(bytes[4], 2);
  // Record 1: flag ' ', "first" padded to 20, the blank 3-wide AGE, then the 8-character date the
  // long 2451545 was stored as.
  EXPECT_EQ(bytes.substr(129, 32), " first" + std::string(15 + 3, ' ') + "20000101");
  EXPECT_EQ(bytes.substr(161, 32), std::string(32, ' '));
  EXPECT_EQ(bytes.back(), 0x1A);
}

TEST_F(TableTest, DeleteRecallAndWriteBack) {
  DATA4 *data = MakeTable("t", kPlain, 3);
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(d4go(data, 2), 0);
  // Passing -1 only reads the changed flag.
  EXPECT_EQ(d4changed(data, -1), 0);
  d4delete(data);
  EXPECT_EQ(d4deleted(data), 1);
  EXPECT_EQ(d4changed(data, -1), 1);
  // Record 2's deletion flag is byte 129 + 32 = 161 of the file.
  ASSERT_EQ(d4go(data, 3), 0);  // the move writes record 2
  EXPECT_EQ(Bytes("t.dbf")[129 + 32], '*');
  ASSERT_EQ(d4go(data, 2), 0);
  EXPECT_EQ(d4deleted(data), 1);
  d4recall(data);
  ASSERT_EQ(d4flush(data), 0);
  EXPECT_EQ(Bytes("t.dbf")[129 + 32], ' ');

  f4assign(d4field(data, "NAME"), "dropped");
  // Passing 0 clears the flag and returns its old value, so the next move writes nothing and the
  // assignment is lost.
  EXPECT_EQ(d4changed(data, 0), 1);  // cleared: nothing is written
  ASSERT_EQ(d4go(data, 1), 0);
  ASSERT_EQ(d4go(data, 2), 0);
  EXPECT_STREQ(f4str(d4field(data, "NAME")), "row2                ");

  f4assign(d4field(data, "NAME"), "to record 3");
  // d4write stores the current buffer as record 3, not record 2, and clears the changed flag.
  ASSERT_EQ(d4write(data, 3), 0);
  EXPECT_EQ(d4changed(data, -1), 0);
  ASSERT_EQ(d4go(data, 3), 0);
  EXPECT_STREQ(f4str(d4field(data, "NAME")), "to record 3         ");
}

TEST_F(TableTest, CloseWritesTheChangedRecordAndTheDate) {
  DATA4 *data = MakeTable("t", kPlain, 2);
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(d4close(data), 0);
  std::string bytes = Bytes("t.dbf");
  // Byte 1 is the header's year, so 80 marks a date the engine did not write.
  bytes[1] = 80;  // an old update date
  dir.Write("t.dbf", bytes);
  data = d4open(&cb, Path("t").c_str());
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(d4go(data, 1), 0);
  ASSERT_EQ(d4close(data), 0);
  // Moving without a change writes nothing at close, so the header date stays.
  EXPECT_EQ(Bytes("t.dbf")[1], 80);  // nothing written: date kept
  // An append writes the date with the count; closing writes no header again.
  data = d4open(&cb, Path("t").c_str());
  ASSERT_EQ(d4append_start(data, 0), 0);
  f4assign(d4field(data, "NAME"), "appended");
  ASSERT_EQ(d4append(data), 0);
  bytes = Bytes("t.dbf");
  EXPECT_NE(bytes[1], 80);
  bytes[1] = 80;
  dir.Write("t.dbf", bytes);
  ASSERT_EQ(d4close(data), 0);
  bytes = Bytes("t.dbf");
  EXPECT_EQ(bytes[1], 80);
  EXPECT_EQ(bytes[4], 3);  // the count written by the append
  data = d4open(&cb, Path("t").c_str());
  ASSERT_EQ(d4go(data, 1), 0);
  f4assign(d4field(data, "NAME"), "closing");
  cb.error_off = 1;
  // Puts an error in place before closing; close still writes the changed record and the new date,
  // then returns that code.
  e4(&cb, e4field_name, "an earlier error");
  EXPECT_EQ(d4close(data), e4field_name);  // closing still works, the code comes back
  bytes = Bytes("t.dbf");
  EXPECT_NE(bytes[1], 80);
  // Record 1's NAME starts at 129 + 1 = 130.
  EXPECT_EQ(bytes.substr(130, 7), "closing");
}

TEST_F(TableTest, UniqueKeyErrorDropsTheChangedRecordOnClose) {
  DATA4 *data = MakeTable("t", kPlain, 1);
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(d4go(data, 1), 0);
  f4assign(d4field(data, "NAME"), "rejected");
  cb.error_off = 1;
  // With e4unique pending, close returns that code and discards the changed record instead of
  // writing it.
  e4(&cb, e4unique, nullptr);
  EXPECT_EQ(d4close(data), e4unique);
  EXPECT_EQ(Bytes("t.dbf").substr(130, 4), "row1");
}

// Writes a record count into bytes 4-7 of a table's header, as another
// process's append does.
void SetHeaderCount(const std::string &path, uint32_t count) {
  // Little-endian: a count of 13 becomes {13, 0, 0, 0}.
  const unsigned char bytes[4] = {static_cast<unsigned char>(count), static_cast<unsigned char>(count >> 8),
                                  static_cast<unsigned char>(count >> 16),
                                  static_cast<unsigned char>(count >> 24)};
  int fd = open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  // pwrite at offset 4 changes only the count and leaves the rest of the file as it was.
  EXPECT_EQ(pwrite(fd, bytes, sizeof bytes, 4), ssize_t(sizeof bytes));
  close(fd);
}

TEST_F(TableTest, RecordCountIsReadFreshUnlessLocked) {
  DATA4 *data = MakeTable("t", kPlain, 2);
  ASSERT_NE(data, nullptr);
  DATA4 *other = d4open(&cb, Path("t").c_str());
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(d4reccount(other), 2);
  ASSERT_EQ(d4append_blank(data), 0);
  // Without a lock, each d4reccount rereads the header, so the other handle sees the append at
  // once.
  EXPECT_EQ(d4reccount(other), 3);  // another handle's append is seen at once
  EXPECT_EQ(other->count_last_seen, 3);
  // count_last_seen records the header's value while num_recs stays -1.
  EXPECT_EQ(other->num_recs, -1);

  // While the handle holds the append or the file lock nobody else can
  // append, so the count it read is kept; unlocking makes it read again.
  struct Lock {
    const char *name;
    int (*lock)(DATA4 *);
    int (*unlock)(DATA4 *);
  };
  const Lock locks[] = {{"append lock", d4lock_append, d4unlock_append},
                        {"file lock", d4lock_file, d4unlock_file}};
  for (const Lock &l : locks) {
    SCOPED_TRACE(l.name);
    long before = d4reccount(other);
    ASSERT_EQ(l.lock(other), 0);
    EXPECT_EQ(d4reccount(other), before);
    // Raises the header count by 10 behind the handle, for example from 3 to 13; the locked handle
    // still reports 3, and after unlocking it reports 13.
    SetHeaderCount(Path("t.dbf"), uint32_t(before + 10));
    EXPECT_EQ(d4reccount(other), before);
    ASSERT_EQ(l.unlock(other), 0);
    EXPECT_EQ(d4reccount(other), before + 10);
  }
}

TEST_F(TableTest, AppendStartKeepsMemoCopies) {
  DATA4 *data = MakeTable("people", kPeople, 1);
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(d4go(data, 1), 0);
  FIELD4 *note = d4field(data, "NOTE");
  ASSERT_EQ(f4memo_assign(note, "a memo text"), 0);
  ASSERT_EQ(d4flush(data), 0);
  ASSERT_EQ(d4go(data, 1), 0);
  // f4long on a memo field reads its block number, which is above 0 once a memo is stored.
  long first_block = f4long(note);
  EXPECT_GT(first_block, 0);
  // Passing 1 copies the memos, so the new record gets fresh blocks with the same text.
  ASSERT_EQ(d4append_start(data, 1), 0);
  ASSERT_EQ(d4append(data), 0);
  EXPECT_EQ(d4recno(data), 2);
  EXPECT_GT(f4long(note), first_block);  // its own copy
  ASSERT_EQ(d4go(data, 2), 0);
  EXPECT_STREQ(f4memo_str(note), "a memo text");
  ASSERT_EQ(d4append_blank(data), 0);
  // A blank append leaves the memo field's 10 bytes as spaces: no block.
  EXPECT_EQ(std::string(f4ptr(note), 10), std::string(10, ' '));
}

TEST_F(TableTest, MissingMemoFileFailsTheOpen) {
  DATA4 *data = MakeTable("people", kPeople, 1);
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(d4close(data), 0);
  // Removing the memo file makes the open of a table with a memo field fail.
  ASSERT_EQ(unlink(Path("people.fpt").c_str()), 0);
  cb.error_off = 1;
  EXPECT_EQ(d4open(&cb, Path("people").c_str()), nullptr);
  EXPECT_EQ(cb.error_code, e4open);
  // The failed open leaves no handle on the data list.
  EXPECT_EQ(cb.data_list.n_link, 0);
}

// Closed handles go back to the pool and are handed out again, so opening
// and closing the same number of tables round after round reuses the same
// handles instead of taking new memory.
TEST_F(TableTest, HandlesComeFromThePoolAndGoBack) {
  std::set<DATA4 *> first_round;
  for (int round = 0; round < 3; round++) {
    SCOPED_TRACE(round);
    std::set<DATA4 *> handles;
    for (int i = 0; i < 7; i++) {
      // Only the first open of round 0 creates the table; the others reopen it.
      DATA4 *data = i == 0 && round == 0 ? MakeTable("t", kPlain, 1) : d4open(&cb, Path("t").c_str());
      ASSERT_NE(data, nullptr);
      handles.insert(data);
    }
    // Seven distinct handles are open together in each round.
    EXPECT_EQ(handles.size(), 7u);
    EXPECT_EQ(cb.data_list.n_link, 7);
    EXPECT_EQ(d4close_all(&cb), 0);
    EXPECT_EQ(cb.data_list.n_link, 0);
    if (round == 0) first_round = handles;
    // Rounds 1 and 2 must be handed exactly the seven handles of round 0.
    EXPECT_EQ(handles, first_round);
  }
}

}  // namespace
}  // namespace xbase_test
