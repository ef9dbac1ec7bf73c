// Many vadi.cgi processes on one board at once: eight writers store posts
// with attached files (names shared between writers, so uploads of the
// same name race for a prefix) while two others list, read and search.
// Every post must arrive with its own body and file, and the table's
// indexes must stay sound.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "post_site.h"

namespace vadi_test {
namespace {

constexpr int kWriters = 8;
constexpr int kPostsPerWriter = 200;
constexpr int kSharedNames = 50;  // each name is uploaded kWriters * 4 times, below the 99 prefixes

// Texts built with snprintf: g++ 12 misreads "x" + std::to_string(n) at -O3.
std::string Format(const char* format, int a, int b = 0) {
  char text[64];
  snprintf(text, sizeof text, format, a, b);
  return text;
}

TEST(Concurrency, WritersReadersAndSearchersShareOneBoard) {
  PostSite site;
  // The first request creates the table and its index; processes that
  // start before both exist are not what this test is about.
  ASSERT_EQ(site.Get("menu=pds&cmd=0").exit_status, 0);
  std::atomic<int> writers_left{kWriters};
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([&, w] {
      for (int k = 0; k < kPostsPerWriter; ++k) {
        const std::string tag = Format("w%d-%d", w, k);
        CgiResult r =
            site.NewPost({{"title", "post " + tag}, {"doc", "memo of " + tag}},
                         {File("upfile", "file of " + tag, Format("f%d.txt", k % kSharedNames))});
        if (!IsListRedirect(r)) {
          ++failures;
          ADD_FAILURE() << tag << " status " << r.exit_status << " signal " << r.signal
                        << (r.timed_out ? " timed out" : "") << "\n"
                        << r.out << r.err;
        }
      }
      --writers_left;
    });
  }
  std::atomic<int> reads{0};
  for (int reader = 0; reader < 2; ++reader) {
    threads.emplace_back([&, reader] {
      for (int i = 0; writers_left > 0; ++i) {
        std::string query = "menu=pds&cmd=0";
        if (i % 3 == 1) query = Format("menu=pds&cmd=2&code=%d", 1 + i % 50);
        if (i % 3 == 2) query = Format("menu=pds&cmd=12&stag=0&skey=w%d", reader);
        CgiResult r = site.Get(query);
        const bool page = r.out.starts_with("Content-type: text/html");
        // A read of a record not yet appended is the unexpected-error page.
        if (r.signal != 0 || !page) {
          ++failures;
          ADD_FAILURE() << query << " status " << r.exit_status << " signal " << r.signal
                        << (r.timed_out ? " timed out" : "") << "\n"
                        << r.out.substr(0, 400) << r.err.substr(0, 400);
        }
        ++reads;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures, 0);
  EXPECT_GT(reads, 0);

  const auto posts = site.Posts();
  ASSERT_EQ(posts.size(), static_cast<size_t>(kWriters * kPostsPerWriter));
  std::set<std::string> titles, files;
  for (const StoredPost& p : posts) {
    const std::string tag = p.title.substr(5);
    EXPECT_EQ(p.title, "post " + tag);
    EXPECT_EQ(p.note, "memo of " + tag);
    EXPECT_EQ(site.ReadFile("pds/File/" + p.filename), "file of " + tag) << p.filename;
    EXPECT_EQ(p.filesize, static_cast<long>(("file of " + tag).size()));
    EXPECT_GE(p.num, 1);
    titles.insert(p.title);
    files.insert(p.filename);
  }
  EXPECT_EQ(titles.size(), posts.size());
  EXPECT_EQ(files.size(), posts.size());  // no two posts share a file

  talvo::test::CgiRequest check;
  check.program = talvo::test::BinPath("xbtool");
  check.args = {"check", site.datadir() + "/vadidata.dbf"};
  check.env = {{"PATH", "/usr/bin:/bin"}};
  CgiResult checked = talvo::test::RunCgi(check);
  EXPECT_EQ(checked.exit_status, 0) << checked.out << checked.err;
}

// Visitors reading a post and downloading its file while its writer edits
// it: every read and every download is counted, none lost to another
// process's stale copy of the record.
TEST(Concurrency, CountersRaisedTogetherAreAllCounted) {
  PostSite site;
  Post post;
  post.filename = "00report.zip";
  post.filesize = 4;
  post.pass = "pw";
  site.Add({post});
  site.WriteFile("pds/File/00report.zip", "data");
  constexpr int kVisitors = 4, kVisits = 30;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int v = 0; v < kVisitors; ++v) {
    threads.emplace_back([&] {
      for (int k = 0; k < kVisits; ++k) {
        for (const char* query : {"menu=pds&cmd=2&code=1", "menu=pds&cmd=13&code=1"}) {
          CgiResult r = site.Get(query);
          if (r.exit_status != 0) {
            ++failures;
            ADD_FAILURE() << query << " status " << r.exit_status << " signal " << r.signal
                          << (r.timed_out ? " timed out" : "") << "\n"
                          << r.out << r.err;
          }
        }
      }
    });
  }
  threads.emplace_back([&] {
    for (int k = 0; k < 10; ++k) {
      CgiResult r = site.NewPost({{"cmd", "4"}, {"code", "1"}, {"pass", "pw"},
                                  {"title", Format("edit %d", k)}});
      if (!IsListRedirect(r)) {
        ++failures;
        ADD_FAILURE() << "edit " << k << "\n" << r.out << r.err;
      }
    }
  });
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures, 0);
  auto record = site.Record(1);
  EXPECT_EQ(record["TITLE"].substr(0, 6), "edit 9");
  EXPECT_EQ(std::stoi(record["VIEW"]), kVisitors * kVisits);
  EXPECT_EQ(std::stoi(record["DOWN"]), kVisitors * kVisits);
}

}  // namespace
}  // namespace vadi_test
