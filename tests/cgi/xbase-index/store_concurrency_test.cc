// Posts stored as the boards store them (a record assembled in the buffer,
// then one append with its memo and the keys of both tags) by several
// processes at once, while other processes walk and seek the tags without
// locks. A reader must never meet a key without its record, a record its
// key does not describe, or a memo that is not the record's own.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "d4all.h"
#include "xbtool_run.h"

namespace talvo::test {
namespace {

constexpr int kWriters = 3, kEach = 1500, kReaders = 3;

const FIELD4INFO kPostFields[] = {{"NUM", 'N', 8, 0},  {"NAME", 'C', 16, 0}, {"DATE", 'C', 14, 0},
                                  {"NOTE", 'M', 10, 0}, {nullptr, 0, 0, 0}};

const TAG4INFO kPostTags[] = {{"NUM", "NUM", ".NOT. DELETED()", 0, 0},
                              {"DATE", "DATE", ".NOT. DELETED()", 0, 0},
                              {nullptr, nullptr, nullptr, 0, 0}};

long PostNumber(int writer, int i) { return (writer + 1) * 100000L + i; }

std::string PostDate(long num) {
  char date[32];
  std::snprintf(date, sizeof date, "2026%010ld", num);
  return date;
}

// Long enough to take several memo blocks, and different for every post.
std::string PostNote(long num) {
  std::string note;
  while (note.size() < 700) note += "body of post " + std::to_string(num) + ". ";
  return note;
}

// Why the current record is not a whole post; empty when it is.
std::string PostFault(DATA4 *data) {
  long num = f4long(d4field(data, "NUM"));
  std::string date(f4str(d4field(data, "DATE")));
  FIELD4 *note = d4field(data, "NOTE");
  std::string text(f4memo_ptr(note), f4memo_len(note));
  if (num <= 0) return "record " + std::to_string(d4recno(data)) + " is blank";
  if (date != PostDate(num)) return "record of post " + std::to_string(num) + " has date " + date;
  if (text != PostNote(num)) return "post " + std::to_string(num) + " has another memo";
  return "";
}

int StorePosts(const std::string &path, int writer) {
  CODE4 c4;
  d4init(&c4);
  DATA4 *data = d4open(&c4, path.c_str());
  if (data == nullptr) return 1;
  for (int i = 0; i < kEach; i++) {
    long num = PostNumber(writer, i);
    std::string note = PostNote(num);
    if (d4append_start(data, 0) != 0) return 1;
    d4blank(data);
    f4assign_long(d4field(data, "NUM"), num);
    f4assign(d4field(data, "NAME"), ("writer" + std::to_string(writer)).c_str());
    f4assign(d4field(data, "DATE"), PostDate(num).c_str());
    f4memo_assign_n(d4field(data, "NOTE"), note.data(), unsigned(note.size()));
    if (d4append(data) != 0) return 1;
  }
  return d4init_undo(&c4) < 0 ? 1 : 0;
}

// One walk of the DATE tag and a few seeks; returns the first fault found.
std::string ReadOnce(const std::string &path, std::mt19937 *rng) {
  CODE4 c4;
  d4init(&c4);
  DATA4 *data = d4open(&c4, path.c_str());
  if (data == nullptr) return "open failed";
  std::string fault;
  d4tag_select(data, d4tag(data, "DATE"));
  std::string last;
  for (int rc = d4top(data); rc == 0 && fault.empty(); rc = d4skip(data, 1)) {
    fault = PostFault(data);
    std::string date(f4str(d4field(data, "DATE")));
    if (fault.empty() && date <= last) fault = "date " + date + " after " + last;
    last = date;
  }
  for (int n = 0; n < 20 && fault.empty(); n++) {
    long num = PostNumber(int((*rng)() % kWriters), int((*rng)() % kEach));
    if (d4seek(data, PostDate(num).c_str()) != 0) continue;  // not stored yet
    fault = PostFault(data);
    if (fault.empty() && f4long(d4field(data, "NUM")) != num) fault = "seek found another post";
  }
  if (c4.error_code < 0 && fault.empty()) fault = "engine error " + std::to_string(c4.error_code);
  d4init_undo(&c4);
  return fault;
}

// Reads until the writers are done (the pipe closes), then once more;
// reports the first fault on standard error and returns 1.
int ReadWhileStoring(const std::string &path, int done_fd, int reader) {
  if (fcntl(done_fd, F_SETFL, O_NONBLOCK) < 0) return 1;
  std::mt19937 rng{unsigned(reader)};
  for (;;) {
    char byte;
    bool writers_done = read(done_fd, &byte, 1) == 0;
    std::string fault = ReadOnce(path, &rng);
    if (!fault.empty()) {
      std::fprintf(stderr, "%s\n", fault.c_str());
      return 1;
    }
    if (writers_done) return 0;
  }
}

int WaitFor(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(StoreConcurrencyTest, ReadersWalkAndSeekWhilePostsAreStoredInOneAppend) {
  TempDir dir;
  const std::string path = dir.path() + "/posts.dbf";
  {
    CODE4 c4;
    d4init(&c4);
    ASSERT_NE(d4create(&c4, path.c_str(), kPostFields, kPostTags), nullptr);
    d4init_undo(&c4);
  }
  int done[2];
  ASSERT_EQ(pipe(done), 0);
  std::vector<pid_t> readers, writers;
  for (int r = 0; r < kReaders; r++) {
    pid_t pid = fork();
    if (pid == 0) {
      close(done[1]);
      _exit(ReadWhileStoring(path, done[0], r));
    }
    readers.push_back(pid);
  }
  close(done[0]);
  for (int w = 0; w < kWriters; w++) {
    pid_t pid = fork();
    if (pid == 0) {
      close(done[1]);
      _exit(StorePosts(path, w));
    }
    writers.push_back(pid);
  }
  for (pid_t pid : writers) EXPECT_EQ(WaitFor(pid), 0) << "a writer failed";
  close(done[1]);
  for (pid_t pid : readers) EXPECT_EQ(WaitFor(pid), 0) << "a reader found a fault (see its output)";

  CODE4 c4;
  d4init(&c4);
  DATA4 *data = d4open(&c4, path.c_str());
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(d4reccount(data), kWriters * kEach);
  for (const char *tag : {"NUM", "DATE"}) {
    d4tag_select(data, d4tag(data, tag));
    long entries = 0;
    for (int rc = d4top(data); rc == 0; rc = d4skip(data, 1), entries++)
      ASSERT_EQ(PostFault(data), "") << tag;
    EXPECT_EQ(entries, kWriters * kEach) << tag;
  }
  d4init_undo(&c4);
  EXPECT_EQ(Xbtool(dir, {"check", "posts"}).out, "ok\n");
}

}  // namespace
}  // namespace talvo::test
