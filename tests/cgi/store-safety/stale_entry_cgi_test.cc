// A delete writes the record before the index. Killed in between, it leaves
// the deleted post's entries in the orders, which the index's own checks
// cannot see: the pages that show the post compare their rows with the
// records, rebuild the index when an entry is not its record's own and show
// the board as it is. A delete still at work in another process is no
// damage: the pages wait for it under the table's file lock and rebuild
// nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "fault_site.h"
#include "post_site.h"

namespace store_test {
namespace {

using talvo::test::CgiResult;
using vadi_test::IsListRedirect;
using vadi_test::Post;
using vadi_test::PostSite;

constexpr char kOperator[] = "UID=op; ULEVEL=9";
constexpr char kRebuilt[] = "index rebuilt";

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The operator's check of the board's table and index.
CgiResult Check(const PostSite& site) {
  talvo::test::CgiRequest check;
  check.program = talvo::test::BinPath("xbtool");
  check.args = {"check", site.datadir() + "/vadidata.dbf"};
  check.env = {{"PATH", "/usr/bin:/bin"}};
  return talvo::test::RunCgi(check);
}

// A request after the killed delete of post 2 on a board of three, and the
// titles its page shows when post 2 is deleted and when it is not.
struct NextRequest {
  const char* name;
  const char* query;
  const char* shown_deleted;
  const char* shown_kept;
};

const NextRequest kNextRequests[] = {
    {"ListPage", "menu=pds&cmd=1", "title 3|title 1", "title 3|title 2|title 1"},
    // From post 3 to the post before it in the thread order.
    {"ReadPreviousPost", "menu=pds&cmd=2&code=3&move=33&depth=0", "title 1", "title 2"},
};

// The titles of "title <n>" on a page, in the order shown, joined by "|".
std::string TitlesShown(const std::string& page) {
  std::string titles;
  for (size_t at = page.find("title "); at != std::string::npos; at = page.find("title ", at + 1)) {
    const std::string title = page.substr(at, 7);
    if (title.back() < '1' || title.back() > '3') continue;
    if (!titles.empty() && titles.ends_with(title)) continue;  // the read page's window title
    titles += (titles.empty() ? "" : "|") + title;
  }
  return titles;
}

std::string CaseName(const ::testing::TestParamInfo<NextRequest>& info) { return info.param.name; }
void PrintTo(const NextRequest& next, std::ostream* out) { *out << next.name; }

class KilledDelete : public ::testing::TestWithParam<NextRequest> {
 protected:
  KilledDelete() {
    site_.set_program("vadi-dyn");
    std::vector<Post> posts(3);
    for (int i = 0; i < 3; ++i) {
      posts[i].title = "title " + std::to_string(i + 1);
      posts[i].note = "body " + std::to_string(i + 1);
    }
    site_.Add(posts);
    board_ = TakeSnapshot(site_.datadir());
  }

  CgiResult Delete(const Fault& fault, const std::string& log = "") const {
    return site_.Get("menu=pds&cmd=9&code=2", kOperator, FaultEnv(site_.datadir(), fault, log));
  }
  int CountWrites() const {
    const std::string log = site_.root() + "/writes.log";
    CgiResult r = Delete(Fault{}, log);
    EXPECT_TRUE(IsListRedirect(r)) << r.out << r.err;
    const int count = CountedWrites(log);
    std::remove(log.c_str());
    Restore(site_.datadir(), board_);
    return count;
  }

  PostSite site_{"", "vadi"};
  Snapshot board_;
};

// SIGKILL before each write of the delete, then one request: it shows the
// board with or without post 2 as its record says, rebuilding the index
// exactly when the kill left it damaged; the check then passes and the other
// posts are untouched.
TEST_P(KilledDelete, TheNextPageShowsTheBoardAsItIsAndMendsTheIndex) {
  const int writes = CountWrites();
  ASSERT_GT(writes, 1) << "the write fault library was not loaded";
  int rebuilds = 0;
  for (int n = 1; n <= writes; ++n) {
    SCOPED_TRACE("SIGKILL before write " + std::to_string(n) + " of " + std::to_string(writes));
    Restore(site_.datadir(), board_);
    ASSERT_EQ(Delete(Fault{"SIGKILL", n}).signal, SIGKILL);
    const bool deleted = site_.Record(2).at("DELETED") == "1";
    const bool damaged = Check(site_).exit_status != 0;

    CgiResult page = site_.Get(GetParam().query);
    EXPECT_EQ(page.exit_status, 0) << page.out << page.err;
    EXPECT_EQ(TitlesShown(page.out), deleted ? GetParam().shown_deleted : GetParam().shown_kept)
        << page.out;
    EXPECT_EQ(Count(page.err, kRebuilt), damaged ? 1 : 0) << page.err;
    rebuilds += damaged;

    CgiResult check = Check(site_);
    EXPECT_EQ(check.exit_status, 0) << check.out << check.err;
    for (long rec : {1L, 3L}) {
      const auto record = site_.Record(rec);
      EXPECT_EQ(record.at("DELETED"), "0");
      EXPECT_EQ(record.at("NOTE"), "body " + std::to_string(rec));
    }
  }
  EXPECT_GT(rebuilds, 0) << "no kill left a deleted post's entries behind";
}

INSTANTIATE_TEST_SUITE_P(Pages, KilledDelete, ::testing::ValuesIn(kNextRequests), CaseName);

// Two operators delete posts while visitors read list pages and move between
// posts: a page may meet a delete between its record and its keys, which is
// no damage, so no request rebuilds the index; every page is answered and
// the check passes at the end.
TEST(BusyDeletes, PagesThatMeetADeleteAtWorkRebuildNothing) {
  constexpr int kPosts = 40;
  constexpr int kDeleters = 2;
  constexpr int kDeletesEach = 5;
  PostSite site;
  std::vector<Post> posts(kPosts);
  site.Add(posts);

  site.set_program("vadi-dyn");
  // Each delete waits between its record, its first write, and its keys,
  // so that the pages meet it there.
  const auto slow_delete = FaultEnv(site.datadir(), Fault{"pause", 2});
  std::atomic<int> deleters_left{kDeleters};
  std::atomic<int> pages{0};
  std::vector<std::thread> threads;
  for (int d = 0; d < kDeleters; ++d) {
    threads.emplace_back([&, d] {
      // Deleter d takes every other post from the newest down.
      for (int i = 0; i < kDeletesEach; ++i) {
        const long code = kPosts - d - 2 * i;
        CgiResult r =
            site.Get("menu=pds&cmd=9&code=" + std::to_string(code), kOperator, slow_delete);
        EXPECT_TRUE(IsListRedirect(r)) << code << r.out << r.err;
      }
      --deleters_left;
    });
  }
  // The newest page, and the move from post 30 to the next one, among the
  // posts being deleted (none is left at the end).
  const char* kReads[] = {"menu=pds&cmd=1", "menu=pds&cmd=1",
                          "menu=pds&cmd=2&code=30&move=34&depth=0"};
  for (const char* query : kReads) {
    threads.emplace_back([&, query] {
      while (deleters_left > 0) {
        CgiResult r = site.Get(query);
        ++pages;
        EXPECT_TRUE(r.exit_status == 0 || vadi_test::AlertOf(r) == "맨 처음 자료입니다")
            << r.out << r.err;
        EXPECT_EQ(r.err.find(kRebuilt), std::string::npos) << query << "\n" << r.err;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_GT(pages, 0);
  CgiResult check = Check(site);
  EXPECT_EQ(check.exit_status, 0) << check.out << check.err;
  for (long rec = 1; rec <= kPosts; ++rec)
    EXPECT_EQ(site.Record(rec).at("DELETED"), rec > kPosts - kDeleters * kDeletesEach ? "1" : "0");
}

}  // namespace
}  // namespace store_test
