// Lock byte ranges and lock attempts, seen from a second process through
// fcntl(F_GETLK), and file creation, temporary files and the block cache.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>

#include "u4util.h"
#include "xbase_fixture.h"

namespace xbase_test {
namespace {

// Result of one F_GETLK query: held is set only if another process holds a lock overlapping the
// range, and start and len then describe that lock.
struct Probe {
  bool held = false;
  long start = 0, len = 0;
};

// Runs fn in a child process and returns what it wrote into the pipe.
template <typename T>
T InChild(std::function<T()> fn) {
  // fcntl locks belong to a process and never conflict with its own, so the probe must run in a
  // forked child; T crosses the pipe as raw bytes, so it has to be a plain struct such as Probe.
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    T value = fn();
    (void)!write(fds[1], &value, sizeof value);
    // _exit skips atexit handlers and a second flush of stdio buffers inherited from the parent.
    _exit(0);
  }
  close(fds[1]);
  T value{};
  // Blocks until the child writes; waitpid then reaps it so no zombie is left.
  EXPECT_EQ(read(fds[0], &value, sizeof value), static_cast<ssize_t>(sizeof value));
  close(fds[0]);
  int status;
  waitpid(pid, &status, 0);
  return value;
}

// The first lock another process holds in [start, start + len) of path.
Probe ProbeLock(const std::string &path, long start = 0, long len = 0x80000000L) {
  return InChild<Probe>([&] {
    Probe probe;
    // Asking with F_WRLCK makes any read or write lock of another process count; the default
    // range, 0 up to 0x80000000, covers every lock byte the tests use. If open fails, held stays
    // false.
    int fd = open(path.c_str(), O_RDWR);
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = len;
    if (fd >= 0 && fcntl(fd, F_GETLK, &fl) == 0 && fl.l_type != F_UNLCK) {
      probe.held = true;
      probe.start = fl.l_start;
      probe.len = fl.l_len;
    }
    return probe;
  });
}

// A second process that holds one byte of path until it is released.
class LockHolder {
 public:
  // The child takes the byte with a blocking lockf at offset and keeps it while blocked reading
  // release_; the constructor returns only after the child reports 'y', so the lock is in place.
  LockHolder(const std::string &path, long offset) {
    EXPECT_EQ(pipe(ready_), 0);
    EXPECT_EQ(pipe(release_), 0);
    pid_ = fork();
    if (pid_ == 0) {
      int fd = open(path.c_str(), O_RDWR);
      lseek(fd, offset, SEEK_SET);
      char c = lockf(fd, F_LOCK, 1) == 0 ? 'y' : 'n';
      (void)!write(ready_[1], &c, 1);
      (void)!read(release_[0], &c, 1);
      _exit(0);
    }
    char c = 0;
    EXPECT_EQ(read(ready_[0], &c, 1), 1);
    EXPECT_EQ(c, 'y');
  }
  // Waking the child lets it exit, which drops its lock; waitpid makes sure that has happened
  // before the caller goes on.
  ~LockHolder() {
    (void)!write(release_[1], "x", 1);
    int status;
    waitpid(pid_, &status, 0);
    for (int fd : {ready_[0], ready_[1], release_[0], release_[1]}) close(fd);
  }

 private:
  pid_t pid_;
  int ready_[2], release_[2];
};

class LockTest : public EngineTest {};

TEST_F(LockTest, ByteRangesOfEveryLock) {
  DATA4 *data = MakeTable("people", kPeople, 6);
  ASSERT_NE(data, nullptr);
  // The expected offsets below rest on a header of 161 bytes and records of 42.
  ASSERT_EQ(data->header_len, 161);
  ASSERT_EQ(d4record_width(data), 42);
  const std::string path = Path("people.dbf");
  // Record n is locked at 0x40000000 + 161 + (n - 1) * 42, so record 5 is 329 bytes above
  // 0x40000000. The file lock spans 0x40000000 through 0x7FFFFFFE, which includes the append byte.
  struct Case { const char *what; std::function<int()> lock; long start, len; } cases[] = {
      {"record 5", [&] { return d4lock(data, 5); }, 0x40000000L + 161 + 4 * 42, 1},
      {"append", [&] { return d4lock_append(data); }, 0x7FFFFFFEL, 1},
      {"file", [&] { return d4lock_file(data); }, 0x40000000L, 0x3FFFFFFFL},
  };
  for (const Case &c : cases) {
    // Each case starts with no lock held, checked from outside.
    ASSERT_EQ(d4unlock(data), 0);
    ASSERT_FALSE(ProbeLock(path).held) << c.what;
    ASSERT_EQ(c.lock(), 0) << c.what;
    Probe probe = ProbeLock(path);
    EXPECT_TRUE(probe.held) << c.what;
    EXPECT_EQ(probe.start, c.start) << c.what;
    EXPECT_EQ(probe.len, c.len) << c.what;
  }
  ASSERT_EQ(d4unlock(data), 0);
  EXPECT_FALSE(ProbeLock(path).held);
}

TEST_F(LockTest, RecordLocksOfATableWithAProductionIndex) {
  DATA4 *data = MakeTable("people", kPlain, 6);
  ASSERT_NE(data, nullptr);
  d4close(data);
  std::string bytes = Bytes("people.dbf");
  // With byte 28 of the header set to 1, record 5 is locked at 0x7FFFFFFE - 5, counting down from
  // the append byte.
  bytes[28] = 1;  // production index flag
  dir.Write("people.dbf", bytes);
  cb.auto_open = 0;
  data = d4open(&cb, Path("people").c_str());
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(d4lock(data, 5), 0);
  Probe probe = ProbeLock(Path("people.dbf"));
  EXPECT_EQ(probe.start, 0x7FFFFFFEL - 5);
  EXPECT_EQ(probe.len, 1);
}

TEST_F(LockTest, OneRecordLockAtATimeAndWritesLockTheRecord) {
  DATA4 *data = MakeTable("people", kPlain, 6);
  ASSERT_NE(data, nullptr);
  const std::string path = Path("people.dbf");
  ASSERT_EQ(d4lock(data, 2), 0);
  // kPlain tables have a 129-byte header and 32-byte records, so record 2's byte is 0x40000000 +
  // 161 and record 3's is 0x40000000 + 193.
  ASSERT_EQ(d4lock(data, 3), 0);  // drops record 2
  EXPECT_FALSE(ProbeLock(path, 0x40000000L + 129 + 1 * 32, 1).held);
  EXPECT_TRUE(ProbeLock(path, 0x40000000L + 129 + 2 * 32, 1).held);
  ASSERT_EQ(d4unlock(data), 0);
  ASSERT_EQ(d4go(data, 4), 0);
  f4assign(d4field(data, "NAME"), "changed");
  ASSERT_EQ(d4go(data, 1), 0);  // writes record 4 under its lock, then moves on
  Probe probe = ProbeLock(path);
  EXPECT_FALSE(probe.held);  // moving to an unlocked record dropped it
  // Returning to record 4 shows the change was written; NAME is 20 wide, so it comes back padded.
  ASSERT_EQ(d4go(data, 4), 0);
  EXPECT_STREQ(f4str(d4field(data, "NAME")), "changed             ");
}

// A close through any descriptor of a file can drop all of a process's fcntl locks on it; record
// 2's lock, taken through data, must outlive closing second and go only when data closes.
TEST_F(LockTest, ClosingASecondHandleKeepsTheFirstHandlesLocks) {
  DATA4 *data = MakeTable("people", kPlain, 6);
  ASSERT_NE(data, nullptr);
  DATA4 *second = d4open(&cb, Path("people").c_str());
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(d4lock(data, 2), 0);
  ASSERT_EQ(d4close(second), 0);
  EXPECT_TRUE(ProbeLock(Path("people.dbf"), 0x40000000L + 129 + 32, 1).held);
  ASSERT_EQ(d4close(data), 0);
  EXPECT_FALSE(ProbeLock(Path("people.dbf")).held);
}

TEST_F(LockTest, LockAttempts) {
  DATA4 *data = MakeTable("people", kPeople, 6);
  ASSERT_NE(data, nullptr);
  LockHolder holder(Path("people.dbf"), 0x40000000L + 161 + 4 * 42);
  // With one attempt a held record gives r4locked at once and error_code stays 0; three attempts
  // take at least 0.9 s before giving up.
  cb.lock_attempts = 1;
  EXPECT_EQ(d4lock(data, 5), r4locked);
  EXPECT_EQ(cb.error_code, 0);
  cb.lock_attempts = 3;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(d4lock(data, 5), r4locked);
  double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(waited, 0.9);  // two waits for the clock's next second
  EXPECT_EQ(d4lock(data, 4), 0);  // other records are free
}

TEST_F(LockTest, GroupLocksAreAllOrNothing) {
  DATA4 *data = MakeTable("people", kPlain, 6);
  ASSERT_NE(data, nullptr);
  const std::string path = Path("people.dbf");
  // Byte of record rec in a kPlain table; record 3's byte is held while the group {1, 2, 3, 5} is
  // tried.
  auto record_byte = [](long rec) { return 0x40000000L + 129 + (rec - 1) * 32; };
  const long recs[] = {1, 2, 3, 5};
  {
    LockHolder holder(path, record_byte(3));
    cb.lock_attempts = 2;
    EXPECT_EQ(d4lock_group(data, recs, 4), r4locked);
    // Neither record 1 nor 2 stays locked while the set could not be had.
    EXPECT_FALSE(ProbeLock(path, record_byte(1), 2 * 32).held);
  }
  // Leaving the block ended the holder, so the whole set locks now: the bytes of 1, 2, 3 and 5 are
  // held, 4 is free, and d4lock_test agrees.
  ASSERT_EQ(d4lock_group(data, recs, 4), 0);
  for (long rec : recs) EXPECT_TRUE(ProbeLock(path, record_byte(rec), 1).held) << rec;
  EXPECT_FALSE(ProbeLock(path, record_byte(4), 1).held);
  EXPECT_EQ(d4lock_test(data, 5), 1);
  EXPECT_EQ(d4lock_test(data, 4), 0);
  ASSERT_EQ(d4unlock(data), 0);
  EXPECT_FALSE(ProbeLock(path).held);
}

// The index lock of a table with one index is waited for in the kernel, as
// the record locks are: a waiter that looked again only once a second was
// passed over by busy writers for a minute and more.
TEST_F(LockTest, TheOnlyIndexIsWaitedForWithoutPolling) {
  // The one tag gives the table people.cdx, whose lock byte 0x7FFFFFFE the child takes below.
  const TAG4INFO tags[] = {{"NAME", "NAME", nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};
  DATA4 *data = d4create(&cb, Path("people").c_str(), kPlain, tags);
  ASSERT_NE(data, nullptr);
  const std::string index = Path("people.cdx");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t holder = fork();
  if (holder == 0) {  // holds the index lock for a moment, then ends
    int fd = open(index.c_str(), O_RDWR);
    struct flock byte = {};
    byte.l_type = F_WRLCK;
    byte.l_whence = SEEK_SET;
    byte.l_start = 0x7FFFFFFEL;
    byte.l_len = 1;
    // F_SETLK does not wait: 'n' means the index could not be opened or locked, and fails the
    // check below.
    char c = fd >= 0 && fcntl(fd, F_SETLK, &byte) == 0 ? 'y' : 'n';
    (void)!write(ready[1], &c, 1);
    usleep(300 * 1000);
    _exit(0);
  }
  char c = 0;
  EXPECT_EQ(read(ready[0], &c, 1), 1);
  EXPECT_EQ(c, 'y');
  // d4lock_index must get the byte once the holder exits after about 300 ms, with u4delay_count
  // unchanged across the call.
  cb.lock_attempts = -1;
  const long delays = u4delay_count();
  EXPECT_EQ(d4lock_index(data), 0);
  EXPECT_EQ(u4delay_count(), delays) << "the waiter polled";
  EXPECT_TRUE(ProbeLock(index, 0x7FFFFFFEL, 1).held);
  int status;
  waitpid(holder, &status, 0);
  close(ready[0]);
  close(ready[1]);
}

TEST_F(LockTest, ExclusiveFilesAreNeverLocked) {
  cb.exclusive = 1;
  DATA4 *data = MakeTable("people", kPlain, 3);
  ASSERT_NE(data, nullptr);
  struct stat st;
  ASSERT_EQ(stat(Path("people.dbf").c_str(), &st), 0);
  // An exclusive table is created with mode 0600; its lock calls return 0 and d4lock_test reports
  // 1, yet no lock is seen from outside.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(d4lock_file(data), 0);
  EXPECT_EQ(d4lock(data, 2), 0);
  EXPECT_EQ(d4lock_append(data), 0);
  EXPECT_FALSE(ProbeLock(Path("people.dbf")).held);
  EXPECT_EQ(d4lock_test(data, 3), 1);
}

TEST_F(LockTest, WritesReachTheFileBeforeTheLockIsReleased) {
  // These settings turn on the cache the write goes through; the changed record must still be in
  // the file once d4unlock returns.
  cb.optimize = 1;
  cb.optimize_write = 1;
  ASSERT_EQ(d4opt_start(&cb), 0);
  DATA4 *data = MakeTable("people", kPlain, 3);
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(d4go(data, 2), 0);
  ASSERT_EQ(d4lock(data, 2), 0);
  f4assign(d4field(data, "NAME"), "cached write");
  ASSERT_EQ(d4unlock(data), 0);
  // What another process reads now.
  std::string bytes = Bytes("people.dbf");
  // Record 2 begins at 129 + 32 = 161; its first byte is the deletion flag, so NAME starts at 162.
  EXPECT_EQ(bytes.substr(129 + 32 + 1, 12), "cached write");
  ASSERT_EQ(d4go(data, 2), 0);
  EXPECT_EQ(std::string(f4str(d4field(data, "NAME"))).substr(0, 12), "cached write");
}

TEST_F(LockTest, ExclusiveWritesHeldInTheCacheReachTheFileOnFlushAndClose) {
  cb.exclusive = 1;
  ASSERT_EQ(d4opt_start(&cb), 0);
  DATA4 *data = MakeTable("people", kPlain, 40);
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(d4reccount(data), 40);
  ASSERT_EQ(d4go(data, 40), 0);
  f4assign(d4field(data, "NAME"), "last");
  ASSERT_EQ(d4flush(data), 0);
  // Record 40's NAME is at 129 + 39 * 32 + 1 = 1378, in the file after d4flush alone.
  EXPECT_EQ(Bytes("people.dbf").substr(129 + 39 * 32 + 1, 4), "last");
  for (int i = 0; i < 10; i++) ASSERT_EQ(d4append_blank(data), 0);
  ASSERT_EQ(d4close(data), 0);
  std::string bytes = Bytes("people.dbf");
  // After ten appends and the close: 129 + 50 * 32 + 1 = 1730 bytes, record count 50 in byte 4 and
  // the 0x1A end-of-file byte last.
  EXPECT_EQ(bytes.size(), 129u + 50 * 32 + 1);
  EXPECT_EQ(bytes[4], 50);
  EXPECT_EQ(bytes.back(), 0x1A);
}

TEST_F(LockTest, ConcurrentIncrementsUnderTheRecordLockAreNeverLost) {
  const FIELD4INFO counter[] = {{"COUNT", 'N', 8, 0}, {nullptr, 0, 0, 0}};
  DATA4 *data = d4create(&cb, Path("counter").c_str(), counter, nullptr);
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(d4append_blank(data), 0);
  ASSERT_EQ(d4close(data), 0);
  // Three processes each add 1 150 times; any lost update would leave less than 450.
  constexpr int kProcesses = 3, kIncrements = 150;
  const std::string name = Path("counter");
  pid_t pids[kProcesses];
  for (pid_t &pid : pids) {
    pid = fork();
    if (pid == 0) {
      // Each child sets up its own CODE4 and opens its own handle instead of using its copy of the
      // parent's.
      CODE4 c4;
      d4init(&c4);
      DATA4 *d = d4open(&c4, name.c_str());
      FIELD4 *count = d4field(d, "COUNT");
      for (int i = 0; i < kIncrements; i++) {
        // The lock comes before d4go so the value read is the current one; any failure ends the
        // child with status 1.
        if (d4lock(d, 1) != 0 || d4go(d, 1) != 0) _exit(1);
        f4assign_long(count, f4long(count) + 1);
        if (d4unlock(d) != 0) _exit(1);
      }
      _exit(d4close(d) == 0 ? 0 : 1);
    }
  }
  for (pid_t pid : pids) {
    int status;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  data = d4open(&cb, name.c_str());
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(d4go(data, 1), 0);
  EXPECT_EQ(f4long(d4field(data, "COUNT")), kProcesses * kIncrements);
}

class FileTest : public EngineTest {};

TEST_F(FileTest, CreateHonoursSafetyAndPermissions) {
  FILE4 file;
  const std::string name = Path("new.bin");
  ASSERT_EQ(file4create(&file, &cb, name.c_str(), 1), 0);
  ASSERT_EQ(file4write(&file, 0, "abc", 3), 0);
  EXPECT_EQ(file4len(&file), 3);
  ASSERT_EQ(file4close(&file), 0);
  struct stat st;
  ASSERT_EQ(stat(name.c_str(), &st), 0);
  // umask can only be read by setting it, so it is set to 0 and restored; the file must get 0666
  // less the mask.
  mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);

  // With create_error clear and safety on, an existing file gives r4no_create and keeps its bytes;
  // with safety off it is truncated to length 0.
  cb.create_error = 0;
  EXPECT_EQ(file4create(&file, &cb, name.c_str(), 1), r4no_create);
  EXPECT_EQ(cb.error_code, r4no_create);
  EXPECT_EQ(dir.Read("new.bin"), "abc");  // not overwritten
  cb.safety = 0;
  ASSERT_EQ(file4create(&file, &cb, name.c_str(), 1), 0);
  EXPECT_EQ(file4len(&file), 0);
  file4close(&file);

  // With create_error set, the same clash returns e4create and prints a report.
  cb.create_error = 1;
  cb.safety = 1;
  testing::internal::CaptureStdout();
  EXPECT_EQ(file4create(&file, &cb, name.c_str(), 1), e4create);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Creating File\r\nFile Name:\r\n"),
            std::string::npos);
}

TEST_F(FileTest, OpenFailures) {
  FILE4 file;
  // With open_error clear a missing file gives r4no_open quietly; set, it gives e4open with the
  // -60 report.
  cb.open_error = 0;
  EXPECT_EQ(file4open(&file, &cb, Path("missing").c_str(), 1), r4no_open);
  EXPECT_EQ(cb.error_code, r4no_open);
  cb.open_error = 1;
  testing::internal::CaptureStdout();
  EXPECT_EQ(file4open(&file, &cb, Path("missing").c_str(), 1), e4open);
  std::string report = testing::internal::GetCapturedStdout();
  EXPECT_NE(report.find("   -60\r\nOpening File\r\nFile Name:\r\n" + Path("missing")),
            std::string::npos);
  EXPECT_EQ(file4open(&file, &cb, Path("missing").c_str(), 1), -1);  // error state
}

TEST_F(FileTest, ReadOnlyFilesRefuseWrites) {
  dir.Write("ro.bin", "0123456789");
  cb.read_only = 1;
  FILE4 file;
  ASSERT_EQ(file4open(&file, &cb, Path("ro.bin").c_str(), 1), 0);
  char buf[4];
  // A read past the end returns what exists: 2 of 4 bytes from offset 8 of a 10-byte file.
  EXPECT_EQ(file4read(&file, 8, buf, 4), 2u);
  EXPECT_EQ(file4lock(&file, 0, 1), 0);
  // error_off suppresses the report; the write is refused with e4parm and the file keeps its
  // bytes.
  cb.error_off = 1;
  EXPECT_EQ(file4write(&file, 0, "x", 1), e4parm);
  file4close(&file);
  EXPECT_EQ(dir.Read("ro.bin"), "0123456789");
}

TEST_F(FileTest, SequentialReadAndWrite) {
  FILE4 file;
  ASSERT_EQ(file4create(&file, &cb, Path("seq.bin").c_str(), 1), 0);
  char wbuf[16];
  FILE4SEQ_WRITE out;
  // Writing starts at offset 2 through a 16-byte buffer far smaller than the total, so it is
  // flushed many times; the two skipped bytes read back as zeros.
  file4seq_write_init(&out, &file, 2, wbuf, sizeof wbuf);
  std::string expected(2, '\0');
  for (int i = 0; i < 20; i++) {
    std::string piece = "piece" + std::to_string(i) + ";";
    ASSERT_EQ(file4seq_write(&out, piece.data(), piece.size()), 0);
    expected += piece;
  }
  ASSERT_EQ(file4seq_write_repeat(&out, 1000, 'z'), 0);
  expected += std::string(1000, 'z');
  // Only after the flush is the last partial buffer in the file.
  ASSERT_EQ(file4seq_write_flush(&out), 0);
  EXPECT_EQ(dir.Read("seq.bin"), expected);

  char rbuf[7];
  FILE4SEQ_READ in;
  // Reads start at offset 2 through a 7-byte buffer, in steps of 3, 11, 1 and 40, each taken while
  // a whole step remains.
  file4seq_read_init(&in, &file, 2, rbuf, sizeof rbuf);
  std::string got(expected.size() - 2, '\0');
  size_t at = 0;
  for (unsigned step : {3u, 11u, 1u, 40u}) {
    while (at + step <= got.size()) {
      ASSERT_EQ(file4seq_read(&in, &got[at], step), step);
      at += step;
    }
  }
  // A short read returns what remains; file4seq_read_all then wants all 4 bytes and, at the end of
  // the file, gives e4read.
  EXPECT_EQ(file4seq_read(&in, &got[at], 100), got.size() - at);
  EXPECT_EQ(got, expected.substr(2));
  cb.error_off = 1;
  char more[4];
  EXPECT_EQ(file4seq_read_all(&in, more, 4), e4read);
  file4close(&file);
}

TEST_F(FileTest, TemporaryFilesAndReplace) {
  char cwd[512];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // file4temp makes its file in the working directory, so the test moves into its own directory
  // and moves back at the end.
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  FILE4 temp, keep;
  char name[32];
  ASSERT_EQ(file4temp(&temp, &cb, name, 1), 0);
  // Names are 12 characters: TEMP, four more characters, then .TMP.
  EXPECT_EQ(std::strlen(name), 12u);
  EXPECT_EQ(std::string(name).substr(0, 4), "TEMP");
  EXPECT_EQ(std::string(name).substr(8), ".TMP");
  EXPECT_EQ(access(name, F_OK), 0);
  // A second work file made at once cannot take the same name.
  FILE4 second;
  char second_name[32];
  ASSERT_EQ(file4temp(&second, &cb, second_name, 1), 0);
  EXPECT_STRNE(second_name, name);
  file4close(&second);
  // The closed temporary file no longer exists.
  EXPECT_EQ(access(second_name, F_OK), -1);
  ASSERT_EQ(file4write(&temp, 0, "fresh", 5), 0);
  dir.Write("keep.bin", "old contents that are longer");
  ASSERT_EQ(file4open(&keep, &cb, Path("keep.bin").c_str(), 1), 0);
  // file4replace gives keep the temporary file's contents, "fresh", dropping the longer old text,
  // and the temporary name is gone.
  ASSERT_EQ(file4replace(&keep, &temp), 0);
  EXPECT_EQ(access(name, F_OK), -1);  // removed with its handle
  file4close(&keep);
  EXPECT_EQ(dir.Read("keep.bin"), "fresh");
  ASSERT_EQ(chdir(cwd), 0);
}

}  // namespace
}  // namespace xbase_test
