// Building index files: the layout of a fresh file (tag directory, header
// positions, empty tags, leaf layout, multi-level trees with correct
// sibling links, checked by the independent reader), filters, unique
// tags, the limits on expressions, the production flag, spooling through a
// work file, and rebuilding an index whose keys went stale.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <random>

#include "build_fixture.h"
#include "d4check.h"

namespace xbbuild_test {
namespace {

// The fourth TAG4INFO value is the unique setting and the fifth the descending flag, as the later
// tests show. NUM and DATE keep only live records, and DATE is descending. NAME has no filter, so
// deleted rows stay in it; Expected is called with live_only false for it.
const TAG4INFO kBoardTags[] = {{"NUM", "NUM", ".NOT. DELETED()", 0, 0},
                               {"DATE", "DATE", ".NOT. DELETED()", 0, 1},
                               {"NAME", "NAME", nullptr, 0, 0},
                               {nullptr, nullptr, nullptr, 0, 0}};

// The key of a whole number, built from its binary digits rather than by
// the engine's encoder: the IEEE double, high byte first, with 128 added to
// the first byte when the number is 0 or more and every byte complemented
// when it is negative. Exact for magnitudes below 2^53.
std::string NumKey(long n) {
  // Zero keeps all bits clear, so its key is 0x80 followed by seven zero bytes.
  uint64_t bits = 0;
  if (n != 0) {
    uint64_t magnitude = n < 0 ? uint64_t(-n) : uint64_t(n);
    int exponent = std::bit_width(magnitude) - 1;
    // The shift puts the leading 1 at bit 52 and the mask drops it, as IEEE stores it implicitly.
    // For n = 5: bit_width gives exponent 2, fraction is 1<<50, and the biased exponent is 1025,
    // so bits = 0x4014000000000000.
    uint64_t fraction = (magnitude << (52 - exponent)) & ((uint64_t(1) << 52) - 1);
    bits = (uint64_t(n < 0) << 63) | (uint64_t(exponent + 1023) << 52) | fraction;
  }
  std::string key(8, '\0');
  for (int i = 0; i < 8; i++) key[i] = char(bits >> (56 - 8 * i));
  // Adding 128 lifts non-negative keys above every negative one. 5 becomes C0 14 00…, while -5
  // (bits C0 14 00…) complemented becomes 3F EB FF…, so bytewise order matches numeric order, and
  // more negative numbers sort lower.
  if (n >= 0) {
    key[0] = char(key[0] + 128);
  } else {
    for (char &byte : key) byte = char(~byte);
  }
  return key;
}

// A fixed seed makes the rows repeatable. num lies in -1000..198999. The date is "2026" plus seven
// digits (11 characters, so a 14-byte key has three pad spaces). The name is one letter repeated 1
// to 9 times, and about one row in five is deleted.
std::vector<Row> RandomRows(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<Row> rows;
  for (int i = 0; i < n; i++) {
    Row row;
    row.num = long(rng() % 200000) - 1000;  // negative numbers too
    row.date = "2026" + std::to_string(1000000 + rng() % 9000000);
    row.name = std::string(1 + rng() % 9, char('a' + rng() % 26));
    row.deleted = rng() % 5 == 0;
    rows.push_back(row);
  }
  return rows;
}

// Builds the entry list a tag should hold. Record numbers are position + 1, matching MakeTable.
// Equal keys are ordered by record number, and the comparison with the reader's list is exact, so
// this order must match it. live_only drops deleted rows, as the ".NOT. DELETED()" filter does.
std::vector<OracleEntry> Expected(const std::vector<Row> &rows,
                                  std::string (*key)(const Row &), bool live_only) {
  std::vector<OracleEntry> out;
  for (size_t i = 0; i < rows.size(); i++)
    if (!live_only || !rows[i].deleted) out.push_back({key(rows[i]), uint32_t(i + 1)});
  std::sort(out.begin(), out.end(), [](const OracleEntry &a, const OracleEntry &b) {
    return a.key != b.key ? a.key < b.key : a.recno < b.recno;
  });
  return out;
}

// A short read only fails the expectation; the bytes not read stay zero.
std::string ReadNode(const std::string &path, long pos, size_t len = 512) {
  std::string node(len, '\0');
  int fd = open(path.c_str(), O_RDONLY);
  EXPECT_EQ(pread(fd, node.data(), len, pos), ssize_t(len));
  close(fd);
  return node;
}

TEST_F(BuildTest, EmptyTableGivesOneEmptyRootLeafPerTag) {
  DATA4 *data = MakeTable("board", {});
  INDEX4 *index = i4create(data, nullptr, kBoardTags);
  ASSERT_NE(index, nullptr);
  OracleFile file = Read(index);
  ASSERT_EQ(file.tags.size(), 3u);
  // With no records, each tag is a single node that is both root and leaf, with no keys and no
  // siblings (-1 on both sides).
  for (const OracleTag &tag : file.tags) {
    SCOPED_TRACE(tag.name);
    std::string node = ReadNode("board.cdx", tag.root);
    const unsigned char *n = reinterpret_cast<const unsigned char *>(node.data());
    EXPECT_EQ(x4attribute(n), x4root_leaf);
    EXPECT_EQ(x4num_keys(n), 0);
    EXPECT_EQ(x4leaf_free(n), 488);
    EXPECT_EQ(x4left(n), -1);
    EXPECT_EQ(x4right(n), -1);
  }
  d4tag_select(data, d4tag(data, "NUM"));
  EXPECT_EQ(d4seek(data, "1"), r4eof);
}

// The tag directory is sorted by upper-cased name, so "A" comes first. Header positions follow the
// list instead: "b", listed first, gets 1024 and "A" 2048. 0x60 is the options byte of a tag with
// neither filter nor uniqueness; compare 0x68 and 0x61 below.
TEST_F(BuildTest, TagDirectoryIsInNameOrderWithHeadersInListOrder) {
  DATA4 *data = MakeTable("board", {{1, "20260101", "x"}});
  const TAG4INFO tags[] = {{"b", "NAME", nullptr, 0, 0},
                           {"A", "DATE", nullptr, 0, 1},
                           {nullptr, nullptr, nullptr, 0, 0}};
  INDEX4 *index = i4create(data, nullptr, tags);
  ASSERT_NE(index, nullptr);
  OracleFile file = Read(index);
  ASSERT_EQ(file.tags.size(), 2u);
  EXPECT_EQ(file.tags[0].name, "A");
  EXPECT_EQ(file.tags[0].header_pos, 2048u);
  EXPECT_EQ(file.tags[0].descending, 1);
  EXPECT_EQ(file.tags[0].options, 0x60);
  EXPECT_EQ(file.tags[1].name, "B");
  EXPECT_EQ(file.tags[1].header_pos, 1024u);
  EXPECT_EQ(file.tags[1].expr, "NAME");
  // The tags as created keep the list order.
  EXPECT_STREQ(d4tag_next(data, nullptr)->alias, "B");
}

TEST_F(BuildTest, BuildsMultiLevelTreesThroughSpools) {
  std::vector<Row> rows = RandomRows(6000, 7);
  DATA4 *data = MakeTable("board", rows);
  // A small sort unit forces the sorter to spill to work files. The empty Files("TEMP") check then
  // shows those files are removed once the build ends.
  cb_.sort_unit_size = 2048;  // 512 entries in memory: several spools per tag
  INDEX4 *index = i4create(data, nullptr, kBoardTags);
  ASSERT_NE(index, nullptr);
  EXPECT_TRUE(Files("TEMP").empty());
  OracleFile file = Read(index);
  const OracleTag *num = file.tag("NUM");
  ASSERT_NE(num, nullptr);
  // 0x68 is 0x60 plus the filter bit, which kBoardTags sets on NUM.
  EXPECT_EQ(num->options, 0x68);
  EXPECT_EQ(num->filter, ".NOT. DELETED()");
  EXPECT_GE(num->depth, 2);
  EXPECT_TRUE(num->keys == Expected(rows, [](const Row &r) { return NumKey(r.num); }, true));
  EXPECT_TRUE(file.tag("DATE")->keys ==
              Expected(rows, [](const Row &r) { return Padded(r.date, 14); }, true));
  EXPECT_TRUE(file.tag("NAME")->keys ==
              Expected(rows, [](const Row &r) { return Padded(r.name, 10); }, false));
  // Every leaf uses the build's layout: record bits from the count alone.
  X4LAYOUT want = x4build_layout(14, 6000);
  int leaves = 0;
  for (uint32_t pos : file.tag("DATE")->nodes) {
    std::string node = ReadNode("board.cdx", pos);
    const unsigned char *n = reinterpret_cast<const unsigned char *>(node.data());
    if (!x4is_leaf(n)) continue;
    leaves++;
    std::vector<std::string> faults;
    OracleLeafLayout layout;
    OracleLeaf(n, 14, ' ', &faults, &layout);
    EXPECT_EQ(layout.rec_bits, want.rec_bits);
    EXPECT_EQ(layout.bytes, want.bytes);
  }
  EXPECT_GT(leaves, 10);
  // The engine finds its way through the new file.
  d4tag_select(data, d4tag(data, "DATE"));
  EXPECT_EQ(d4top(data), 0);
  // Rows[10]'s date is looked up; if that row is deleted, the filtered DATE tag does not hold it,
  // and the seek is expected to land after it (r4after) instead of on it.
  EXPECT_EQ(d4seek(data, rows[10].date.c_str()), rows[10].deleted ? r4after : 0);
  EXPECT_EQ(d4check(data, stdout), 0);
}

TEST_F(BuildTest, BranchesOfEveryTagHoldTheSmallestCapacityOfTheIndex) {
  // NUM (8-byte keys) would take 31 entries per branch and NAME (10) 27,
  // but DATE (14) takes only 22, and the build fills every tag's branches
  // to the smallest.
  std::vector<Row> rows = RandomRows(6000, 11);
  DATA4 *data = MakeTable("board", rows);
  INDEX4 *index = i4create(data, nullptr, kBoardTags);
  ASSERT_NE(index, nullptr);
  OracleFile file = Read(index);
  int smallest = x4branch_capacity(14);
  for (const char *name : {"NUM", "DATE", "NAME"}) {
    int fullest = 0;
    for (uint32_t pos : file.tag(name)->nodes) {
      std::string node = ReadNode("board.cdx", pos);
      const unsigned char *n = reinterpret_cast<const unsigned char *>(node.data());
      // Only branch nodes are counted. The fullest must equal the DATE capacity exactly: no branch
      // may exceed it, and at least one must be filled to it.
      if (!x4is_leaf(n)) fullest = std::max(fullest, x4num_keys(n));
    }
    EXPECT_EQ(fullest, smallest) << name;
  }
  EXPECT_EQ(d4check(data, stdout), 0);
}

// Both records fail "NUM > 100", so the tag behaves like one over an empty table: seek and top
// both give r4eof.
TEST_F(BuildTest, FilterThatNoRecordPassesGivesAnEmptyTag) {
  DATA4 *data = MakeTable("board", {{1, "20260101", "a"}, {2, "20260102", "b"}});
  const TAG4INFO tags[] = {{"BIG", "NUM", "NUM > 100", 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};
  INDEX4 *index = i4create(data, nullptr, tags);
  ASSERT_NE(index, nullptr);
  EXPECT_TRUE(Entries(index, "BIG").empty());
  d4tag_select(data, d4tag(data, "BIG"));
  EXPECT_EQ(d4seek(data, "1"), r4eof);
  EXPECT_EQ(d4top(data), r4eof);
}

// "same" is in records 1, 3 and 4. A tag that keeps going on duplicates keeps only the first
// record of each key, giving "other"→2 and "same"→1. The other two settings refuse the build and
// leave r4unique as the error code.
TEST_F(BuildTest, UniqueTagsOverEqualKeys) {
  const std::vector<Row> rows = {{5, "20260105", "same"}, {3, "20260103", "other"},
                                 {5, "20260105", "same"}, {1, "20260101", "same"}};
  struct Case {
    int unique;
    bool created;
    int error_code;
  } cases[] = {
      {r4unique_continue, true, 0},
      {r4unique, false, r4unique},
      {e4unique, false, r4unique},  // the build's -340 ends as code 20 in i4create
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.unique);
    char name[16];
    // The absolute value gives each case its own table and index file name, so no case meets the
    // files of an earlier one.
    snprintf(name, sizeof name, "u%d", c.unique < 0 ? -c.unique : c.unique);
    DATA4 *data = MakeTable(name, rows);
    const TAG4INFO tags[] = {{"NAME", "NAME", nullptr, c.unique, 0},
                             {nullptr, nullptr, nullptr, 0, 0}};
    INDEX4 *index = i4create(data, nullptr, tags);
    EXPECT_EQ(index != nullptr, c.created);
    EXPECT_EQ(cb_.error_code, c.error_code);
    // Resetting the error code lets the next case start from zero.
    e4set(&cb_, 0);
    if (index != nullptr) {
      std::vector<OracleEntry> want = {{Padded("other", 10), 2}, {Padded("same", 10), 1}};
      EXPECT_TRUE(Entries(index, "NAME") == want);
      EXPECT_EQ(Read(index).tags[0].options, 0x61);
    }
    d4close(data);
  }
}

TEST_F(BuildTest, ExpressionSourceLongerThanTheLimitIsRefused) {
  DATA4 *data = MakeTable("board", {{1, "20260101", "a"}});
  std::string long_key = "NAME";
  while (long_key.size() < 255) long_key += "+NAME";
  for (bool in_filter : {false, true}) {
    SCOPED_TRACE(in_filter);
    std::string filter = long_key + " = ''";
    const TAG4INFO tags[] = {{"T", in_filter ? "NAME" : long_key.c_str(),
                              in_filter ? filter.c_str() : nullptr, 0, 0},
                             {nullptr, nullptr, nullptr, 0, 0}};
    EXPECT_EQ(i4create(data, in_filter ? "f" : "k", tags), nullptr);
    EXPECT_EQ(cb_.error_code, e4index);
    e4set(&cb_, 0);
  }
}

TEST_F(BuildTest, ProductionIndexSetsTheTableFlag) {
  DATA4 *data = MakeTable("board", {{1, "20260101", "a"}});
  const TAG4INFO tags[] = {{"NUM", "NUM", nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};
  ASSERT_NE(i4create(data, "extra", tags), nullptr);
  // Byte 28 of the table header holds the production flag. An index created under its own name
  // ("extra") leaves it 0; the nullptr-named index sets it to 1. After reopening, NUM is there
  // without i4open.
  EXPECT_EQ(ReadNode("board.dbf", 0, 32)[28], 0);
  ASSERT_EQ(access("extra.cdx", F_OK), 0);
  ASSERT_NE(i4create(data, nullptr, tags), nullptr);
  EXPECT_EQ(ReadNode("board.dbf", 0, 32)[28], 1);
  ASSERT_EQ(d4close(data), 0);
  data = d4open(&cb_, "board");
  ASSERT_NE(data, nullptr);
  EXPECT_NE(d4tag(data, "NUM"), nullptr);  // opened with the table
  // Safety: an existing index file is never overwritten.
  EXPECT_EQ(i4create(data, "extra", tags), nullptr);
}

TEST_F(BuildTest, ReindexRebuildsStaleKeys) {
  std::vector<Row> rows = RandomRows(800, 3);
  DATA4 *data = MakeTable("board", rows);
  ASSERT_NE(i4create(data, nullptr, kBoardTags), nullptr);
  ASSERT_EQ(d4close(data), 0);
  // Change the records behind the index's back.
  cb_.auto_open = 0;
  data = d4open(&cb_, "board");
  ASSERT_NE(data, nullptr);
  for (long rec = 1; rec <= 800; rec += 3) {
    ASSERT_EQ(d4go(data, rec), 0);
    rows[size_t(rec - 1)].num = rec * 7;
    rows[size_t(rec - 1)].deleted = !rows[size_t(rec - 1)].deleted;
    f4assign_long(d4field(data, "NUM"), rec * 7);
    if (rows[size_t(rec - 1)].deleted) d4delete(data); else d4recall(data);
  }
  ASSERT_EQ(d4close(data), 0);
  cb_.auto_open = 1;
  data = d4open(&cb_, "board");
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(d4reindex(data), 0);
  INDEX4 *index = static_cast<INDEX4 *>(l4first(&data->indexes));
  OracleFile file = Read(index);
  EXPECT_TRUE(file.tag("NUM")->keys ==
              Expected(rows, [](const Row &r) { return NumKey(r.num); }, true));
  // Opened tags are listed by name, so their headers now follow that order.
  EXPECT_EQ(file.tag("DATE")->header_pos, 1024u);
  EXPECT_EQ(file.tag("NAME")->header_pos, 2048u);
  EXPECT_EQ(file.tag("NUM")->header_pos, 3072u);
  // No free nodes remain after the rebuild.
  EXPECT_EQ(file.free_head, 0u);
  EXPECT_EQ(d4check(data, stdout), 0);
  // Appends after the rebuild keep the tags right.
  ASSERT_EQ(d4append_start(data, 0), 0);
  d4blank(data);
  f4assign_long(d4field(data, "NUM"), 999999);
  ASSERT_EQ(d4append(data), 0);
  d4tag_select(data, d4tag(data, "NUM"));
  EXPECT_EQ(d4bottom(data), 0);
  // 999999 exceeds every num in rows (at most 198999, or 5600 from the edits), so the new record
  // 801 is last in NUM.
  EXPECT_EQ(d4recno(data), 801);
}

TEST_F(BuildTest, SearchIndexKeepsItsOwnExtension) {
  std::vector<Row> rows = {{1, "20260101", "a"}, {2, "20260102", "b"}, {3, "20260103", "c"}};
  rows[1].deleted = true;
  DATA4 *data = MakeTable("board", rows);
  ASSERT_EQ(mkdir("Temp", 0755), 0);
  // "'0' $ DATE" holds for every date here, so only .NOT. DELETED() decides. Deleted record 2 is
  // left out, and the bottom after reopening is record 3.
  const TAG4INFO tags[] = {{"DATE", "DATE", "'0' $ DATE .AND. .NOT. DELETED()", 0, 0},
                           {nullptr, nullptr, nullptr, 0, 0}};
  INDEX4 *index = i4create(data, "Temp/i77.idx", tags);
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(access("Temp/i77.idx", F_OK), 0);
  std::vector<OracleEntry> want = {{Padded("20260101", 14), 1}, {Padded("20260103", 14), 3}};
  EXPECT_TRUE(Entries(index, "DATE") == want);
  ASSERT_EQ(i4close(index), 0);
  index = i4open(data, "Temp/i77.idx");
  ASSERT_NE(index, nullptr);
  d4tag_select(data, i4tag(index, "DATE"));
  EXPECT_EQ(d4bottom(data), 0);
  EXPECT_EQ(d4recno(data), 3);
}

TEST_F(BuildTest, ReindexReportsALockHeldElsewhere) {
  DATA4 *data = MakeTable("board", {{1, "20260101", "a"}});
  INDEX4 *index = i4create(data, nullptr, kBoardTags);
  ASSERT_NE(index, nullptr);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  // The child locks one byte at the append-lock offset and then writes to the pipe. The parent's
  // read returns only after the lock is held, so i4reindex surely meets it.
  if (child == 0) {
    int fd = open("board.cdx", O_RDWR);
    lseek(fd, lock4append_offset, SEEK_SET);
    if (lockf(fd, F_LOCK, 1) == 0 && write(ready[1], "x", 1) == 1) sleep(5);
    _exit(0);
  }
  char byte;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  // With one lock attempt, i4reindex gives up at once with r4locked instead of waiting. Killing
  // the child releases its lock, so the second reindex succeeds.
  cb_.lock_attempts = 1;
  EXPECT_EQ(i4reindex(index), r4locked);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_EQ(i4reindex(index), 0);
}

TEST_F(BuildTest, CreateWithTagListMakesTheProductionIndex) {
  const FIELD4INFO fields[] = {{"NUM", 'N', 6, 0}, {"DATE", 'C', 14, 0}, {nullptr, 0, 0, 0}};
  const TAG4INFO tags[] = {{"NUM", "NUM", ".NOT. DELETED()", 0, 0},
                           {nullptr, nullptr, nullptr, 0, 0}};
  // Passing a tag list to d4create also makes the production index made.cdx. Reopening opens its
  // NUM tag with the table, and the seek finds the one appended record.
  DATA4 *data = d4create(&cb_, "made", fields, tags);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(access("made.cdx", F_OK), 0);
  ASSERT_EQ(d4append_start(data, 0), 0);
  d4blank(data);
  f4assign_long(d4field(data, "NUM"), 12);
  ASSERT_EQ(d4append(data), 0);
  ASSERT_EQ(d4close(data), 0);
  data = d4open(&cb_, "made");
  ASSERT_NE(data, nullptr);
  TAG4 *tag = d4tag(data, "NUM");
  ASSERT_NE(tag, nullptr);
  d4tag_select(data, tag);
  EXPECT_EQ(d4seek(data, "12"), 0);
  EXPECT_EQ(d4recno(data), 1);
}

}  // namespace
}  // namespace xbbuild_test
