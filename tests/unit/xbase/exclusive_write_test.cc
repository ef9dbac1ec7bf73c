// Exclusive sessions hold their writes in memory: what the session reads
// back, what every way of ending or interrupting it leaves in the files
// (flush, close, exit, a crash, a failed write, the block cache taking
// over), and that the stored bytes equal a shared session's.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <random>
#include <string>

#include "d4check.h"
#include "file4buffer.h"
#include "xbase_fixture.h"

namespace xbase_test {
namespace {

// NAME C 20 and a memo, as kPeople, with a wide TEXT field so that a few
// hundred records fill a megabyte: record length 4031, header length 129.
const FIELD4INFO kWide[] = {{"NAME", 'C', 20, 0}, {"TEXT", 'C', 4000, 0},
                            {"NOTE", 'M', 10, 0}, {nullptr, 0, 0, 0}};

std::string NameOf(int i) { return "row" + std::to_string(i); }
std::string NoteOf(int i) {
  return "memo of record " + std::to_string(i) + std::string(i % 900, '+');
}

void AppendRow(DATA4 *data, int i) {
  ASSERT_EQ(d4append_start(data, 0), 0);
  d4blank(data);
  f4assign(d4field(data, "NAME"), NameOf(i).c_str());
  std::string note = NoteOf(i);
  f4memo_assign_n(d4field(data, "NOTE"), note.data(), unsigned(note.size()));
  ASSERT_EQ(d4append(data), 0);
}

// Runs fn in a child process; its result is the child's exit status, or
// 128 + the signal that ended it.
int InChild(const std::function<int()> &fn) {
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) _exit(fn());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class FileBufferTest : public EngineTest {};

// Writes of random places and sizes, some past the end of the file, some
// overlapping or joining held runs, with flushes between: every read and
// length of a buffered file equals those of the same file written plainly,
// and so do the stored bytes.
TEST_F(FileBufferTest, ReadsAndLengthsAreThoseOfAPlainFile) {
  FILE4 plain, held;
  ASSERT_EQ(file4create(&plain, &cb, Path("plain.bin").c_str(), 1), 0);
  ASSERT_EQ(file4create(&held, &cb, Path("held.bin").c_str(), 1), 0);
  ASSERT_EQ(file4buffer_start(&held), 0);
  std::mt19937 rng(2);
  auto below = [&rng](long n) { return long(rng() % unsigned(n)); };
  for (int step = 0; step < 3000; step++) {
    long len = file4len(&plain);
    ASSERT_EQ(file4len(&held), len) << step;
    if (below(50) == 0) {
      ASSERT_EQ(file4buffer_flush(file4buffer_of(&held)), 0);
    }
    long pos = below(4) == 0 ? len + below(6000) : below(len + 1);
    std::string bytes(size_t(1 + below(below(8) == 0 ? 20000 : 600)), char('a' + step % 26));
    ASSERT_EQ(file4write(&plain, pos, bytes.data(), unsigned(bytes.size())), 0);
    ASSERT_EQ(file4write(&held, pos, bytes.data(), unsigned(bytes.size())), 0);
    long at = below(file4len(&plain) + 100);
    unsigned want = unsigned(1 + below(30000));
    std::string a(want, '?'), b(want, '?');
    unsigned got = file4read(&plain, at, a.data(), want);
    ASSERT_EQ(file4read(&held, at, b.data(), want), got) << step;
    ASSERT_TRUE(a == b) << "step " << step << " read at " << at;
  }
  ASSERT_EQ(file4close(&plain), 0);
  ASSERT_EQ(file4close(&held), 0);
  EXPECT_TRUE(Bytes("plain.bin") == Bytes("held.bin"));
}

class ExclusiveWriteTest : public EngineTest {
 protected:
  // Opens the table name shared and checks that it holds records 1..count, each with
  // its name and memo, and that its files check clean.
  void ExpectRows(const std::string &name, long count) {
    cb.exclusive = 0;
    DATA4 *data = d4open(&cb, Path(name).c_str());
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(d4reccount(data), count);
    for (int i = 1; i <= count; i++) {
      ASSERT_EQ(d4go(data, i), 0);
      std::string stored = f4str(d4field(data, "NAME"));
      ASSERT_EQ(stored.substr(0, stored.find(' ')), NameOf(i));
      ASSERT_EQ(std::string(f4memo_str(d4field(data, "NOTE"))), NoteOf(i)) << i;
    }
    EXPECT_EQ(d4check(data, stdout), 0);
    ASSERT_EQ(d4close(data), 0);
  }

  // The table's and memo's bytes, the header's date cleared.
  std::pair<std::string, std::string> Stored(const std::string &base) {
    std::string dbf = Bytes(base + ".dbf");
    dbf.replace(1, 3, 3, '\0');
    return {dbf, Bytes(base + ".fpt")};
  }
};

// Appends and rewrites of records and memos store the same bytes in an
// exclusive session, however it is run, as in a shared session.
TEST_F(ExclusiveWriteTest, EveryWayOfRunningASessionStoresTheSameBytes) {
  struct Case {
    const char *name;
    std::function<void(CODE4 *, DATA4 *, int)> after_append;  // after append i
  };
  const Case kCases[] = {
      {"closed at the end", [](CODE4 *, DATA4 *, int) {}},
      {"flushed every 97 appends",
       [](CODE4 *, DATA4 *data, int i) { ASSERT_TRUE(i % 97 || d4flush(data) == 0); }},
      {"the block cache from append 200 to 400",
       [](CODE4 *c4, DATA4 *, int i) {
         if (i == 200) {
           EXPECT_EQ(d4opt_start(c4), 0);
         } else if (i == 400) {
           EXPECT_EQ(d4opt_suspend(c4), 0);
         }
       }},
      {"a second handle appending every 10th",
       [](CODE4 *c4, DATA4 *data, int i) {
         if (i % 10 != 9) return;
         DATA4 *second = d4open(c4, data->file.name);
         ASSERT_NE(second, nullptr);
         ASSERT_EQ(d4reccount(second), d4reccount(data));
         AppendRow(second, i + 1000);
         ASSERT_EQ(d4close(second), 0);
       }},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    std::pair<std::string, std::string> stored[2];
    for (int exclusive : {0, 1}) {
      cb.exclusive = exclusive;
      DATA4 *data = d4create(&cb, Path("rows").c_str(), kWide, nullptr);
      ASSERT_NE(data, nullptr);
      for (int i = 1; i <= 600; i++) {
        AppendRow(data, i);
        c.after_append(&cb, data, i);
        if (i % 50 == 0) {  // rewrite an earlier record and its memo
          ASSERT_EQ(d4go(data, i / 2), 0);
          f4assign(d4field(data, "TEXT"), "rewritten");
          std::string note = NoteOf(i) + " rewritten, longer than before" + std::string(600, '#');
          f4memo_assign_n(d4field(data, "NOTE"), note.data(), unsigned(note.size()));
        }
      }
      ASSERT_EQ(d4close(data), 0);
      stored[exclusive] = Stored("rows");
      for (const char *ext : {".dbf", ".fpt"}) std::remove(Path("rows" + std::string(ext)).c_str());
    }
    EXPECT_TRUE(stored[1].first == stored[0].first) << "table differs";
    EXPECT_TRUE(stored[1].second == stored[0].second) << "memo file differs";
  }
}

// Held records and memos are read back at once, alone and in a scan
// whose read-ahead takes some from the file and some from memory, and
// reach the file at d4flush.
TEST_F(ExclusiveWriteTest, HeldWritesAreReadBackAndReachTheFileAtFlush) {
  cb.exclusive = 1;
  DATA4 *data = d4create(&cb, Path("rows").c_str(), kWide, nullptr);
  ASSERT_NE(data, nullptr);
  for (int i = 1; i <= 40; i++) AppendRow(data, i);
  ASSERT_EQ(d4go(data, 17), 0);
  EXPECT_EQ(std::string(f4memo_str(d4field(data, "NOTE"))), NoteOf(17));
  ASSERT_EQ(d4flush(data), 0);
  std::string dbf = Bytes("rows.dbf");
  EXPECT_EQ(dbf.size(), 129u + 40 * 4031 + 1);
  EXPECT_EQ(dbf[4], 40);
  EXPECT_EQ(dbf.substr(129 + 39 * 4031 + 1, 5), "row40");
  for (int i = 41; i <= 80; i++) AppendRow(data, i);
  ASSERT_EQ(d4reccount(data), 80);
  int seen = 0;
  for (int rc = d4top(data); rc == 0; rc = d4skip(data, 1)) {
    seen++;
    std::string name = f4str(d4field(data, "NAME"));
    ASSERT_EQ(name.substr(0, name.find(' ')), NameOf(seen));
    ASSERT_EQ(std::string(f4memo_str(d4field(data, "NOTE"))), NoteOf(seen));
  }
  EXPECT_EQ(seen, 80);
  ASSERT_EQ(d4close(data), 0);
  ExpectRows("rows", 80);
}

// A session that dies keeps what was written when the buffer last filled:
// records with their memos and the header's count of them, files that
// check clean. One that exits without closing loses nothing.
TEST_F(ExclusiveWriteTest, ADeadSessionLeavesTheLastFlushAndAnExitLeavesAll) {
  for (bool crash : {true, false}) {
    SCOPED_TRACE(crash ? "killed" : "exit without close");
    int rc = InChild([&] {
      cb.exclusive = 1;
      DATA4 *data = d4create(&cb, Path("rows").c_str(), kWide, nullptr);
      if (data == nullptr) return 1;
      for (int i = 1; i <= 300; i++) AppendRow(data, i);
      if (testing::Test::HasFailure()) return 2;
      if (crash) raise(SIGKILL);
      std::exit(0);
    });
    ASSERT_EQ(rc, crash ? 128 + SIGKILL : 0);
    std::string dbf = Bytes("rows.dbf");
    long count = static_cast<unsigned char>(dbf[4]) + 256L * static_cast<unsigned char>(dbf[5]);
    if (crash) {
      EXPECT_GT(count, 0);  // about a megabyte of records was written
      EXPECT_LT(count, 300);
    } else {
      EXPECT_EQ(count, 300);
    }
    ExpectRows("rows", count);
    for (const char *ext : {".dbf", ".fpt"}) std::remove(Path("rows" + std::string(ext)).c_str());
  }
}

// A forked child does not write its parent's held bytes when it exits:
// they could be older than what the parent writes meanwhile.
TEST_F(ExclusiveWriteTest, AForkedChildLeavesItsParentsHeldBytesAlone) {
  cb.exclusive = 1;
  DATA4 *data = d4create(&cb, Path("rows").c_str(), kWide, nullptr);
  ASSERT_NE(data, nullptr);
  for (int i = 1; i <= 10; i++) AppendRow(data, i);
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  std::fflush(nullptr);
  pid_t child = fork();
  if (child == 0) {
    char c;
    close(go[1]);
    (void)!read(go[0], &c, 1);
    std::exit(0);
  }
  close(go[0]);
  for (int i = 11; i <= 20; i++) AppendRow(data, i);
  ASSERT_EQ(d4flush(data), 0);
  close(go[1]);
  int status;
  waitpid(child, &status, 0);
  ASSERT_EQ(d4close(data), 0);
  ExpectRows("rows", 20);
}

// When a held write cannot be stored (here the file size limit), the append
// that met it fails with "Writing to File", and the header never counts a
// record that the file does not hold.
TEST_F(ExclusiveWriteTest, AFailedWriteNeverLeavesACountOfMissingRecords) {
  int rc = InChild([&] {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {256 * 1024, 256 * 1024};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 1;
    cb.exclusive = 1;
    cb.error_off = 1;
    DATA4 *data = d4create(&cb, Path("rows").c_str(), kWide, nullptr);
    if (data == nullptr) return 1;
    int appended = 0;
    while (appended < 1000 && d4append_blank(data) == 0) appended++;
    if (appended == 1000 || e4code(&cb) != e4full) return 3;
    e4set(&cb, 0);
    d4close(data);
    return 0;
  });
  ASSERT_EQ(rc, 0);
  cb.exclusive = 0;
  DATA4 *data = d4open(&cb, Path("rows").c_str());
  ASSERT_NE(data, nullptr);
  long count = d4reccount(data);
  EXPECT_LE(d4record_position(data, count + 1), long(Bytes("rows.dbf").size()));
  ASSERT_EQ(d4close(data), 0);
}

}  // namespace
}  // namespace xbase_test
