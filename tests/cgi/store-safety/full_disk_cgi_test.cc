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

class FullDisk : public StoreBoard {
 protected:
  // A store whose write failed: refused with the message (any message when
  // it is empty) and the board as it was, or, when the failed write came
  // after the post was stored (the table's date, rewritten as it closes) or
  // was completed by a second write (the rest of a short one), stored
  // whole. Returns whether it was refused.
  bool Refused(const CgiResult& r, const std::string& message) const {
    if (Stored(r)) {
      EXPECT_EQ(Check().exit_status, 0);
      EXPECT_TRUE(StoppedPostWhole(Posts()));
      return false;
    }
    if (message.empty()) {
      EXPECT_NE(AlertOf(r), "") << r.out << r.err;
    } else {
      EXPECT_EQ(AlertOf(r), message) << r.out << r.err;
    }
    EXPECT_EQ(BoardChanges(), "");
    return true;
  }
};

// Each kind of failure at every write of the store. A full disk or a file
// at its limit refuses every store but at the closing date; any other
// failed write is refused as clearly (with the unexpected-error message).
TEST_P(FullDisk, FailedWriteAtEveryStepLeavesTheBoardAsItWas) {
  const int writes = CountWrites();
  ASSERT_GT(writes, 3) << "the write fault library was not loaded";
  const struct {
    Fault fault;
    const char* message;
    int least_refused;
  } kinds[] = {
      {{"ENOSPC", 0, true}, kNoSpace, writes - 1},
      {{"EFBIG"}, kNoSpace, writes - 1},
      {{"short", 0, true}, kNoSpace, 1},
      {{"EIO"}, "", writes - 1},
  };
  for (auto kind : kinds) {
    int refused = 0;
    for (int n = 1; n <= writes; ++n) {
      SCOPED_TRACE(kind.fault.action + " at write " + std::to_string(n) + " of " +
                   std::to_string(writes));
      RestoreBoard();
      kind.fault.at = n;
      refused += Refused(Store(kind.fault), kind.message);
    }
    EXPECT_GE(refused, kind.least_refused) << kind.fault.action;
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
    refused += Refused(r, kNoSpace);
  }
  EXPECT_GE(refused, 5);
}

INSTANTIATE_TEST_SUITE_P(Stores, FullDisk, ::testing::ValuesIn(kStores), CaseName);

}  // namespace
}  // namespace store_test
