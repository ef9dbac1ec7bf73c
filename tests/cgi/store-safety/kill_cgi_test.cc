// A store stopped at each of its writes in turn. The web server ends a CGI
// program whose visitor went away with SIGTERM: the store holds it until its
// files are written and unlocked, so the post is then whole. SIGKILL (or a
// power loss) cannot be held: it leaves at worst an index that does not
// match its table, which the next request rebuilds; no earlier post is ever
// lost and the stopped post is whole or absent.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "store_board.h"

namespace store_test {
namespace {

using StoppedStore = StoreBoard;

// SIGTERM at any write: the signal waits for the end of the store, so the
// post is always whole and the program ends by the signal before it answers.
TEST_P(StoppedStore, TerminatedAtEveryWriteStoresThePostWhole) {
  const int writes = CountWrites();
  ASSERT_GT(writes, 3) << "the write fault library was not loaded";
  for (int n = 1; n <= writes; ++n) {
    SCOPED_TRACE("SIGTERM before write " + std::to_string(n) + " of " + std::to_string(writes));
    RestoreBoard();
    CgiResult r = Store(Fault{"SIGTERM", n});
    EXPECT_EQ(r.signal, SIGTERM) << r.out << r.err;
    CgiResult check = Check();
    EXPECT_EQ(check.exit_status, 0) << check.out << check.err;
    const auto posts = Posts();
    ExpectEarlierPostsIntact(posts);
    EXPECT_TRUE(StoppedPostWhole(posts));
    if (!GetParam().attachment.empty()) {
      EXPECT_EQ(site_.Files().size(), 1u);
    }
    ExpectListOpens();
  }
}

// SIGKILL at any write: the next request (another store) finds and rebuilds
// a damaged index, saying so in the error log, and stores its own post;
// afterwards the check passes, no earlier post is lost and the killed post
// is whole or absent.
TEST_P(StoppedStore, KilledAtEveryWriteIsRepairedByTheNextRequest) {
  const int writes = CountWrites();
  ASSERT_GT(writes, 3) << "the write fault library was not loaded";
  for (int n = 1; n <= writes; ++n) {
    SCOPED_TRACE("SIGKILL before write " + std::to_string(n) + " of " + std::to_string(writes));
    RestoreBoard();
    CgiResult killed = Store(Fault{"SIGKILL", n});
    ASSERT_EQ(killed.signal, SIGKILL) << killed.out << killed.err;
    const bool damaged = Check().exit_status != 0;

    CgiResult next = StoreOther("next post", "body of the next post");
    EXPECT_TRUE(Stored(next)) << next.out << next.err;
    if (damaged) {
      EXPECT_NE(next.err.find("index rebuilt"), std::string::npos) << next.err;
    }
    CgiResult check = Check();
    EXPECT_EQ(check.exit_status, 0) << check.out << check.err;

    const auto posts = Posts();
    ExpectEarlierPostsIntact(posts);
    StoppedPostWhole(posts);
    int next_posts = 0;
    for (const StoredPost& p : posts) next_posts += p.note == "body of the next post";
    EXPECT_EQ(next_posts, 1);
    ExpectListOpens();
  }
}

INSTANTIATE_TEST_SUITE_P(Stores, StoppedStore, ::testing::ValuesIn(kStores), CaseName);

}  // namespace
}  // namespace store_test
