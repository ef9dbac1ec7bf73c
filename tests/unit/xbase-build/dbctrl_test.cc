// The database access wrapper: what the start-up settings do, opening or
// creating a table in a (new) directory, a missing table, counting tag
// entries and closing everything.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "build_fixture.h"
#include "dbctrl.h"
#include "t4tag.h"

namespace xbbuild_test {
namespace {

const FIELD4INFO kFields[] = {{"NUM", 'N', 6, 0}, {"BODY", 'M', 10, 0}, {nullptr, 0, 0, 0}};
const TAG4INFO kTags[] = {{"NUM", "NUM", ".NOT. DELETED()", 0, 0},
                          {nullptr, nullptr, nullptr, 0, 0}};

class DbctrlTest : public BuildTest {
 protected:
  void SetUp() override {
    BuildTest::SetUp();
    dbSettings(&cb);
  }
  void TearDown() override {
    dbFinish();
    BuildTest::TearDown();
  }
};

// Whether another process holds a lock anywhere in the first 2 GiB of path,
// asked from a child with F_GETLK (a process never sees its own locks).
bool LockedByOther(const std::string &path) {
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(path.c_str(), O_RDWR);
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_len = 0x80000000L;
    _exit(fd >= 0 && fcntl(fd, F_GETLK, &fl) == 0 && fl.l_type != F_UNLCK ? 1 : 0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

// The start-up settings by what they do. A create never replaces a table and
// says nothing when it cannot.
TEST_F(DbctrlTest, CreateNeverOverwritesAndStaysQuiet) {
  ASSERT_NE(dbOpen(".", "board.dbf", kFields, kTags), nullptr);
  dbFinish();
  dbSettings(&cb);
  std::ifstream file("board.dbf", std::ios::binary);
  std::string before((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  testing::internal::CaptureStdout();
  DATA4 *again = d4create(&cb, "board.dbf", kFields, nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(again, nullptr);
  EXPECT_EQ(cb.error_code, r4no_create);
  std::ifstream reread("board.dbf", std::ios::binary);
  EXPECT_TRUE(std::string((std::istreambuf_iterator<char>(reread)), std::istreambuf_iterator<char>()) ==
              before);
}

// A tag read from its file refuses a duplicate key with the error -340.
TEST_F(DbctrlTest, DuplicateInAUniqueTagIsAnError) {
  const TAG4INFO unique[] = {{"NUM", "NUM", nullptr, r4unique, 0}, {nullptr, nullptr, nullptr, 0, 0}};
  DATA4 *data = dbOpen(".", "board.dbf", kFields, unique);
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(d4append_blank(data), 0);
  dbFinish();
  dbSettings(&cb);
  cb.error_off = 1;
  data = dbOpen(".", "board.dbf", nullptr, nullptr);
  ASSERT_NE(data, nullptr);
  ASSERT_NE(d4tag(data, "NUM"), nullptr);  // the production index opened with the table
  EXPECT_EQ(d4append_blank(data), e4unique);
  EXPECT_EQ(cb.error_code, e4unique);
  e4set(&cb, 0);
  EXPECT_EQ(d4reccount(data), 1);
}

// Reading takes no lock; the locks that writing takes are real byte-range
// locks that another process sees, and a lock that another process holds is
// waited for rather than refused.
TEST_F(DbctrlTest, LocksAreSharedAndWaitedFor) {
  DATA4 *data = dbOpen(".", "board.dbf", kFields, kTags);
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(d4append_blank(data), 0);
  ASSERT_EQ(d4unlock(data), 0);
  ASSERT_EQ(d4go(data, 1), 0);
  EXPECT_FALSE(LockedByOther("board.dbf"));
  ASSERT_EQ(d4lock(data, 1), 0);
  EXPECT_TRUE(LockedByOther("board.dbf"));
  ASSERT_EQ(d4unlock(data), 0);

  // A child holds record 1 (the table has a production index, so its lock
  // byte is 0x7FFFFFFE - 1) and lets go only after this process has asked
  // for it.
  int ready[2], asked[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(asked), 0);
  pid_t holder = fork();
  if (holder == 0) {
    int fd = open("board.dbf", O_RDWR);
    char c = fd >= 0 && lseek(fd, 0x7FFFFFFEL - 1, SEEK_SET) >= 0 && lockf(fd, F_LOCK, 1) == 0 ? 'y' : 'n';
    (void)!write(ready[1], &c, 1);
    (void)!read(asked[0], &c, 1);
    usleep(200 * 1000);  // gives the parent's lockf time to start waiting
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  ASSERT_EQ(write(asked[1], "x", 1), 1);
  EXPECT_EQ(d4lock(data, 1), 0);
  int status = 0;
  waitpid(holder, &status, 0);
  for (int fd : {ready[0], ready[1], asked[0], asked[1]}) close(fd);
}

TEST_F(DbctrlTest, OpenCreatesDirectoryTableMemoAndIndex) {
  mode_t old_mask = umask(077);
  DATA4 *data = dbOpen("newdir", "board.dbf", kFields, kTags);
  umask(old_mask);
  ASSERT_NE(data, nullptr);
  struct stat st;
  ASSERT_EQ(stat("newdir", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  for (const char *file : {"newdir/board.dbf", "newdir/board.fpt", "newdir/board.cdx"})
    EXPECT_EQ(access(file, F_OK), 0) << file;
  EXPECT_NE(d4tag(data, "NUM"), nullptr);
  dbFinish();
  dbSettings(&cb);
  // The second open finds the table, and its index with it.
  data = dbOpen("newdir", "board.dbf", nullptr, nullptr);
  ASSERT_NE(data, nullptr);
  EXPECT_NE(d4tag(data, "NUM"), nullptr);
}

TEST_F(DbctrlTest, MissingTableWithoutFieldsIsQuietNull) {
  testing::internal::CaptureStdout();
  DATA4 *data = dbOpen(".", "absent.dbf", nullptr, nullptr);
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(printed, "");
  EXPECT_EQ(cb.error_code, r4no_open);
}

TEST_F(DbctrlTest, DirectoryThatCannotBeMadeIsNull) {
  FILE *f = fopen("plain", "w");
  ASSERT_NE(f, nullptr);
  fclose(f);
  EXPECT_EQ(dbOpen("plain/sub", "board.dbf", kFields, kTags), nullptr);
  EXPECT_EQ(cb.error_code, 0);  // the engine was never asked
}

TEST_F(DbctrlTest, CountRecCountsTagEntries) {
  DATA4 *data = dbOpen(".", "board.dbf", kFields, kTags);
  ASSERT_NE(data, nullptr);
  TAG4 *tag = d4tag(data, "NUM");
  EXPECT_EQ(CountRec(tag), -99);
  for (int i = 1; i <= 4; i++) {
    ASSERT_EQ(d4append_start(data, 0), 0);
    d4blank(data);
    f4assign_long(d4field(data, "NUM"), i);
    if (i == 2) d4delete(data);  // the filter keeps it out of the tag
    ASSERT_EQ(d4append(data), 0);
  }
  EXPECT_EQ(CountRec(tag), 3);
}

// Entries one by one through t4skip: the count that CountRec must equal.
long WalkCount(TAG4 *tag) {
  if (t4top(tag) < 0 || t4eof(tag)) return 0;
  long n = 1;
  while (t4skip(tag, 1) == 1) n++;
  return n;
}

// A tree of three levels whose leaves came from splits (records appended
// one by one, every seventh deleted), then the same after a rebuild, whose
// leaves are packed: the summed leaf counts equal a walk over the entries.
// Opened exclusively, the changed nodes are still in memory when counted.
TEST_F(DbctrlTest, CountRecOnManyLevelsEqualsAWalk) {
  for (int exclusive : {0, 1}) {
    cb.exclusive = exclusive;
    DATA4 *data = dbOpen(".", exclusive ? "excl.dbf" : "board.dbf", kFields, kTags);
    ASSERT_NE(data, nullptr);
    TAG4 *tag = d4tag(data, "NUM");
    constexpr int kRecords = 12000;
    for (int i = 1; i <= kRecords; i++) {
      ASSERT_EQ(d4append_start(data, 0), 0);
      d4blank(data);
      f4assign_long(d4field(data, "NUM"), (i * 7919) % 100003);
      if (i % 7 == 0) d4delete(data);
      ASSERT_EQ(d4append(data), 0);
    }
    const long expected = kRecords - kRecords / 7;
    ASSERT_EQ(t4top(tag), 0);
    EXPECT_GE(tag->blocks.size(), 3u) << exclusive;
    EXPECT_EQ(WalkCount(tag), expected) << exclusive;
    EXPECT_EQ(CountRec(tag), expected) << exclusive;
    ASSERT_EQ(d4reindex(data), 0);
    EXPECT_EQ(CountRec(tag), expected) << exclusive;
    EXPECT_EQ(WalkCount(tag), expected) << exclusive;
  }
}

// Another handle (another process, as far as the files go) grows the tag by
// many leaves and a new root after this one opened it and counted.
TEST_F(DbctrlTest, CountRecSeesEntriesAddedByAnotherHandle) {
  DATA4 *data = dbOpen(".", "board.dbf", kFields, kTags);
  ASSERT_NE(data, nullptr);
  TAG4 *tag = d4tag(data, "NUM");
  EXPECT_EQ(CountRec(tag), -99);
  CODE4 other;
  d4init(&other);
  DATA4 *writer = d4open(&other, "board.dbf");
  ASSERT_NE(writer, nullptr);
  for (int i = 1; i <= 5000; i++) {
    ASSERT_EQ(d4append_start(writer, 0), 0);
    d4blank(writer);
    f4assign_long(d4field(writer, "NUM"), i);
    ASSERT_EQ(d4append(writer), 0);
  }
  d4close(writer);
  d4init_undo(&other);
  EXPECT_EQ(CountRec(tag), 5000);
}

// Several processes find the table missing at the same moment: one creates
// it, and every one of them opens it complete, with its index.
TEST_F(DbctrlTest, SimultaneousFirstOpensAllGetTheWholeTable) {
  for (int round = 0; round < 12; round++) {
    std::string dir = "race" + std::to_string(round);
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    std::vector<pid_t> children;
    for (int k = 0; k < 6; k++) {
      pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        close(start[1]);
        char c;
        (void)!read(start[0], &c, 1);  // returns when the parent closes its end
        dbSettings(&cb);
        DATA4 *data = dbOpen(dir.c_str(), "board.dbf", kFields, kTags);
        bool indexed = false;
        for (TAG4 *tag = data ? d4tag_next(data, nullptr) : nullptr; tag != nullptr;
             tag = d4tag_next(data, tag))
          indexed = indexed || std::strcmp(t4alias(tag), "NUM") == 0;
        _exit(indexed && cb.error_code >= 0 ? 0 : 1);
      }
      children.push_back(pid);
    }
    close(start[0]);
    close(start[1]);
    for (pid_t pid : children) {
      int status = 0;
      waitpid(pid, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
    }
  }
}

TEST_F(DbctrlTest, FinishClosesEveryTable) {
  ASSERT_NE(dbOpen(".", "one.dbf", kFields, kTags), nullptr);
  ASSERT_NE(dbOpen(".", "two.dbf", kFields, nullptr), nullptr);
  dbFinish();
  EXPECT_EQ(l4first(&cb.data_list), nullptr);
  dbSettings(&cb);
  EXPECT_NE(dbOpen(".", "one.dbf", nullptr, nullptr), nullptr);
}

}  // namespace
}  // namespace xbbuild_test
