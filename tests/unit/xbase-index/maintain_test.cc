// Key maintenance: leaf and branch splits with the root kept in place,
// removal down to an empty root leaf with the freed nodes reused, wider
// record numbers, record writes and appends across several tags (filters,
// unique refusals rolled back), single-tag files, and the checker finding
// damage. Every file is read back with the independent reader.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <set>

#include "index_fixture.h"

namespace xbindex_test {
namespace {

std::string Key10(long i) {
  char buf[16];
  snprintf(buf, sizeof buf, "K%06ld", i);
  std::string k(buf);
  k.resize(10, ' ');
  return k;
}

const unsigned char *U(const std::string &s) {
  return reinterpret_cast<const unsigned char *>(s.data());
}

std::string FileBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

long FileLen(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? long(st.st_size) : -1;
}

// Key count of the node at position, read from the file.
int NodeKeys(const std::string &bytes, uint32_t position) {
  return static_cast<unsigned char>(bytes[position + 2]) |
         static_cast<unsigned char>(bytes[position + 3]) << 8;
}

// A tag filled directly with synthetic keys (record numbers need no record).
class Tree : public IndexTest {
 protected:
  void Open(bool exclusive) {
    data_ = MakeTable("t", {});
    ASSERT_NE(data_, nullptr);
    cb_.exclusive = exclusive ? 1 : 0;
    index_ = MakeIndex(data_, "t.cdx", {{"NAME", "NAME", nullptr, 0, false}});
    cb_.exclusive = 0;
    ASSERT_NE(index_, nullptr);
    tag_ = index_->tags[0];
    ASSERT_EQ(i4lock(index_), 0);
  }
  OracleFile Flushed() {
    EXPECT_EQ(i4update(index_), 0);
    return Read(index_);
  }
  // Adds keys 0, 1, ... until the tag has the given depth; returns how many.
  long AddUntilDepth(int depth, long step = 1) {
    long n = 0;
    for (;;) {
      EXPECT_EQ(t4add(tag_, U(Key10(n * step)), n + 1), 0);
      n++;
      if (n % 50 == 0 || depth == 2) {
        OracleFile f = Flushed();
        EXPECT_TRUE(f.faults.empty()) << f.faults[0];
        if (f.tags[0].depth >= depth) return n;
      }
    }
  }
  DATA4 *data_ = nullptr;
  INDEX4 *index_ = nullptr;
  TAG4 *tag_ = nullptr;
};

TEST_F(Tree, LeafSplitsIntoHalvesAndRootStaysInPlace) {
  Open(false);
  long root = tag_->header.root;
  long n = AddUntilDepth(2);
  OracleFile f = Flushed();
  const OracleTag &t = f.tags[0];
  EXPECT_EQ(long(t.root), root);  // the new root took the old root's position
  ASSERT_EQ(t.nodes.size(), 3u);
  // The full leaf held n - 1 keys: count - count / 2 stay, count / 2 move
  // right, and the new (greatest) key joins the right half.
  std::string bytes = FileBytes(Path("t.cdx"));
  long full = n - 1;
  EXPECT_EQ(NodeKeys(bytes, t.nodes[1]), full - full / 2);
  EXPECT_EQ(NodeKeys(bytes, t.nodes[2]), full / 2 + 1);
  EXPECT_EQ(t.keys.size(), size_t(n));
  EXPECT_EQ(t.keys.back().key, Key10(n - 1));
}

TEST_F(Tree, ExclusiveFileMovesTheRoot) {
  Open(true);
  long root = tag_->header.root;
  AddUntilDepth(2);
  OracleFile f = Flushed();
  EXPECT_NE(long(f.tags[0].root), root);
  EXPECT_EQ(f.tags[0].depth, 2);
  // Closing writes what was changed since, though the file is never locked.
  ASSERT_EQ(t4add(tag_, U(Key10(999999)), 7), 0);
  std::string path = index_->file.name;
  size_t keys = f.tags[0].keys.size();
  ASSERT_EQ(i4close(index_), 0);
  f = OracleRead(path);
  ASSERT_TRUE(f.faults.empty()) << f.faults[0];
  EXPECT_EQ(f.tags[0].keys.size(), keys + 1);
}

TEST_F(Tree, ThirdLevelAndRemovalToAnEmptyRoot) {
  Open(false);
  long root = tag_->header.root;
  // Keys added in a scattered order fill leaves about half way.
  long n = 0;
  std::vector<long> ids;
  for (;; n++) {
    long id = (n * 7919) % 100003;
    ids.push_back(id);
    ASSERT_EQ(t4add(tag_, U(Key10(id)), id + 1), 0);
    if (n % 200 == 0 && Flushed().tags[0].depth == 3) break;
  }
  OracleFile f = Flushed();
  ASSERT_TRUE(f.faults.empty()) << f.faults[0];
  EXPECT_EQ(long(f.tags[0].root), root);
  EXPECT_EQ(f.tags[0].keys.size(), ids.size());
  // Navigation sees every key in order.
  std::vector<long> order = ids;
  std::sort(ids.begin(), ids.end());
  ASSERT_EQ(t4top(tag_), 0);
  EXPECT_EQ(t4skip(tag_, 1000000), long(ids.size()) - 1);
  EXPECT_EQ(t4recno(tag_), ids.back() + 1);
  for (long id : {ids[0], ids[ids.size() / 2], ids.back()}) {
    EXPECT_EQ(t4seek(tag_, Key10(id).data(), 10), 0);
    EXPECT_EQ(t4recno(tag_), id + 1);
  }

  long len = FileLen(Path("t.cdx"));
  size_t nodes = f.tags[0].nodes.size();
  // Remove every other key, checking the tree on the way, then the rest.
  for (size_t i = 0; i < ids.size(); i += 2)
    ASSERT_EQ(t4remove(tag_, U(Key10(ids[i])), ids[i] + 1), 0);
  f = Flushed();
  ASSERT_TRUE(f.faults.empty()) << f.faults[0];
  EXPECT_EQ(f.tags[0].keys.size(), ids.size() / 2);
  EXPECT_EQ(t4remove(tag_, U(Key10(ids[0])), ids[0] + 1), r4entry);
  for (size_t i = 1; i < ids.size(); i += 2)
    ASSERT_EQ(t4remove(tag_, U(Key10(ids[i])), ids[i] + 1), 0);
  f = Flushed();
  ASSERT_TRUE(f.faults.empty()) << f.faults[0];
  EXPECT_TRUE(f.tags[0].keys.empty());
  EXPECT_EQ(f.tags[0].depth, 1);
  EXPECT_EQ(long(f.tags[0].root), root);
  std::string bytes = FileBytes(Path("t.cdx"));
  EXPECT_EQ(bytes[size_t(root)], 3);  // empty root leaf
  EXPECT_EQ(NodeKeys(bytes, uint32_t(root)), 0);
  EXPECT_EQ(NodeKeys(bytes, uint32_t(root + 10)), 488);  // its free bytes
  EXPECT_EQ(f.free_nodes.size(), nodes - 1);
  EXPECT_EQ(t4top(tag_), 0);
  EXPECT_TRUE(t4eof(tag_));

  // The freed nodes come back before the file grows.
  for (long id : order) ASSERT_EQ(t4add(tag_, U(Key10(id)), id + 1), 0);
  f = Flushed();
  ASSERT_TRUE(f.faults.empty()) << f.faults[0];
  EXPECT_EQ(f.tags[0].keys.size(), ids.size());
  EXPECT_EQ(FileLen(Path("t.cdx")), len);
}

TEST_F(Tree, WiderRecordNumbers) {
  Open(false);
  // A fresh leaf for an empty table stores 16 record bits (3-byte entries).
  ASSERT_EQ(t4add(tag_, U(Key10(1)), 1), 0);
  std::string bytes = FileBytes(Path("t.cdx"));
  ASSERT_EQ(i4update(index_), 0);
  bytes = FileBytes(Path("t.cdx"));
  long root = tag_->header.root;
  EXPECT_EQ(bytes[root + 23], 3);
  ASSERT_EQ(t4add(tag_, U(Key10(2)), 70000), 0);
  ASSERT_EQ(i4update(index_), 0);
  bytes = FileBytes(Path("t.cdx"));
  EXPECT_EQ(bytes[root + 23], 4);  // widened by one byte
  EXPECT_EQ(bytes[root + 20], 24);
  OracleFile f = Read(index_);
  ASSERT_TRUE(f.faults.empty()) << f.faults[0];
  EXPECT_EQ(f.tags[0].keys[1].recno, 70000u);
}

TEST_F(Tree, WiderRecordNumberSplitsAFullLeaf) {
  Open(false);
  // Fill the root leaf until it has fewer free bytes than keys.
  long n = 0;
  for (;;) {
    ASSERT_EQ(t4add(tag_, U(Key10(n)), n + 1), 0);
    n++;
    B4BLOCK *leaf = nullptr;
    ASSERT_EQ(t4top(tag_), 0);
    leaf = t4block(tag_);
    ASSERT_TRUE(b4leaf(leaf));
    if (x4leaf_free(leaf->data) < b4num_keys(leaf)) break;
  }
  ASSERT_EQ(t4add(tag_, U(Key10(n)), 70000), 0);
  OracleFile f = Flushed();
  ASSERT_TRUE(f.faults.empty()) << f.faults[0];
  EXPECT_EQ(f.tags[0].depth, 2);
  EXPECT_EQ(f.tags[0].keys.back().recno, 70000u);
}

// Writes bytes at offset of path.
void Patch(const std::string &path, long offset, const std::string &bytes) {
  FILE *f = fopen(path.c_str(), "r+b");
  ASSERT_NE(f, nullptr);
  fseek(f, offset, SEEK_SET);
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

TEST_F(Tree, InconsistentNodeIsRetriedUnlockedAndAnErrorLocked) {
  Open(false);
  AddUntilDepth(2);
  ASSERT_EQ(i4unlock(index_), 0);
  OracleFile f = Read(index_);
  uint32_t leaf = f.tags[0].nodes[1];
  std::string path = Path("t.cdx");
  std::string good = FileBytes(path).substr(leaf, 4);
  ASSERT_EQ(t4flush_blocks(tag_), 0);

  // Another writer is half-way under the index lock: the first leaf shows
  // no keys for a moment.
  Patch(path, leaf + 2, std::string(2, '\0'));
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(path.c_str(), O_WRONLY);
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = lock4append_offset;
    lock.l_len = 1;
    (void)!fcntl(fd, F_SETLK, &lock);
    (void)!write(ready[1], "1", 1);
    usleep(1200 * 1000);
    (void)!pwrite(fd, good.data(), good.size(), leaf);
    _exit(0);
  }
  close(ready[1]);
  char locked = 0;
  ASSERT_EQ(read(ready[0], &locked, 1), 1);
  close(ready[0]);
  EXPECT_EQ(t4seek(tag_, Key10(0).data(), 10), 0);  // waits, then reads again
  EXPECT_EQ(t4recno(tag_), 1);
  int status;
  waitpid(pid, &status, 0);

  // Locked, the same sight is damage, reported with the file and the tag.
  ASSERT_EQ(i4lock(index_), 0);
  ASSERT_EQ(t4flush_blocks(tag_), 0);
  Patch(path, leaf + 2, std::string(2, '\0'));
  cb_.error_off = 0;
  testing::internal::CaptureStdout();
  EXPECT_EQ(t4seek(tag_, Key10(0).data(), 10), -1);
  std::string report = testing::internal::GetCapturedStdout();
  cb_.error_off = 1;
  EXPECT_EQ(cb_.error_code, e4index);
  EXPECT_NE(report.find("Corrupt index file\r\n" + path + "\r\nTag: NAME\r\n"), std::string::npos)
      << report;
  e4set(&cb_, 0);
  Patch(path, leaf, good);
}

TEST_F(Tree, SeekStopsOnLeavesLinkedInACircle) {
  Open(false);
  AddUntilDepth(2);
  ASSERT_EQ(i4unlock(index_), 0);
  OracleFile f = Read(index_);
  ASSERT_EQ(f.tags[0].nodes.size(), 3u);
  // The last leaf's right link leads back to the first; every entry is
  // stale (the table is empty), so the seek's check walks the leaves.
  std::string link(4, '\0');
  uint32_t first = f.tags[0].nodes[1];
  for (int i = 0; i < 4; i++) link[size_t(i)] = char(first >> (8 * i));
  Patch(Path("t.cdx"), f.tags[0].nodes[2] + 8, link);
  ASSERT_EQ(t4flush_blocks(tag_), 0);
  d4tag_select(data_, tag_);
  EXPECT_EQ(d4seek(data_, "K000001"), -1);
  EXPECT_EQ(cb_.error_code, e4index);
  e4set(&cb_, 0);
}

TEST_F(Tree, RandomAddsAndRemovesMatchAModel) {
  Open(false);
  std::mt19937 rng(11);
  std::set<std::pair<std::string, uint32_t>> model;
  auto random_key = [&] {
    std::string k(10, ' ');
    int len = int(rng() % 11);
    for (int i = 0; i < len; i++) k[size_t(i)] = "ABAB C"[rng() % 6];
    return k;
  };
  int deepest = 0;
  for (int op = 1; op <= 8000; op++) {
    bool add = model.empty() || rng() % 100 < (op < 4000 ? 85 : 25);
    if (add) {
      std::string k = random_key();
      uint32_t rec = 1 + rng() % (op < 3000 ? 500 : 200000);  // later ones widen entries
      model.insert({k, rec});  // adding an entry that is there changes nothing
      ASSERT_EQ(t4add(tag_, U(k), rec), 0);
    } else {
      auto it = model.begin();
      std::advance(it, long(rng() % model.size()));
      ASSERT_EQ(t4remove(tag_, U(it->first), it->second), 0) << op;
      model.erase(it);
    }
    if (op % 500 == 0) {
      OracleFile f = Flushed();
      ASSERT_TRUE(f.faults.empty()) << op << ": " << f.faults[0];
      std::vector<OracleEntry> want;
      for (auto &[k, r] : model) want.push_back({k, r});
      ASSERT_EQ(f.tags[0].keys, want) << op;
      deepest = std::max(deepest, f.tags[0].depth);
      ASSERT_EQ(t4top(tag_), 0);
      EXPECT_EQ(t4skip(tag_, 1 << 30), long(model.size()) - 1);
      EXPECT_EQ(uint32_t(t4recno(tag_)), model.rbegin()->second);
    }
  }
  EXPECT_EQ(deepest, 3);  // branches split and were removed again
}

TEST_F(Tree, IndexLockIsOneByteAtTheTopOfTheFile) {
  Open(false);  // locked
  auto held = [&] {
    pid_t pid = fork();
    if (pid == 0) {
      int fd = open(Path("t.cdx").c_str(), O_RDWR);
      struct flock fl = {};
      fl.l_type = F_WRLCK;
      fl.l_whence = SEEK_SET;
      fl.l_start = 0;
      fl.l_len = 0;
      fcntl(fd, F_GETLK, &fl);
      _exit(fl.l_type != F_UNLCK && fl.l_start == 0x7FFFFFFE && fl.l_len == 1 ? 1 : 0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WEXITSTATUS(status) == 1;
  };
  EXPECT_TRUE(held());
  ASSERT_EQ(i4unlock(index_), 0);
  EXPECT_FALSE(held());
}

// A table with three tags whose order of visit is A_NUM, B_NAME, C_OK.
class Records : public IndexTest {
 protected:
  void Open(int unique_code) {
    data_ = MakeTable("r", {{"KIM", 1, "20000101", true},
                            {"LEE", 2, "20000102", false},
                            {"PARK", 3, "20000103", true}});
    ASSERT_NE(data_, nullptr);
    cb_.default_unique_error = unique_code;
    index_ = MakeIndex(data_, "r.cdx",
                       {{"C_OK", "NAME", "OK", 0, false},
                        {"B_NAME", "NAME", nullptr, 0, true},
                        {"A_NUM", "NUM", nullptr, 0, false}});
    ASSERT_NE(index_, nullptr);
    AddAllKeys(index_);
    ASSERT_EQ(CheckFaults(index_), 0);
  }
  std::vector<uint32_t> Recnos(const char *tag) {
    OracleFile f = Read(index_);
    EXPECT_TRUE(f.faults.empty()) << f.faults[0];
    std::vector<uint32_t> v;
    for (auto &e : f.tag(tag)->keys) v.push_back(e.recno);
    return v;
  }
  DATA4 *data_ = nullptr;
  INDEX4 *index_ = nullptr;
};

TEST_F(Records, UnchangedKeysWriteNothing) {
  Open(r4unique);
  std::string before = FileBytes(Path("r.cdx"));
  ASSERT_EQ(d4go(data_, 2), 0);
  f4assign(d4field(data_, "BORN"), "19990101");  // in no key
  ASSERT_EQ(d4write(data_, 2), 0);
  ASSERT_EQ(d4unlock(data_), 0);
  EXPECT_EQ(FileBytes(Path("r.cdx")), before);
}

TEST_F(Records, FilterDecidesMembership) {
  Open(r4unique);
  EXPECT_EQ(Recnos("C_OK"), (std::vector<uint32_t>{1, 3}));
  ASSERT_EQ(d4go(data_, 2), 0);
  f4assign(d4field(data_, "OK"), "T");
  ASSERT_EQ(d4write(data_, 2), 0);
  ASSERT_EQ(d4go(data_, 1), 0);
  f4assign(d4field(data_, "OK"), "F");
  ASSERT_EQ(d4write(data_, 1), 0);
  ASSERT_EQ(d4unlock(data_), 0);
  EXPECT_EQ(Recnos("C_OK"), (std::vector<uint32_t>{2, 3}));
  EXPECT_EQ(CheckFaults(index_), 0);
}

TEST_F(Records, KeyChangeMovesTheEntry) {
  Open(r4unique);
  ASSERT_EQ(d4go(data_, 1), 0);
  f4assign(d4field(data_, "NAME"), "ZOE");
  f4assign_long(d4field(data_, "NUM"), 9);
  ASSERT_EQ(d4write(data_, 1), 0);
  ASSERT_EQ(d4unlock(data_), 0);
  EXPECT_EQ(Recnos("B_NAME"), (std::vector<uint32_t>{2, 3, 1}));
  EXPECT_EQ(Recnos("A_NUM"), (std::vector<uint32_t>{2, 3, 1}));
  EXPECT_EQ(CheckFaults(index_), 0);
}

uint32_t ChangeCounter(const std::string &index_file) {
  uint32_t counter = 0;
  for (int i = 8; i < 12; i++) counter = counter << 8 | static_cast<unsigned char>(index_file[i]);
  return counter;
}

// A write whose new NUM enters A_NUM first and whose NAME B_NAME then
// refuses, once for each way of refusing: r4unique returns the code quietly,
// e4unique records it as an error. Either way A_NUM's new key is taken out
// again before anything reaches the file, so the index file is left byte
// for byte as it was, change counter included.
class RefusedWrite : public Records, public testing::WithParamInterface<int> {};

TEST_P(RefusedWrite, RollsBackEarlierTags) {
  const int code = GetParam();
  Open(code);
  std::string before = FileBytes(Path("r.cdx"));
  ASSERT_EQ(d4go(data_, 3), 0);
  f4assign(d4field(data_, "NAME"), "KIM");
  f4assign_long(d4field(data_, "NUM"), 0);
  EXPECT_EQ(d4write(data_, 3), code);
  EXPECT_EQ(cb_.error_code, code == r4unique ? 0 : code);
  e4set(&cb_, 0);
  EXPECT_EQ(Recnos("A_NUM"), (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_EQ(Recnos("B_NAME"), (std::vector<uint32_t>{1, 2, 3}));
  d4changed(data_, 0);
  ASSERT_EQ(d4unlock(data_), 0);
  EXPECT_EQ(CheckFaults(index_), 0);
  std::string after = FileBytes(Path("r.cdx"));
  EXPECT_EQ(ChangeCounter(after), ChangeCounter(before));
  EXPECT_TRUE(after == before);
}

INSTANTIATE_TEST_SUITE_P(UniqueCodes, RefusedWrite, testing::Values(r4unique, e4unique),
                         [](const testing::TestParamInfo<int> &info) {
                           return std::string(info.param == r4unique ? "Quiet" : "Error");
                         });

TEST_F(Records, AppendRefusedByAUniqueTag) {
  Open(r4unique);
  ASSERT_EQ(d4append_start(data_, 0), 0);
  Fill(data_, {"LEE", 4, "20000104", true});
  EXPECT_EQ(d4append(data_), r4unique);
  EXPECT_EQ(d4reccount(data_), 3);
  EXPECT_EQ(Recnos("A_NUM"), (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_EQ(Recnos("C_OK"), (std::vector<uint32_t>{1, 3}));
  ASSERT_EQ(d4append_start(data_, 0), 0);
  Fill(data_, {"AHN", 4, "20000104", true});
  EXPECT_EQ(d4append(data_), 0);
  ASSERT_EQ(d4unlock(data_), 0);
  EXPECT_EQ(Recnos("B_NAME"), (std::vector<uint32_t>{4, 1, 2, 3}));
  EXPECT_EQ(CheckFaults(index_), 0);
}

TEST_F(Records, UniqueContinueKeepsNoKey) {
  Open(r4unique_continue);
  ASSERT_EQ(d4append_start(data_, 0), 0);
  Fill(data_, {"LEE", 4, "20000104", true});
  EXPECT_EQ(d4append(data_), 0);
  ASSERT_EQ(d4unlock(data_), 0);
  EXPECT_EQ(d4reccount(data_), 4);
  EXPECT_EQ(Recnos("B_NAME"), (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_EQ(Recnos("A_NUM"), (std::vector<uint32_t>{1, 2, 3, 4}));
  EXPECT_EQ(CheckFaults(index_), 0);  // one entry per key is right for a unique tag
}

TEST_F(Records, CheckerReportsDamage) {
  Open(r4unique);
  ASSERT_EQ(i4lock(index_), 0);
  TAG4 *num = d4tag(data_, "A_NUM");
  ASSERT_EQ(d4go(data_, 2), 0);
  ASSERT_EQ(t4remove_calc(num, 2), 0);
  ASSERT_EQ(i4unlock(index_), 0);
  char *text = nullptr;
  size_t len = 0;
  FILE *out = open_memstream(&text, &len);
  EXPECT_EQ(i4check(index_, out), 1);
  fclose(out);
  EXPECT_NE(std::string(text).find("A_NUM"), std::string::npos) << text;
  EXPECT_NE(std::string(text).find("record 2 missing"), std::string::npos) << text;
  free(text);

  // A leaf's key bytes overwritten on disk: order and table both disagree.
  OracleFile f = Read(index_);
  uint32_t leaf = f.tag("B_NAME")->root;
  d4close(data_);
  FILE *cdx = fopen(Path("r.cdx").c_str(), "r+b");
  fseek(cdx, long(leaf) + 511, SEEK_SET);
  fputc('Z', cdx);  // last byte of the first key: "KIM" becomes "KIZ"...
  fclose(cdx);
  DATA4 *data = d4open(&cb_, Path("r").c_str());
  INDEX4 *index = i4open(data, Path("r.cdx").c_str());
  ASSERT_NE(index, nullptr);
  out = open_memstream(&text, &len);
  EXPECT_GT(i4check(index, out), 0);
  fclose(out);
  EXPECT_NE(std::string(text).find("B_NAME"), std::string::npos) << text;
  free(text);
}

TEST_F(IndexTest, SingleTagCompactFile) {
  DATA4 *data = MakeTable("s", {{"B", 1, "20000101", true}, {"A", 2, "20000101", true}});
  ASSERT_NE(data, nullptr);
  INDEX4 *index = MakeIndex(data, "s.idx", {{"S", "NAME", nullptr, 0, false}}, true);
  ASSERT_NE(index, nullptr);
  ASSERT_EQ(index->tags.size(), 1u);
  EXPECT_EQ(index->tags[0], index->header_tag);
  EXPECT_STREQ(t4alias(index->tags[0]), "S");
  AddAllKeys(index);
  OracleFile f = Read(index);
  ASSERT_TRUE(f.faults.empty()) << f.faults[0];
  ASSERT_EQ(f.tags.size(), 1u);
  EXPECT_EQ(f.tags[0].keys.size(), 2u);
  EXPECT_EQ(f.tags[0].keys[0].recno, 2u);
  d4tag_select(data, index->tags[0]);
  EXPECT_EQ(d4seek(data, "B"), 0);
  EXPECT_EQ(d4recno(data), 1);
  EXPECT_EQ(CheckFaults(index), 0);
  EXPECT_EQ(i4close(index), 0);
}

}  // namespace
}  // namespace xbindex_test
