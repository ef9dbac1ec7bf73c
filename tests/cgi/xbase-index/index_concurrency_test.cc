// The index shared by real processes: readers walking and seeking without
// locks while a writer appends and deletes, eight appenders with two
// deleters on a table with two tags and a memo, and a writer killed in the
// middle of its appends.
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

long RecordCount(const TempDir &dir, const std::string &table) {
  std::string out = Xbtool(dir, {"info", table}).out;
  size_t at = out.find("records\t");
  return at == std::string::npos ? -1 : std::stol(out.substr(at + 8));
}

struct WalkEntry {
  long recno;
  std::string key;
};

// Parses walk output; false on a malformed line.
bool ParseWalk(const std::string &out, std::vector<WalkEntry> *entries) {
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
    if (a.key > b.key || (a.key == b.key && a.recno >= b.recno)) return false;
  }
  return true;
}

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
  ASSERT_EQ(Xbtool(dir, {"index", "t", "--tag", "NUM", "--key", "NUM", "--filter",
                         ".NOT. DELETED()", "--tag", "NAME", "--key", "NAME"})
                .status,
            0);
  std::atomic<bool> writing{true};
  std::atomic<int> writer_failures{0};
  std::thread writer([&] {
    std::mt19937 rng(1);
    long next = 301;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    while (std::chrono::steady_clock::now() < end) {
      if (Xbtool(dir, {"import", "t"}, NumberedRows(next, 20)).status != 0) writer_failures++;
      next += 20;
      std::string victim = std::to_string(1 + rng() % (next - 1));
      if (Xbtool(dir, {"delete", "t", victim}).status != 0) writer_failures++;
    }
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
        long count = RecordCount(dir, "t");
        std::vector<WalkEntry> entries;
        std::string fault;
        if (walk.status != 0) fault = "walk failed: " + walk.err;
        else if (!ParseWalk(walk.out, &entries)) fault = "bad walk output";
        else if (!InOrder(entries)) fault = "keys out of order";
        for (const WalkEntry &e : entries)
          if (e.recno < 1 || e.recno > count) fault = "record " + std::to_string(e.recno);
        ToolRun seek = Xbtool(dir, {"seek", "t", "NUM", std::to_string(1 + rng() % 400)});
        if (seek.status != 0 || (seek.out[0] != '0' && seek.out[0] != '2' && seek.out[0] != '3'))
          fault = "seek failed: " + seek.err;
        std::lock_guard<std::mutex> lock(report);
        if (!fault.empty()) faults.push_back(fault);
        walks++;
      }
    });
  writer.join();
  for (std::thread &t : readers) t.join();
  EXPECT_EQ(writer_failures, 0);
  EXPECT_GT(walks, 3);
  for (const std::string &f : faults) ADD_FAILURE() << f;
  ToolRun check = Xbtool(dir, {"check", "t"});
  EXPECT_EQ(check.out, "ok\n");
}

TEST(IndexConcurrencyTest, EightAppendersAndTwoDeletersKeepTagsComplete) {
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
      std::snprintf(row, sizeof row, "w%d-%d\t%d\tnote %d\n", w, i, i, i);
      inputs[size_t(w)] += row;
    }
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
  EXPECT_EQ(live.size(), size_t(kTotal) - deleted.size());
  EXPECT_EQ(all.size(), size_t(kTotal));
  for (const WalkEntry &e : live) EXPECT_EQ(deleted.count(e.recno), 0u) << e.recno;
  std::set<long> records;
  for (const WalkEntry &e : all) records.insert(e.recno);
  EXPECT_EQ(records.size(), size_t(kTotal));
}

TEST(IndexConcurrencyTest, WriterKilledMidAppendsLeavesATableThatReindexes) {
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
  CgiRequest request;
  request.program = BinPath("xbtool");
  request.cwd = dir.path();
  request.args = {"import", "t"};
  request.body = rows;
  request.timeout_seconds = 1;
  request.env = {{"PATH", "/usr/bin:/bin"}};
  CgiResult killed = RunCgi(request);
  ASSERT_TRUE(killed.timed_out);
  ASSERT_EQ(killed.signal, 9);
  long count = RecordCount(dir, "t");
  ASSERT_GT(count, 0);
  ToolRun reindex = Xbtool(dir, {"reindex", "t"});
  ASSERT_EQ(reindex.status, 0) << reindex.out << reindex.err;
  EXPECT_EQ(Xbtool(dir, {"check", "t"}).out, "ok\n");
  std::vector<WalkEntry> entries;
  ASSERT_TRUE(ParseWalk(Xbtool(dir, {"walk", "t", "NUM"}).out, &entries));
  EXPECT_EQ(long(entries.size()), count);
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries.back().recno, count);
}

}  // namespace
}  // namespace talvo::test
