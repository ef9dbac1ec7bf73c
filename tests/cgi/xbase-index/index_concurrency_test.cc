// The index shared by real processes: readers walking and seeking without
// locks while a writer appends and deletes, eight appenders with two
// deleters on a table with two tags and a memo, and a writer killed in the
// middle of its appends.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "xbtool_run.h"

namespace talvo::test {
namespace {

// Runs xbtool info and parses the number that follows the 8-character label records plus tab;
// returns -1 when the output has no such label.
long RecordCount(const TempDir &dir, const std::string &table) {
  std::string out = Xbtool(dir, {"info", table}).out;
  size_t at = out.find("records\t");
  return at == std::string::npos ? -1 : std::stol(out.substr(at + 8));
}

// The record count in bytes 4-7 of the table's header (low byte first), as
// another process sees it while a writer appends; -1 before the header exists.
long HeaderRecordCount(const TempDir &dir, const std::string &table) {
  unsigned char header[8];
  int fd = open((dir.path() + "/" + table + ".dbf").c_str(), O_RDONLY);
  if (fd < 0) return -1;
  ssize_t n = pread(fd, header, sizeof header, 0);
  close(fd);
  if (n != ssize_t(sizeof header)) return -1;
  // Example: bytes c8 01 00 00 give 0xc8 + 0x01 * 256 = 200 + 256 = 456.
  return long(header[4]) | long(header[5]) << 8 | long(header[6]) << 16 | long(header[7]) << 24;
}

// Starts "xbtool import TABLE" in dir with the file at rows_path as its
// standard input and returns its process id without waiting for it.
pid_t StartImport(const TempDir &dir, const std::string &table, const std::string &rows_path) {
  // The path is found before fork, so the child only opens files, redirects and runs the program.
  // A failed fork returns -1 through the same branch as the parent.
  std::string program = BinPath("xbtool");
  pid_t pid = fork();
  if (pid != 0) return pid;
  int in = open(rows_path.c_str(), O_RDONLY);
  int null = open("/dev/null", O_WRONLY);
  // 126 marks a setup failure and 127 an execve that returned; _exit ends the child without
  // running the parent's exit handlers.
  if (in < 0 || null < 0 || chdir(dir.path().c_str()) != 0) _exit(126);
  dup2(in, 0);
  dup2(null, 1);
  dup2(null, 2);
  char *const argv[] = {program.data(), const_cast<char *>("import"), const_cast<char *>(table.c_str()),
                        nullptr};
  // The child runs with PATH as its only environment variable.
  char *const envp[] = {const_cast<char *>("PATH=/usr/bin:/bin"), nullptr};
  execve(program.c_str(), argv, envp);
  _exit(127);
}

struct WalkEntry {
  long recno;
  std::string key;
};

// Parses walk output; false on a malformed line.
bool ParseWalk(const std::string &out, std::vector<WalkEntry> *entries) {
  // Entries are appended. A line with no tab, or with an empty record number, makes the parse
  // return false, leaving the entries added so far.
  for (const std::string &line : Lines(out)) {
    size_t tab = line.find('\t');
    if (tab == std::string::npos || tab == 0) return false;
    entries->push_back({std::stol(line.substr(0, tab)), line.substr(tab + 1)});
  }
  return true;
}

bool InOrder(const std::vector<WalkEntry> &entries) {
  for (size_t i = 1; i < entries.size(); i++) {
    const WalkEntry &a = entries[i - 1], &b = entries[i];
    // Keys compare as strings, and equal keys must come in rising record order, so a repeated
    // entry counts as out of order.
    if (a.key > b.key || (a.key == b.key && a.recno >= b.recno)) return false;
  }
  return true;
}

// Rows of number and name; for example, NumberedRows(301, 2) gives 301, n301 and 302, n302 on two
// tab-separated lines.
std::string NumberedRows(long first, long count) {
  std::string rows;
  char row[64];
  for (long n = first; n < first + count; n++) {
    std::snprintf(row, sizeof row, "%ld\tn%ld\n", n, n);
    rows += row;
  }
  return rows;
}

TEST(IndexConcurrencyTest, ReadersWalkAndSeekWhileAWriterAppendsAndDeletes) {
  TempDir dir;
  ASSERT_EQ(Xbtool(dir, {"create", "t", "NUM:N:8", "NAME:C:10"}).status, 0);
  ASSERT_EQ(Xbtool(dir, {"import", "t"}, NumberedRows(1, 300)).status, 0);
  // Only the NUM tag leaves deleted records out; NAME keeps every record.
  ASSERT_EQ(Xbtool(dir, {"index", "t", "--tag", "NUM", "--key", "NUM", "--filter",
                         ".NOT. DELETED()", "--tag", "NAME", "--key", "NAME"})
                .status,
            0);
  std::atomic<bool> writing{true};
  std::atomic<int> writer_failures{0};
  std::thread writer([&] {
    std::mt19937 rng(1);
    long next = 301;
    // Each round imports 20 rows, then deletes a random record among all appended so far. After
    // the first round next is 321, so the victim is from 1 to 320.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    while (std::chrono::steady_clock::now() < end) {
      if (Xbtool(dir, {"import", "t"}, NumberedRows(next, 20)).status != 0) writer_failures++;
      next += 20;
      std::string victim = std::to_string(1 + rng() % (next - 1));
      if (Xbtool(dir, {"delete", "t", victim}).status != 0) writer_failures++;
    }
    // Clearing writing stops each reader at the end of its current round.
    writing = false;
  });
  std::mutex report;
  std::vector<std::string> faults;
  std::atomic<int> walks{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; r++)
    readers.emplace_back([&, r] {
      std::mt19937 rng{unsigned(r)};
      while (writing) {
        ToolRun walk = Xbtool(dir, {"walk", "t", "NUM"});
        // The count is read after the walk, and records are only added while readers run, so every
        // record number the walk gave must be at most that count.
        long count = RecordCount(dir, "t");
        std::vector<WalkEntry> entries;
        std::string fault;
        if (walk.status != 0) fault = "walk failed: " + walk.err;
        else if (!ParseWalk(walk.out, &entries)) fault = "bad walk output";
        else if (!InOrder(entries)) fault = "keys out of order";
        for (const WalkEntry &e : entries)
          if (e.recno < 1 || e.recno > count) fault = "record " + std::to_string(e.recno);
        // Targets run from 1 to 400, beyond the last number early on; the first character of the
        // output must be one of the result codes 0, 2 or 3.
        ToolRun seek = Xbtool(dir, {"seek", "t", "NUM", std::to_string(1 + rng() % 400)});
        if (seek.status != 0 || (seek.out[0] != '0' && seek.out[0] != '2' && seek.out[0] != '3'))
          fault = "seek failed: " + seek.err;
        // One lock guards faults and walks; only the last fault found in a round is kept.
        std::lock_guard<std::mutex> lock(report);
        if (!fault.empty()) faults.push_back(fault);
        walks++;
      }
    });
  // The writer ends on its own clock, and readers end once writing is false; all faults are
  // reported from this thread.
  writer.join();
  for (std::thread &t : readers) t.join();
  EXPECT_EQ(writer_failures, 0);
  // More than three rounds in all shows that the readers overlapped the writer.
  EXPECT_GT(walks, 3);
  for (const std::string &f : faults) ADD_FAILURE() << f;
  ToolRun check = Xbtool(dir, {"check", "t"});
  EXPECT_EQ(check.out, "ok\n");
}

TEST(IndexConcurrencyTest, EightAppendersAndTwoDeletersKeepTagsComplete) {
  // 16000 rows come from eight imports at once, while two deleters pick record numbers from 1 to
  // 16000 as long as any import runs. Only deletes that report success are recorded, each once in
  // the set.
  constexpr int kWriters = 8, kEach = 2000, kTotal = kWriters * kEach;
  TempDir dir;
  ASSERT_EQ(Xbtool(dir, {"create", "t", "KEY:C:12", "SEQ:N:6", "NOTE:M"}).status, 0);
  ASSERT_EQ(Xbtool(dir, {"index", "t", "--tag", "LIVE", "--key", "KEY", "--filter",
                         ".NOT. DELETED()", "--tag", "SEQ", "--key", "SEQ"})
                .status,
            0);
  std::vector<std::string> inputs(kWriters);
  for (int w = 0; w < kWriters; w++)
    for (int i = 0; i < kEach; i++)
    {
      char row[64];
      // Keys w<writer>-<row> differ across all rows, while SEQ repeats 0 to 1999 for each writer,
      // so that tag holds many equal keys.
      std::snprintf(row, sizeof row, "w%d-%d\t%d\tnote %d\n", w, i, i, i);
      inputs[size_t(w)] += row;
    }
  // Counts down as each import returns; the deleters stop when it reaches zero.
  std::atomic<int> appending{kWriters};
  std::vector<ToolRun> runs(kWriters);
  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; w++)
    threads.emplace_back([&, w] {
      runs[size_t(w)] = Xbtool(dir, {"import", "t"}, inputs[size_t(w)]);
      appending--;
    });
  std::mutex deleted_lock;
  std::set<long> deleted;
  for (int d = 0; d < 2; d++)
    threads.emplace_back([&, d] {
      std::mt19937 rng{unsigned(100 + d)};
      while (appending > 0) {
        long recno = 1 + long(rng() % kTotal);
        if (Xbtool(dir, {"delete", "t", std::to_string(recno)}).status == 0) {
          std::lock_guard<std::mutex> lock(deleted_lock);
          deleted.insert(recno);
        }
      }
    });
  for (std::thread &t : threads) t.join();
  for (const ToolRun &run : runs) ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_GT(deleted.size(), 0u);
  EXPECT_EQ(RecordCount(dir, "t"), kTotal);
  ToolRun check = Xbtool(dir, {"check", "t"});
  EXPECT_EQ(check.out, "ok\n");
  std::vector<WalkEntry> live, all;
  ASSERT_TRUE(ParseWalk(Xbtool(dir, {"walk", "t", "LIVE"}).out, &live));
  ASSERT_TRUE(ParseWalk(Xbtool(dir, {"walk", "t", "SEQ"}).out, &all));
  // LIVE must leave out exactly the deleted records, SEQ must keep all 16000, and each record
  // number must appear once in SEQ.
  EXPECT_EQ(live.size(), size_t(kTotal) - deleted.size());
  EXPECT_EQ(all.size(), size_t(kTotal));
  for (const WalkEntry &e : live) EXPECT_EQ(deleted.count(e.recno), 0u) << e.recno;
  std::set<long> records;
  for (const WalkEntry &e : all) records.insert(e.recno);
  EXPECT_EQ(records.size(), size_t(kTotal));
}

// The writer imports far more rows than it can append before it is killed;
// it is killed as soon as the table holds kKillAt records, however long
// that takes on a loaded machine.
TEST(IndexConcurrencyTest, WriterKilledMidAppendsLeavesATableThatReindexes) {
  // The writer's input is far more than it can finish. The loop polls the header every 5 ms and
  // stops at 200 records, at the 120-second deadline, or when waitpid reports that the writer has
  // already ended.
  constexpr long kKillAt = 200;
  TempDir dir;
  ASSERT_EQ(Xbtool(dir, {"create", "t", "NUM:N:8", "NAME:C:10", "NOTE:M"}).status, 0);
  ASSERT_EQ(Xbtool(dir, {"index", "t", "--tag", "NUM", "--key", "NUM", "--filter",
                         ".NOT. DELETED()", "--tag", "NAME", "--key", "NAME"})
                .status,
            0);
  std::string rows;
  char row[64];
  for (long n = 1; n <= 400000; n++) {
    std::snprintf(row, sizeof row, "%ld\tn%ld\tx\n", n, n);
    rows += row;
  }
  // The rows go through a file because the writer is a forked process reading its standard input.
  std::string rows_path = dir.Write("rows", rows);
  pid_t writer = StartImport(dir, "t", rows_path);
  ASSERT_GT(writer, 0);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  long seen = 0;
  while ((seen = HeaderRecordCount(dir, "t")) < kKillAt && std::chrono::steady_clock::now() < deadline &&
         waitpid(writer, nullptr, WNOHANG) == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(writer, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(writer, &status, 0), writer);
  // The writer must have died from SIGKILL; an import that finished by itself would say nothing
  // about an interrupted append.
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
      << "the writer ended by itself after " << seen << " records";
  ASSERT_GE(seen, kKillAt) << "the writer appended only " << seen << " records in 120 s";
  long count = RecordCount(dir, "t");
  ASSERT_GE(count, kKillAt);
  // The count lies between 200 and all 400000 rows, so the kill landed mid-import.
  ASSERT_LT(count, 400000);
  // The index is rebuilt from the table as the killed writer left it, and check must pass
  // afterwards.
  ToolRun reindex = Xbtool(dir, {"reindex", "t"});
  ASSERT_EQ(reindex.status, 0) << reindex.out << reindex.err;
  EXPECT_EQ(Xbtool(dir, {"check", "t"}).out, "ok\n");
  std::vector<WalkEntry> entries;
  ASSERT_TRUE(ParseWalk(Xbtool(dir, {"walk", "t", "NUM"}).out, &entries));
  // No record was deleted, so the filtered NUM tag covers every record. Record n holds NUM n, so
  // the last entry in key order is record count.
  EXPECT_EQ(long(entries.size()), count);
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries.back().recno, count);
}

}  // namespace
}  // namespace talvo::test
