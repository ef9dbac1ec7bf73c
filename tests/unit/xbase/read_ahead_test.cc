// The read-ahead of a physical-order scan: a scan returns every record and
// memo as stored, a change made by this process (through any handle) is
// seen by the next d4go, in shared and in exclusive sessions, a read under
// a lock sees another process's change, and a memo is never older than the
// record that points to it.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include "xbase_fixture.h"

namespace xbase_test {
namespace {

constexpr long kHeaderLen = 161, kRecordLen = 42, kAgeOffset = 21, kNoteOffset = 32;

// Memo texts of one length, so that a rewrite stays in place.
std::string NoteText(long rec, const char *state) {
  char text[32];
  std::snprintf(text, sizeof text, "note %05ld %s", rec, state);
  return text;
}

// Another process that changes records of a table with plain writes, as a
// second program would: the AGE of record n and its memo text in place.
class OtherWriter {
 public:
  explicit OtherWriter(const std::string &table) {
    EXPECT_EQ(pipe(ask_), 0);
    EXPECT_EQ(pipe(done_), 0);
    pid_ = fork();
    if (pid_ == 0) Serve(table);
    close(ask_[0]);
    close(done_[1]);
  }
  ~OtherWriter() {
    close(ask_[1]);  // the writer ends at end of input
    int status;
    waitpid(pid_, &status, 0);
    close(done_[0]);
  }
  // Sets the AGE of record rec to 999 and its memo to NoteText(rec, "new").
  void Rewrite(long rec) {
    ASSERT_EQ(write(ask_[1], &rec, sizeof rec), static_cast<ssize_t>(sizeof rec));
    char ok = 0;
    ASSERT_EQ(read(done_[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');
  }

 private:
  [[noreturn]] void Serve(const std::string &table) {
    close(ask_[1]);
    close(done_[0]);
    int dbf = open((table + ".dbf").c_str(), O_RDWR);
    int fpt = open((table + ".fpt").c_str(), O_RDWR);
    long rec;
    while (read(ask_[0], &rec, sizeof rec) == static_cast<ssize_t>(sizeof rec)) {
      long pos = kHeaderLen + (rec - 1) * kRecordLen;
      char note[11] = {};
      bool ok = pread(dbf, note, 10, pos + kNoteOffset) == 10;
      std::string text = NoteText(rec, "new");
      ok = ok && pwrite(fpt, text.data(), text.size(), std::atol(note) * 512 + 8) ==
                     static_cast<ssize_t>(text.size());
      ok = ok && pwrite(dbf, "999", 3, pos + kAgeOffset) == 3;
      (void)!write(done_[1], ok ? "y" : "n", 1);
    }
    _exit(0);
  }

  pid_t pid_;
  int ask_[2], done_[2];
};

class ReadAheadTest : public EngineTest {
 protected:
  // A table of count records: NAME "row<n>", AGE n % 900, memo NoteText(n, "old").
  DATA4 *MakeNotes(int count) {
    DATA4 *data = d4create(&cb, Path("notes").c_str(), kPeople, nullptr);
    EXPECT_NE(data, nullptr);
    if (data == nullptr) return nullptr;
    for (long i = 1; i <= count; i++) {
      EXPECT_EQ(d4append_start(data, 0), 0);
      d4blank(data);
      f4assign(d4field(data, "NAME"), ("row" + std::to_string(i)).c_str());
      f4assign_long(d4field(data, "AGE"), i % 900);
      std::string note = NoteText(i, "old");
      f4memo_assign_n(d4field(data, "NOTE"), note.data(), static_cast<unsigned>(note.size()));
      EXPECT_EQ(d4append(data), 0);
    }
    EXPECT_EQ(d4unlock(data), 0);
    return data;
  }
  static long Age(DATA4 *data) { return f4long(d4field(data, "AGE")); }
  static std::string Note(DATA4 *data) {
    FIELD4 *note = d4field(data, "NOTE");
    const char *text = f4memo_ptr(note);
    return text != nullptr ? std::string(text, f4memo_len(note)) : "<error>";
  }
  // Moves data to record rec the way a scan does, with d4skip(1) from rec - 1.
  static void SkipTo(DATA4 *data, long rec) {
    ASSERT_EQ(d4go(data, rec - 1), 0);
    (void)Note(data);
    ASSERT_EQ(d4skip(data, 1), 0);
    ASSERT_EQ(d4recno(data), rec);
  }
};

TEST_F(ReadAheadTest, ScanReturnsEveryRecordAndMemoInBothDirections) {
  constexpr long kCount = 3000;  // several windows of records and of memos
  DATA4 *data = MakeNotes(kCount);
  ASSERT_NE(data, nullptr);
  long rec = 0;
  for (int rc = d4top(data); rc == 0; rc = d4skip(data, 1)) {
    rec++;
    ASSERT_EQ(d4recno(data), rec);
    std::string name = "row" + std::to_string(rec);
    name.resize(20, ' ');
    ASSERT_EQ(std::string(f4str(d4field(data, "NAME"))), name);
    ASSERT_EQ(Age(data), rec % 900);
    ASSERT_EQ(Note(data), NoteText(rec, "old"));
  }
  EXPECT_EQ(rec, kCount);
  EXPECT_EQ(d4eof(data), 1);
  EXPECT_EQ(d4recno(data), kCount + 1);
  for (int rc = d4skip(data, -1); rc == 0; rc = d4skip(data, -1)) {
    ASSERT_EQ(d4recno(data), rec);
    ASSERT_EQ(Age(data), rec % 900);
    ASSERT_EQ(Note(data), NoteText(rec, "old"));
    rec--;
  }
  EXPECT_EQ(rec, 0);  // every record down to record 1
  EXPECT_EQ(d4bof(data), 1);
  EXPECT_EQ(d4recno(data), 1);
}

TEST_F(ReadAheadTest, ChangesOfThisProcessAreSeenByTheNextGo) {
  DATA4 *data = MakeNotes(400);
  ASSERT_NE(data, nullptr);
  CODE4 other_cb;  // a second user inside this process, with its own handle
  d4init(&other_cb);
  DATA4 *other = d4open(&other_cb, Path("notes").c_str());
  ASSERT_NE(other, nullptr);
  auto change = [](DATA4 *table, long rec, long age, const std::string &note) {
    ASSERT_EQ(d4go(table, rec), 0);
    f4assign_long(d4field(table, "AGE"), age);
    f4memo_assign_n(d4field(table, "NOTE"), note.data(), static_cast<unsigned>(note.size()));
    ASSERT_EQ(d4unlock(table), 0);
  };
  // Each change is made while the scan stands five records before it, with
  // the record already in the window; the scan then walks on to it in order.
  struct Case {
    const char *what;
    long rec;
    std::function<void()> write;
    long age;
    std::string note;
  } cases[] = {
      {"in place, other handle", 20, [&] { change(other, 20, 201, NoteText(20, "two")); }, 201,
       NoteText(20, "two")},
      {"moved memo, other handle", 30,
       [&] { change(other, 30, 301, std::string(700, 'x')); }, 301, std::string(700, 'x')},
      {"d4write of this handle", 40,
       [&] {
         f4assign_long(d4field(data, "AGE"), 401);
         ASSERT_EQ(d4write(data, 40), 0);  // record 35's buffer goes to record 40
       },
       401, NoteText(35, "old")},
  };
  for (const Case &c : cases) {
    SkipTo(data, c.rec - 5);
    c.write();
    for (int i = 0; i < 5; i++) {
      ASSERT_EQ(d4skip(data, 1), 0);
      (void)Note(data);
    }
    EXPECT_EQ(d4recno(data), c.rec) << c.what;
    EXPECT_EQ(Age(data), c.age) << c.what;
    EXPECT_EQ(Note(data), c.note) << c.what;
  }
  // A record appended by the other handle is reached by a scan that read the
  // old end of the file into its window.
  SkipTo(data, 398);
  ASSERT_EQ(d4append_start(other, 0), 0);
  d4blank(other);
  f4assign_long(d4field(other, "AGE"), 777);
  ASSERT_EQ(d4append(other), 0);
  ASSERT_EQ(d4unlock(other), 0);
  ASSERT_EQ(d4skip(data, 1), 0);
  ASSERT_EQ(d4skip(data, 1), 0);
  ASSERT_EQ(d4skip(data, 1), 0);
  EXPECT_EQ(d4recno(data), 401);
  EXPECT_EQ(Age(data), 777);
  EXPECT_EQ(d4skip(data, 1), r4eof);
  d4init_undo(&other_cb);
}

// An exclusive file holds no locks, so its scan reads ahead as a shared
// one does, and still sees what this process changed a moment before.
TEST_F(ReadAheadTest, ExclusiveScanReadsAheadAndSeesItsOwnChanges) {
  cb.exclusive = 1;
  DATA4 *data = MakeNotes(1000);
  ASSERT_NE(data, nullptr);
  const std::string moved(700, 'y');  // longer than its blocks: a new memo
  long rec = 0, in_order = 0;
  for (int rc = d4top(data); rc == 0; rc = d4skip(data, 1)) {
    rec++;
    ASSERT_EQ(d4recno(data), rec);
    in_order += data->rec_in_order;
    bool changed = rec >= 505 && rec <= 506;
    ASSERT_EQ(Age(data), changed ? 5 : rec % 900) << rec;
    std::string note = rec == 505 ? moved : rec == 506 ? NoteText(506, "two") : NoteText(rec, "old");
    ASSERT_EQ(Note(data), note) << rec;
    if (rec == 500) {  // records 505 and 506 are already in the window
      for (long target : {505L, 506L}) {
        ASSERT_EQ(d4go(data, target), 0);
        f4assign_long(d4field(data, "AGE"), 5);
        std::string note = target == 505 ? moved : NoteText(506, "two");
        f4memo_assign_n(d4field(data, "NOTE"), note.data(), static_cast<unsigned>(note.size()));
      }
      ASSERT_EQ(d4go(data, 500), 0);
    }
  }
  EXPECT_EQ(rec, 1000);
  EXPECT_GT(in_order, 900);
}

TEST_F(ReadAheadTest, ReadsUnderALockSeeAnotherProcessesWrite) {
  DATA4 *data = MakeNotes(300);
  ASSERT_NE(data, nullptr);
  OtherWriter writer(Path("notes"));
  struct Case {
    const char *what;
    long rec;
    std::function<void(long)> read_locked;
  } cases[] = {
      {"d4lock then d4go", 50,
       [&](long rec) {
         ASSERT_EQ(d4lock(data, rec), 0);
         ASSERT_EQ(d4go(data, rec), 0);
       }},
      {"read lock setting", 150,
       [&](long rec) {
         cb.read_lock = 1;
         ASSERT_EQ(d4skip(data, 1), 0);
         cb.read_lock = 0;
         ASSERT_EQ(d4recno(data), rec);
       }},
  };
  for (const Case &c : cases) {
    SkipTo(data, c.rec - 3);  // the windows now hold record c.rec and its memo
    ASSERT_EQ(d4skip(data, 1), 0);
    (void)Note(data);
    ASSERT_EQ(d4skip(data, 1), 0);
    (void)Note(data);
    writer.Rewrite(c.rec);
    c.read_locked(c.rec);
    EXPECT_EQ(Age(data), 999) << c.what;
    EXPECT_EQ(Note(data), NoteText(c.rec, "new")) << c.what;
    ASSERT_EQ(d4unlock(data), 0);
  }
}

// Another process rewrites each memo and then its record (the order d4write
// uses) just before the scan reaches it. Whether the scan still shows the
// old record or already the new one, the memo it shows may not be older.
TEST_F(ReadAheadTest, AMemoIsNeverOlderThanItsRecord) {
  constexpr long kCount = 1200;
  DATA4 *data = MakeNotes(kCount);
  ASSERT_NE(data, nullptr);
  OtherWriter writer(Path("notes"));
  long seen_new = 0;
  ASSERT_EQ(d4top(data), 0);
  (void)Note(data);
  for (long rec = 2; rec <= kCount; rec++) {
    writer.Rewrite(rec);
    ASSERT_EQ(d4skip(data, 1), 0);
    if (Age(data) == 999) {
      seen_new++;
      ASSERT_EQ(Note(data), NoteText(rec, "new")) << "record " << rec;
    } else {
      (void)Note(data);
    }
  }
  EXPECT_GT(seen_new, 0);  // windows were refilled along the way
}

}  // namespace
}  // namespace xbase_test
