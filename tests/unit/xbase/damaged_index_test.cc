// A damaged index node (a leaf without keys, as a writer killed in the middle
// of a split can leave) is reported as "Corrupt index file" at once when no
// other writer can be at work: under the index lock, while i4lock follows the
// change counter, and for a reader when nobody holds the index lock. Only a
// live lock holder makes a reader wait for it. After d4repair the table
// works again.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

#include "d4check.h"
#include "t4tag.h"
#include "xbase_fixture.h"

namespace xbase_test {
namespace {

inline const TAG4INFO kNameTag[] = {{"NAME", "NAME", nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};
constexpr int kRows = 400;  // several leaves under a branch root

class DamagedIndexTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    cb.error_off = 1;
    DATA4 *data = d4create(&cb, Path("posts").c_str(), kPlain, kNameTag);
    ASSERT_NE(data, nullptr);
    for (int i = 1; i <= kRows; i++) ASSERT_EQ(Append(data, "row" + std::to_string(i)), 0);
    ASSERT_EQ(d4close(data), 0);
    data_ = d4open(&cb, Path("posts").c_str());
    ASSERT_NE(data_, nullptr);
    tag_ = d4tag(data_, "NAME");
    ASSERT_NE(tag_, nullptr);
    ASSERT_EQ(d4tag_select(data_, tag_), 0);
    unsigned char root[x4node_size];
    ASSERT_EQ(pread(Fd(), root, x4node_size, t4root(tag_)), x4node_size);
    ASSERT_FALSE(x4is_leaf(root));
    for (int i = 0; i < 2; i++) leaf_[i] = long(x4branch_child(root, t4key_len(tag_), i));
    // The last key of the second leaf, where a seek goes down to it.
    const unsigned char *key = x4branch_key(root, t4key_len(tag_), 1);
    second_leaf_key_.assign(reinterpret_cast<const char *>(key), size_t(t4key_len(tag_)));
    while (second_leaf_key_.back() == ' ') second_leaf_key_.pop_back();
  }
  void TearDown() override {
    if (data_ != nullptr) d4close(data_);
    EngineTest::TearDown();
  }

  int Append(DATA4 *data, const std::string &name) {
    if (d4append_start(data, 0) != 0) return -1;
    d4blank(data);
    f4assign(d4field(data, "NAME"), name.c_str());
    return d4append(data);
  }
  int Fd() const { return tag_->index->file.hand; }

  // Leaf i (0 first, 1 second) of the tag loses its keys and the change
  // counter moves, as another process would leave them. Returns the bytes
  // of the key count before.
  std::string EmptyLeaf(int i) {
    std::string count(2, '\0');
    EXPECT_EQ(pread(Fd(), count.data(), 2, leaf_[i] + 2), 2);
    EXPECT_EQ(pwrite(Fd(), "\0\0", 2, leaf_[i] + 2), 2);
    unsigned char version[4];
    EXPECT_EQ(pread(Fd(), version, 4, x4head_version), 4);
    version[3]++;
    EXPECT_EQ(pwrite(Fd(), version, 4, x4head_version), 4);
    return count;
  }

  int Faults() {
    FILE *out = fopen("/dev/null", "w");
    int faults = d4check(data_, out);
    fclose(out);
    return faults;
  }

  DATA4 *data_ = nullptr;
  TAG4 *tag_ = nullptr;
  long leaf_[2] = {0, 0};
  std::string second_leaf_key_;
};

TEST_F(DamagedIndexTest, AppendUnderTheIndexLockReportsDamageAtOnceAndRepairHeals) {
  ASSERT_EQ(d4top(data_), 0);  // the tag holds a position that i4lock re-seeks
  EmptyLeaf(0);
  long delays = u4delay_count();
  EXPECT_LT(Append(data_, "new"), 0);
  EXPECT_EQ(cb.error_code, e4index);
  EXPECT_EQ(u4delay_count(), delays) << "waited for a writer while holding the lock";

  e4set(&cb, 0);
  ASSERT_EQ(d4repair(data_), 0);
  EXPECT_EQ(Append(data_, "new"), 0);
  EXPECT_EQ(d4reccount(data_), kRows + 1);
  EXPECT_EQ(Faults(), 0);
}

// A reader meets the damage on its way down or when it steps to a sibling.
TEST_F(DamagedIndexTest, ReaderReportsDamageAtOnceWhenNobodyHoldsTheLock) {
  struct Case {
    const char *name;
    int leaf;
    std::function<int(DATA4 *)> read;
  };
  const Case cases[] = {
      {"top", 0, [](DATA4 *d) { return d4top(d); }},
      {"seek", 1, [this](DATA4 *d) { return d4seek(d, second_leaf_key_.c_str()); }},
      {"skip", 1, [](DATA4 *d) { return d4top(d) == 0 ? d4skip(d, kRows - 1) : -1; }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string count = EmptyLeaf(c.leaf);
    long delays = u4delay_count();
    c.read(data_);
    EXPECT_EQ(cb.error_code, e4index);
    EXPECT_EQ(u4delay_count(), delays);
    e4set(&cb, 0);
    ASSERT_EQ(pwrite(Fd(), count.data(), 2, leaf_[c.leaf] + 2), 2);
  }
  EXPECT_EQ(d4top(data_), 0);
  EXPECT_EQ(d4skip(data_, kRows - 1), 0);
  EXPECT_EQ(Faults(), 0);
}

// A node that fails while another process holds the index lock is taken
// for that writer at work: the reader waits until the node is whole again.
TEST_F(DamagedIndexTest, ReaderWaitsForAWriterHoldingTheLock) {
  std::string count = EmptyLeaf(0);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    int fd = open((Path("posts.cdx")).c_str(), O_RDWR);
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = lock4append_offset;
    lock.l_len = 1;
    bool locked = fd >= 0 && fcntl(fd, F_SETLK, &lock) == 0;
    ssize_t sent = write(ready[1], locked ? "1" : "0", 1);
    usleep(1200 * 1000);
    bool mended = pwrite(fd, count.data(), 2, leaf_[0] + 2) == 2;
    _exit(sent == 1 && mended ? 0 : 1);
  }
  close(ready[1]);
  char locked = 0;
  ASSERT_EQ(read(ready[0], &locked, 1), 1);
  close(ready[0]);
  ASSERT_EQ(locked, '1');
  long delays = u4delay_count();
  EXPECT_EQ(d4top(data_), 0);
  EXPECT_GT(u4delay_count(), delays);
  int status = 0;
  ASSERT_EQ(waitpid(writer, &status, 0), writer);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(Faults(), 0);
}

}  // namespace
}  // namespace xbase_test
