// A store stopped at each of its writes in turn. The web server ends a CGI
// program whose visitor went away with SIGTERM: the store holds it until its
// files are written and unlocked, so the post is then whole. SIGKILL (or a
// power loss) cannot be held: it leaves at worst an index that does not
// match its table, which the next request rebuilds; no earlier post is ever
// lost and the stopped post is whole or absent.
#include <gtest/gtest.h>

#include <csignal>
#include <iterator>
#include <map>
#include <string>

#include "store_board.h"

namespace store_test {
namespace {

using StoppedStore = StoreBoard;

// A termination signal at any write (SIGTERM, which lighttpd sends, and in
// turn the others a web server may send): the signal waits for the end of
// the store, so the post is always whole, and the program ends by the
// signal before it answers.
TEST_P(StoppedStore, TerminatedAtEveryWriteStoresThePostWhole) {
  const struct {
    const char* name;
    int number;
  } kSignals[] = {{"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"SIGINT", SIGINT}, {"SIGPIPE", SIGPIPE}};
  const int writes = CountWrites();
  ASSERT_GT(writes, 3) << "the write fault library was not loaded";
  for (int n = 1; n <= writes; ++n) {
    const auto& signal = kSignals[(n - 1) % std::size(kSignals)];
    SCOPED_TRACE(std::string(signal.name) + " before write " + std::to_string(n) + " of " +
                 std::to_string(writes));
    RestoreBoard();
    CgiResult r = Store(Fault{signal.name, n});
    EXPECT_EQ(r.signal, signal.number) << r.out << r.err;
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

// The rebuild happens once per request: when it cannot be done (here its
// first write fails), the store ends in a clear error page and the error log
// says so; the next request rebuilds the index and stores its post.
TEST_P(StoppedStore, ARebuildThatFailsEndsInAClearErrorPage) {
  const int writes = CountWrites();
  ASSERT_GT(writes, 3) << "the write fault library was not loaded";
  int n = 1;
  for (; n <= writes; ++n) {
    RestoreBoard();
    ASSERT_EQ(Store(Fault{"SIGKILL", n}).signal, SIGKILL);
    if (Check().exit_status != 0) break;
  }
  ASSERT_LE(n, writes) << "no kill left damage to repair";
  SCOPED_TRACE("SIGKILL before write " + std::to_string(n));

  std::map<std::string, std::string> fields = GetParam().fields;
  fields["title"] = "refused post";
  CgiResult refused =
      site_.NewPost(fields, {}, "", FaultEnv(site_.datadir(), Fault{"EIO", 1}));
  EXPECT_EQ(vadi_test::AlertOf(refused), kDamagedIndex) << refused.out << refused.err;
  EXPECT_NE(refused.err.find("index could not be rebuilt"), std::string::npos) << refused.err;

  CgiResult next = StoreOther("next post", "body of the next post");
  EXPECT_TRUE(Stored(next)) << next.out << next.err;
  EXPECT_NE(next.err.find("index rebuilt"), std::string::npos) << next.err;
  EXPECT_EQ(Check().exit_status, 0);
  const auto posts = Posts();
  ExpectEarlierPostsIntact(posts);
  for (const StoredPost& p : posts) EXPECT_NE(p.title, "refused post");
}

INSTANTIATE_TEST_SUITE_P(Stores, StoppedStore, ::testing::ValuesIn(kStores), CaseName);

}  // namespace
}  // namespace store_test
