// One board under load while stores are killed: eight writers post with
// small attached files and two operators delete posts, while another
// process keeps storing posts that are killed at a random write. Every post
// whose request was answered with the redirect is in the table with its own
// memo and file, a record is marked deleted only by a delete that was
// answered, a killed post is whole or absent, and the check passes at the
// end. A request rebuilds a damaged index once: one that meets the damage
// of a second kill is refused with the damaged-index page, and its post is
// not stored; nothing else may answer a request.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fault_site.h"
#include "post_site.h"

namespace store_test {
namespace {

using talvo::test::CgiResult;
using vadi_test::File;
using vadi_test::IsListRedirect;
using vadi_test::PostSite;
using vadi_test::StoredPost;

constexpr int kWriters = 8;
constexpr int kPostsPerWriter = 12;
constexpr int kDeleters = 2;
constexpr int kKills = 20;
constexpr char kDamagedIndex[] = "게시판 색인이 손상되어 요청을 처리하지 못했습니다";
constexpr int kStoreWrites = 11;  // writes of one post with a file, when nothing needs repair

// Texts built with snprintf: g++ 12 misreads "x" + std::to_string(n) at -O3.
std::string Format(const char* format, int a, int b = 0) {
  char text[64];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

TEST(BusyBoard, NoAnsweredPostIsLostWhileStoresAreKilled) {
  PostSite site("SYSOP=admin\n");
  site.set_program("vadi-dyn");
  ASSERT_EQ(site.Get("menu=pds&cmd=0").exit_status, 0);  // creates the table
  const std::string kOperator = vadi_test::MemberCookie("admin", 2);

  std::mutex mutex;
  std::set<std::string> answered;  // tags of the posts answered with the redirect
  std::set<long> deleted;          // records whose delete was answered
  std::atomic<int> writers_left{kWriters};
  std::atomic<bool> killing{true};
  std::atomic<int> failures{0}, kills{0}, refused{0};
  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([&, w] {
      // Writers go on until the killed stores are done.
      for (int k = 0; k < kPostsPerWriter || killing; ++k) {
        const std::string tag = Format("w%d-%d", w, k);
        CgiResult r = site.NewPost({{"title", "post " + tag}, {"doc", "memo of " + tag}},
                                   {File("upfile", "file of " + tag, Format("f%d.txt", k % 20))});
        if (IsListRedirect(r)) {
          std::lock_guard<std::mutex> lock(mutex);
          answered.insert(tag);
        } else if (vadi_test::AlertOf(r) == kDamagedIndex) {
          ++refused;
        } else {
          ++failures;
          ADD_FAILURE() << tag << " status " << r.exit_status << " signal " << r.signal << "\n"
                        << r.out << r.err;
        }
      }
      --writers_left;
    });
  }
  for (int d = 0; d < kDeleters; ++d) {
    threads.emplace_back([&, d] {
      std::mt19937 random(static_cast<unsigned>(d + 1));
      while (writers_left > 0) {
        // A record number up to the posts answered so far: most exist.
        long count;
        {
          std::lock_guard<std::mutex> lock(mutex);
          count = static_cast<long>(answered.size()) + 1;
        }
        const long code = std::uniform_int_distribution<long>(1, count)(random);
        CgiResult r = site.Get("menu=pds&cmd=9&code=" + std::to_string(code), kOperator);
        if (IsListRedirect(r)) {
          std::lock_guard<std::mutex> lock(mutex);
          deleted.insert(code);
        } else if (r.exit_status != 1) {  // an error page: deleted already, or the index damaged
          ++failures;
          ADD_FAILURE() << "delete " << code << " status " << r.exit_status << " signal "
                        << r.signal << "\n" << r.out << r.err;
        }
      }
    });
  }
  threads.emplace_back([&] {
    std::mt19937 random(7);
    for (int i = 0; i < kKills; ++i) {
      const std::string tag = Format("k%d", i);
      const int n = std::uniform_int_distribution<int>(1, kStoreWrites)(random);
      CgiResult r = site.NewPost({{"title", "killed " + tag}, {"doc", "memo of " + tag}},
                                 {File("upfile", "file of " + tag, "killed.txt")}, "",
                                 FaultEnv(site.datadir(), Fault{"SIGKILL", n}));
      if (r.signal == SIGKILL) ++kills;
    }
    killing = false;
  });
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures, 0);
  EXPECT_GT(kills, kKills / 2);
  EXPECT_LT(refused, static_cast<int>(answered.size()) / 4);  // refusals need two kills at once

  // One more request after the last kill repairs whatever it left.
  ASSERT_TRUE(IsListRedirect(site.NewPost({{"title", "last"}, {"doc", "memo of last"}})));
  talvo::test::CgiRequest check;
  check.program = talvo::test::BinPath("xbtool");
  check.args = {"check", site.datadir() + "/vadidata.dbf"};
  check.env = {{"PATH", "/usr/bin:/bin"}};
  CgiResult checked = talvo::test::RunCgi(check);
  EXPECT_EQ(checked.exit_status, 0) << checked.out << checked.err;

  std::map<std::string, int> stored;
  for (const StoredPost& p : site.Posts()) {
    const std::string tag = p.note.substr(p.note.find(' ', 5) + 1);
    ++stored[tag];
    EXPECT_EQ(p.note, "memo of " + tag);
    if (tag != "last") {
      EXPECT_EQ(site.ReadFile("pds/File/" + p.filename), "file of " + tag) << p.filename;
    }
    EXPECT_EQ(p.deleted, deleted.contains(p.recno)) << p.recno;
  }
  for (const std::string& tag : answered) EXPECT_EQ(stored[tag], 1) << tag;
  for (const auto& [tag, copies] : stored) EXPECT_EQ(copies, 1) << tag;
}

}  // namespace
}  // namespace store_test
