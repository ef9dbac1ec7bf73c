// Eight processes append to one table at the same time, each through its
// own xbtool import: afterwards every record is whole, none is lost or
// duplicated, the header counts them all and every memo holds its own text.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "xbtool_run.h"

namespace talvo::test {
namespace {

constexpr int kWriters = 8;
constexpr int kRecordsEach = 2000;

std::string Key(int writer, int i) {
  char key[16];
  std::snprintf(key, sizeof key, "w%d-%d", writer, i);
  return key;
}

// Memo text derived from the key, from empty up to about 1.5 KB.
std::string MemoFor(const std::string &key, int i) {
  std::string text;
  for (int n = 0; n < i % 97; n++) text += key + ";";
  return text;
}

TEST(ConcurrencyTest, EightProcessesAppendingAtOnceLoseNothing) {
  TempDir dir;
  ASSERT_EQ(Xbtool(dir, {"create", "t.dbf", "KEY:C:12", "SEQ:N:6", "NOTE:M"}).status, 0);
  std::vector<std::string> inputs(kWriters);
  for (int w = 0; w < kWriters; w++)
    for (int i = 0; i < kRecordsEach; i++)
      inputs[w] += Key(w, i) + "\t" + std::to_string(i) + "\t" + MemoFor(Key(w, i), i) + "\n";

  std::vector<ToolRun> runs(kWriters);
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; w++)
    writers.emplace_back([&, w] { runs[w] = Xbtool(dir, {"import", "t.dbf"}, inputs[w]); });
  for (std::thread &t : writers) t.join();
  for (const ToolRun &run : runs) ASSERT_EQ(run.status, 0) << run.out << run.err;

  const int total = kWriters * kRecordsEach;
  EXPECT_NE(Xbtool(dir, {"info", "t.dbf"}).out.find("records\t" + std::to_string(total) + "\n"),
            std::string::npos);
  // Header 129 bytes, records of 29 bytes, then the end-of-file mark.
  EXPECT_EQ(dir.Read("t.dbf").size(), 129u + 29u * total + 1);

  ToolRun dump = Xbtool(dir, {"dump", "t.dbf"});
  ASSERT_EQ(dump.status, 0) << dump.out;
  std::vector<std::string> lines = Lines(dump.out);
  ASSERT_EQ(lines.size(), size_t(total));
  std::set<std::string> seen;
  std::vector<int> next_seq(kWriters, 0);
  for (int r = 0; r < total; r++) {
    SCOPED_TRACE(lines[r].substr(0, 40));
    size_t t1 = lines[r].find('\t'), t2 = lines[r].find('\t', t1 + 1),
           t3 = lines[r].find('\t', t2 + 1), t4 = lines[r].find('\t', t3 + 1);
    ASSERT_NE(t4, std::string::npos);
    EXPECT_EQ(lines[r].substr(0, t1), std::to_string(r + 1));
    EXPECT_EQ(lines[r].substr(t1 + 1, t2 - t1 - 1), " ");
    std::string key = lines[r].substr(t2 + 1, t3 - t2 - 1);
    key = key.substr(0, key.find(' '));
    int writer = std::stoi(key.substr(1));
    int seq = std::stoi(lines[r].substr(t3 + 1, t4 - t3 - 1));
    ASSERT_TRUE(writer >= 0 && writer < kWriters);
    EXPECT_EQ(key, Key(writer, seq));
    EXPECT_TRUE(seen.insert(key).second) << "duplicate " << key;
    // Each writer's records appear in the order it appended them.
    EXPECT_EQ(seq, next_seq[writer]++);
    EXPECT_EQ(lines[r].substr(t4 + 1), MemoFor(key, seq));
  }
  EXPECT_EQ(seen.size(), size_t(total));
}

}  // namespace
}  // namespace talvo::test
