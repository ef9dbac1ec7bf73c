// A store that cannot write: a disk that fills up (ENOSPC), a file that
// would pass the process's size limit (EFBIG, RLIMIT_FSIZE), a short write.
// The writer gets a clear error page and the board's files, the attached
// files included, are byte for byte as they were before the request.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "store_board.h"

namespace store_test {
namespace {

using vadi_test::AlertOf;

using FullDisk = StoreBoard;

// Each kind of failure at every write of the store.
TEST_P(FullDisk, FailedWriteAtEveryStepLeavesTheBoardAsItWas) {
  const int writes = CountWrites();
  ASSERT_GT(writes, 3) << "the write fault library was not loaded";
  const Fault kinds[] = {{"ENOSPC", 0, true}, {"EFBIG"}, {"short", 0, true}};
  for (Fault fault : kinds) {
    for (int n = 1; n <= writes; ++n) {
      SCOPED_TRACE(fault.action + " at write " + std::to_string(n) + " of " +
                   std::to_string(writes));
      RestoreBoard();
      fault.at = n;
      CgiResult r = Store(fault);
      EXPECT_EQ(AlertOf(r), kNoSpace) << r.out << r.err;
      EXPECT_TRUE(BoardUnchanged());
    }
  }
}

// Any other failed write is refused as clearly and changes nothing either.
TEST_P(FullDisk, FailedWriteOfAnotherKindLeavesTheBoardAsItWas) {
  const int writes = CountWrites();
  ASSERT_GT(writes, 3) << "the write fault library was not loaded";
  for (int n = 1; n <= writes; ++n) {
    SCOPED_TRACE("EIO at write " + std::to_string(n) + " of " + std::to_string(writes));
    RestoreBoard();
    CgiResult r = Store(Fault{"EIO", n});
    EXPECT_NE(AlertOf(r), "") << r.out << r.err;
    EXPECT_TRUE(BoardUnchanged());
  }
}

// The file size limit at sizes that stop the store at different files and
// offsets: below the attached file, at each table file's size, and at round
// sizes in between. Every store is refused, or stored whole when it wrote
// nothing at or past the limit.
TEST_P(FullDisk, FileSizeLimitLeavesTheBoardAsItWas) {
  std::vector<size_t> limits = {512, 1024, 2048, 4096, 8192};
  for (const auto& [name, bytes] : board_) limits.push_back(bytes.size());
  if (!GetParam().attachment.empty()) limits.push_back(GetParam().attachment.size() - 1);
  std::sort(limits.begin(), limits.end());
  limits.erase(std::unique(limits.begin(), limits.end()), limits.end());
  int refused = 0;
  for (size_t limit : limits) {
    SCOPED_TRACE("file size limit " + std::to_string(limit));
    RestoreBoard();
    site_.set_launcher({"/usr/bin/prlimit", "--fsize=" + std::to_string(limit), "--"});
    CgiResult r = Store(Fault{});
    site_.set_launcher({});
    if (Stored(r)) {
      EXPECT_EQ(Check().exit_status, 0);
      EXPECT_TRUE(StoppedPostWhole(Posts()));
      continue;
    }
    ++refused;
    EXPECT_EQ(AlertOf(r), kNoSpace) << r.out << r.err;
    EXPECT_TRUE(BoardUnchanged());
  }
  EXPECT_GE(refused, 5);
}

INSTANTIATE_TEST_SUITE_P(Stores, FullDisk, ::testing::ValuesIn(kStores), CaseName);

}  // namespace
}  // namespace store_test
