// Stores stopped at every write. A child process (store_child) makes one
// store on a copy of a table, with the write fault library preloaded; for
// every n from 1 to the number of writes the store makes, the n-th write
//   - raises SIGTERM: the signal is held, the store completes, the process
//     ends afterwards;
//   - raises SIGKILL: what the kill leaves is repaired the way a program
//     does it (an append that reports e4index, or the checker's faults, lead
//     to d4repair); then the checker finds nothing, every other record is
//     as it was and the stored record is whole or absent;
//   - fails (ENOSPC or EFBIG, a short write, a disk that stays full): the
//     store reports e4full and the table and memo file are byte for byte as
//     before; the index too, but for its change counter when the store had
//     overwritten nodes already.
// A file size limit (RLIMIT_FSIZE) at the size of each file does the same
// as a full disk.
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "store_fault_table.h"
#include "xbase_fixture.h"

namespace xbase_test {
namespace {

namespace fs = std::filesystem;
using store_fault::Store;
using talvo::test::CgiResult;
using talvo::test::TempDir;

constexpr const char *kFiles[] = {"posts.dbf", "posts.fpt", "posts.cdx"};
constexpr long kSmallSeed = 12;

// The environment of a child: the sanitizers' options of the test, which
// let the fault library come before the sanitizer's runtime.
std::map<std::string, std::string> ChildEnv() {
  const char *asan = std::getenv("ASAN_OPTIONS");
  std::map<std::string, std::string> env = {
      {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0"}};
  if (const char *ubsan = std::getenv("UBSAN_OPTIONS")) env["UBSAN_OPTIONS"] = ubsan;
  return env;
}

std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// One record as the tests compare it: the record bytes with the memo block
// number blanked out, and the memo text.
struct Image {
  std::string bytes;
  std::string note;
  bool operator==(const Image &) const = default;
};

Image Current(DATA4 *data) {
  FIELD4 *note = d4field(data, "NOTE");
  std::string bytes(d4record(data), size_t(d4record_width(data)));
  bytes.replace(size_t(note->offset), size_t(note->len), size_t(note->len), ' ');
  return {bytes, std::string(f4memo_ptr(note), f4memo_len(note))};
}

// A settings record and an open table for looking at a directory's files.
class Table {
 public:
  explicit Table(const std::string &dir) {
    d4init(&cb_);
    cb_.error_off = 1;
    data_ = d4open(&cb_, (dir + "/" + store_fault::kTable).c_str());
  }
  ~Table() { d4init_undo(&cb_); }
  DATA4 *data() { return data_; }
  CODE4 &cb() { return cb_; }

  std::vector<Image> Records() {
    std::vector<Image> all;
    long count = d4reccount(data_);
    for (long rec = 1; rec <= count; rec++) {
      if (d4go(data_, rec) != 0) break;
      all.push_back(Current(data_));
    }
    return all;
  }

  // The checker's faults, with its report in *report.
  int Faults(std::string *report) {
    char *text = nullptr;
    size_t len = 0;
    FILE *out = open_memstream(&text, &len);
    int faults = d4check(data_, out);
    fclose(out);
    report->assign(text, len);
    free(text);
    return faults;
  }

 private:
  CODE4 cb_;
  DATA4 *data_;
};

// The record images a table holds before and after a store.
struct Outcome {
  std::vector<Image> before, after;
};

struct Case {
  const char *name;
  Store store;
  bool split;  // the seed table is one record short of a node split
  bool grows;  // the store makes a file longer
};

class StoreFault : public testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    MakeSeed(GetParam().split ? SplitSeedCount() : kSmallSeed);
    outcome_ = ExpectedOutcome();
  }

  // Builds the seed table of count records in seed_.
  void MakeSeed(long count) {
    CODE4 cb;
    d4init(&cb);
    DATA4 *data = d4create(&cb, Seed(store_fault::kTable).c_str(), store_fault::kFields,
                           store_fault::kTags);
    ASSERT_NE(data, nullptr);
    for (long i = 1; i <= count; i++) {
      ASSERT_EQ(d4append_start(data, 0), 0);
      d4blank(data);
      store_fault::Fill(data, i);
      ASSERT_EQ(d4append(data), 0);
    }
    d4init_undo(&cb);
  }

  // The smallest table whose next append splits a leaf: the index file
  // grows by a node.
  long SplitSeedCount() {
    TempDir probe;
    CODE4 cb;
    d4init(&cb);
    std::string table = probe.path() + "/" + store_fault::kTable;
    DATA4 *data = d4create(&cb, table.c_str(), store_fault::kFields, store_fault::kTags);
    long count = 0;
    uintmax_t size = 0;
    for (long i = 1; data != nullptr && i < 400; i++) {
      d4append_start(data, 0);
      d4blank(data);
      store_fault::Fill(data, i);
      if (d4append(data) != 0) break;
      uintmax_t now = fs::file_size(probe.path() + "/posts.cdx");
      if (size != 0 && now > size) {
        count = i - 1;
        break;
      }
      size = now;
    }
    d4init_undo(&cb);
    EXPECT_GT(count, kSmallSeed);
    return count;
  }

  std::string Seed(const std::string &name) const { return seed_.path() + "/" + name; }

  // The images before the store and after it completed, from a copy.
  Outcome ExpectedOutcome() {
    Outcome o;
    TempDir dir;
    CopySeed(dir.path());
    {
      Table t(dir.path());
      o.before = t.Records();
      EXPECT_EQ(store_fault::MakeStore(t.data(), GetParam().store), 0);
    }
    Table t(dir.path());
    o.after = t.Records();
    return o;
  }

  void CopySeed(const std::string &dir) const {
    for (const char *name : kFiles) fs::copy_file(Seed(name), dir + "/" + name);
  }

  // Runs the child on a fresh copy of the seed in dir with the fault
  // library set by fault (WRITE_FAULT_* variables).
  CgiResult RunChild(const std::string &dir, std::map<std::string, std::string> fault,
                     const std::string &size_limit = "") const {
    talvo::test::CgiRequest req;
    req.program = std::string(TALVO_STORE_CHILD);
    req.args = {dir, StoreName()};
    if (!size_limit.empty()) req.args.push_back(size_limit);
    req.env = ChildEnv();
    req.env.merge(fault);
    req.env["LD_PRELOAD"] = talvo::test::WriteFaultLibrary();
    req.env["WRITE_FAULT_DIR"] = dir;
    return talvo::test::RunCgi(req);
  }

  std::string StoreName() const {
    const char *names[] = {"append", "rewrite", "shrink", "delete"};
    return names[GetParam().store];
  }

  // How many writes the store and the close after it make.
  long CountWrites() {
    TempDir work, logs;
    CopySeed(work.path());
    std::string log = logs.path() + "/writes";
    CgiResult r = RunChild(work.path(), {{"WRITE_FAULT_LOG", log}});
    EXPECT_EQ(r.out, "rc 0 0\n") << r.err;
    std::string lines = ReadFile(log);
    long n = long(std::count(lines.begin(), lines.end(), '\n'));
    EXPECT_GT(n, 0) << "the write fault library was not loaded";
    return n;
  }

  // The images of a table that went through the store, or not, whole.
  void ExpectBeforeOrAfter(const std::vector<Image> &got, const std::string &where) {
    EXPECT_TRUE(got == outcome_.before || got == outcome_.after) << where;
  }

  Outcome outcome_;
  TempDir seed_;
};

std::string At(long n) { return "at write " + std::to_string(n); }

TEST_P(StoreFault, SigtermAtEveryWriteLetsTheStoreComplete) {
  long writes = CountWrites();
  for (long n = 1; n <= writes; n++) {
    TempDir work;
    CopySeed(work.path());
    CgiResult r = RunChild(work.path(), {{"WRITE_FAULT_AT", std::to_string(n)},
                                         {"WRITE_FAULT_DO", "SIGTERM"}});
    EXPECT_EQ(r.signal, SIGTERM) << At(n);
    Table t(work.path());
    ASSERT_NE(t.data(), nullptr) << At(n);
    std::string report;
    EXPECT_EQ(t.Faults(&report), 0) << At(n) << "\n" << report;
    EXPECT_TRUE(t.Records() == outcome_.after) << At(n);
  }
}

// A shrunk memo is rewritten in place before its record: a kill between
// the two leaves the new text under the old fields. Every other store is
// whole or absent.
bool TornShrink(const std::vector<Image> &got, const Outcome &o) {
  long i = store_fault::kShrunk - 1;
  if (got.size() != o.before.size()) return false;
  std::vector<Image> torn = o.before;
  torn[size_t(i)].note = o.after[size_t(i)].note;
  return got == torn;
}

TEST_P(StoreFault, SigkillAtEveryWriteLeavesARepairableTable) {
  long writes = CountWrites();
  int interrupted_appends = 0;
  for (long n = 1; n <= writes; n++) {
    TempDir work;
    CopySeed(work.path());
    CgiResult r = RunChild(work.path(), {{"WRITE_FAULT_AT", std::to_string(n)},
                                         {"WRITE_FAULT_DO", "SIGKILL"}});
    ASSERT_EQ(r.signal, SIGKILL) << At(n);
    Table t(work.path());
    ASSERT_NE(t.data(), nullptr) << At(n);
    // A program appends; an interrupted append found there is repaired.
    DATA4 *data = t.data();
    long count = d4reccount(data);
    ASSERT_EQ(d4append_start(data, 0), 0);
    d4blank(data);
    f4assign(d4field(data, "NAME"), "after kill");
    int rc = d4append(data);
    if (rc == e4index) {
      interrupted_appends++;
      e4set(&t.cb(), 0);
      ASSERT_EQ(d4repair(data), 0) << At(n);
      count = d4reccount(data);
      ASSERT_EQ(d4append_start(data, 0), 0);
      d4blank(data);
      f4assign(d4field(data, "NAME"), "after kill");
      rc = d4append(data);
    }
    ASSERT_EQ(rc, 0) << At(n);
    // The checker's faults (an index that missed the store's last writes)
    // are repaired by a rebuild.
    std::string report;
    if (t.Faults(&report) != 0) {
      ASSERT_EQ(d4repair(data), 0) << At(n);
    }
    EXPECT_EQ(t.Faults(&report), 0) << At(n) << "\n" << report;
    std::vector<Image> got = t.Records();
    ASSERT_EQ(long(got.size()), count + 1) << At(n);
    EXPECT_EQ(got.back().bytes.find("after kill"), 7u) << At(n);  // NAME
    got.pop_back();
    if (GetParam().store == store_fault::kShrink && TornShrink(got, outcome_)) continue;
    ExpectBeforeOrAfter(got, At(n));
  }
  // A kill after the record was written and before the count was is found
  // by the next append.
  if (GetParam().store == store_fault::kAppend) {
    EXPECT_GT(interrupted_appends, 0);
  }
}

// The index as it was, or as it was with its change counter (bytes 8-11)
// raised by one.
bool SameIndex(std::string before, const std::string &after) {
  if (before == after) return true;
  if (before.size() != after.size() || before.size() < 12) return false;
  uint32_t counter = 0;
  for (int i = 8; i < 12; i++) counter = counter << 8 | static_cast<unsigned char>(before[size_t(i)]);
  counter++;
  for (int i = 11; i >= 8; i--, counter >>= 8) before[size_t(i)] = char(counter & 0xFF);
  return before == after;
}

class FullDisk : public StoreFault {
 protected:
  // Runs the child as set and checks what it left in a fresh copy: a failed
  // store reports e4full and changed nothing; one that got through is whole.
  // Returns whether the store failed.
  bool RunAndExpectNothingOrWhole(std::map<std::string, std::string> fault,
                                  const std::string &size_limit, const std::string &where) {
    TempDir work;
    CopySeed(work.path());
    CgiResult r = RunChild(work.path(), std::move(fault), size_limit);
    EXPECT_EQ(r.exit_status, 0) << where << "\n" << r.err;
    Table t(work.path());
    EXPECT_NE(t.data(), nullptr) << where;
    if (t.data() == nullptr) return false;
    std::string report;
    EXPECT_EQ(t.Faults(&report), 0) << where << "\n" << report;
    bool failed = r.out != "rc 0 0\n";
    if (!failed) {
      EXPECT_TRUE(t.Records() == outcome_.after) << where;
      return false;
    }
    EXPECT_EQ(r.out, "rc " + std::to_string(e4full) + " " + std::to_string(e4full) + "\n")
        << where;
    EXPECT_TRUE(t.Records() == outcome_.before) << where;
    for (const char *name : {"posts.dbf", "posts.fpt"})
      EXPECT_TRUE(ReadFile(work.path() + "/" + name) == ReadFile(Seed(name))) << where << " " << name;
    EXPECT_TRUE(SameIndex(ReadFile(Seed("posts.cdx")), ReadFile(work.path() + "/posts.cdx")))
        << where;
    return true;
  }
};

TEST_P(FullDisk, FailedWriteAtEveryPointChangesNothing) {
  long writes = CountWrites();
  struct Mode { const char *what, *sticky; } modes[] = {
      {"ENOSPC", "0"}, {"EFBIG", "0"}, {"ENOSPC", "1"}, {"short", "1"}};
  for (const Mode &m : modes) {
    int failed = 0;
    for (long n = 1; n <= writes; n++) {
      std::string where = std::string(m.what) + (m.sticky[0] == '1' ? " from " : " ") + At(n);
      failed += RunAndExpectNothingOrWhole({{"WRITE_FAULT_AT", std::to_string(n)},
                                            {"WRITE_FAULT_DO", m.what},
                                            {"WRITE_FAULT_STICKY", m.sticky}},
                                           "", where);
    }
    // A short write in place is finished by the next write; only a file
    // that has to grow meets the full disk behind it.
    if (std::string(m.what) != "short" || GetParam().grows) {
      EXPECT_GT(failed, 0) << m.what;
    }
  }
}

TEST_P(FullDisk, FileSizeLimitChangesNothing) {
  std::vector<uintmax_t> limits;
  for (const char *name : kFiles) limits.push_back(fs::file_size(Seed(name)));
  limits.push_back(fs::file_size(Seed("posts.fpt")) + 700);
  int failed = 0;
  for (uintmax_t limit : limits)
    failed += RunAndExpectNothingOrWhole({}, std::to_string(limit), "limit " + std::to_string(limit));
  // A store that grows a file meets the limit at that file's size.
  if (GetParam().grows) {
    EXPECT_GT(failed, 0);
  }
}

// Writers at work on one table while other writers are killed in the
// middle of their appends: four appenders and a deleter, each repairing
// what it meets the way the programs do, and killed appenders one after
// another. Afterwards (and one more repair if the last kill left its
// remains) the checker finds nothing, every post an appender reported is
// there once and whole, the deletions took, and every record is whole.
class ConcurrentStores : public StoreFault {
 protected:
  static constexpr long kPostsEach = 40;
};

TEST_P(ConcurrentStores, NoPostIsLostWhileWritersAreKilled) {
  long writes = CountWrites();
  TempDir work;
  CopySeed(work.path());
  std::vector<std::thread> threads;
  std::vector<CgiResult> writers(5), victims(8);
  for (int w = 0; w < 5; w++)
    threads.emplace_back([&, w] {
      talvo::test::CgiRequest req;
      req.program = TALVO_STORE_CHILD;
      req.args = {work.path(), w < 4 ? "appender" : "deleter", std::to_string(w < 4 ? w + 1 : 1),
                  w < 4 ? std::to_string(kPostsEach) : "10"};
      req.env = ChildEnv();
      writers[size_t(w)] = talvo::test::RunCgi(req);
    });
  // A victim posts once, repairing what an earlier victim left, and is
  // killed at one of its last writes: after its record, before its count.
  threads.emplace_back([&] {
    for (int v = 0; v < 8; v++) {
      talvo::test::CgiRequest req;
      req.program = TALVO_STORE_CHILD;
      req.args = {work.path(), "appender", std::to_string(10 + v), "1"};
      req.env = ChildEnv();
      req.env.merge(std::map<std::string, std::string>{
          {"LD_PRELOAD", talvo::test::WriteFaultLibrary()},
          {"WRITE_FAULT_DIR", work.path()},
          {"WRITE_FAULT_AT", std::to_string(writes - v % 4)},
          {"WRITE_FAULT_DO", "SIGKILL"}});
      victims[size_t(v)] = talvo::test::RunCgi(req);
    }
  });
  for (std::thread &t : threads) t.join();
  for (const CgiResult &r : writers) EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
  int killed = 0;
  for (const CgiResult &r : victims) {
    killed += r.signal == SIGKILL;
    EXPECT_TRUE(r.signal == SIGKILL || r.exit_status == 0) << r.out << r.err;
  }
  EXPECT_GT(killed, 4);

  Table t(work.path());
  ASSERT_NE(t.data(), nullptr);
  std::string report;
  if (t.Faults(&report) != 0) {
    ASSERT_EQ(d4repair(t.data()), 0) << report;
  }
  EXPECT_EQ(t.Faults(&report), 0) << report;
  std::map<std::string, int> names;
  DATA4 *data = t.data();
  for (long rec = 1; rec <= d4reccount(data); rec++) {
    ASSERT_EQ(d4go(data, rec), 0);
    std::string name = f4str(d4field(data, "NAME"));
    name.erase(name.find_last_not_of(' ') + 1);
    long num = f4long(d4field(data, "NUM"));
    // A post's memo follows its number; a seed or victim record i has
    // NUM 7i and the memo of i.
    long memo_of = name[0] == 'p' ? num : num / 7;
    EXPECT_EQ(std::string(f4memo_ptr(d4field(data, "NOTE"))), store_fault::Note(memo_of)) << rec;
    names[name]++;
    EXPECT_EQ(d4deleted(data), rec <= 10 ? 1 : 0) << rec;
  }
  std::string reported;
  for (const CgiResult &r : writers) reported += r.out;
  for (const CgiResult &r : victims) reported += r.out;
  std::istringstream lines(reported);
  int posts = 0, repairs = 0;
  for (std::string word; lines >> word;) {
    if (word == "repaired") {
      repairs++;
    } else if (word == "ok") {
      std::string name;
      lines >> name;
      EXPECT_EQ(names[name], 1) << name;
      posts++;
    } else {
      lines >> word;  // "deleted N"
    }
  }
  EXPECT_GE(posts, 4 * kPostsEach);
  EXPECT_GT(repairs, 0);
}

const Case kCases[] = {{"Append", store_fault::kAppend, false, true},
                       {"AppendSplittingANode", store_fault::kAppend, true, true},
                       {"RewriteWithNewKeyAndLongerMemo", store_fault::kRewrite, false, true},
                       {"RewriteWithShorterMemo", store_fault::kShrink, false, false},
                       {"Delete", store_fault::kDelete, false, false}};

std::string CaseName(const testing::TestParamInfo<Case> &info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Stores, StoreFault, testing::ValuesIn(kCases), CaseName);
INSTANTIATE_TEST_SUITE_P(Stores, FullDisk, testing::ValuesIn(kCases), CaseName);
INSTANTIATE_TEST_SUITE_P(Stores, ConcurrentStores, testing::Values(kCases[0]), CaseName);

}  // namespace
}  // namespace xbase_test
