// The stores that rewrite a record in place, stopped or failed at each of
// their writes: an edit, a delete, the read counter of the read page and the
// download counter. A termination signal waits for the end of the store,
// which is then whole; a full disk leaves the board as it was, refusing an
// edit or a delete clearly and showing a page or a file with its counter
// unchanged.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>

#include "fault_site.h"
#include "post_site.h"

namespace store_test {
namespace {

using talvo::test::CgiResult;
using vadi_test::AlertOf;
using vadi_test::IsListRedirect;
using vadi_test::Post;
using vadi_test::PostSite;

constexpr char kOperator[] = "UID=op; ULEVEL=9";
constexpr char kFileBytes[] = "bytes of the attached file";

// One rewriting store on record 2 of a board of three posts, the second with
// an attached file.
struct RewriteCase {
  const char* name;
  std::function<CgiResult(const PostSite&, const std::map<std::string, std::string>&)> run;
  // Whether record 2 shows the store's change (true), is as it was (false);
  // anything else fails the test.
  std::function<bool(const std::map<std::string, std::string>&)> changed;
  const char* no_space;  // the message of a full disk, "" for a page that goes on
};

const RewriteCase kRewrites[] = {
    {"Edit",
     [](const PostSite& site, const std::map<std::string, std::string>& env) {
       return site.NewPost({{"cmd", "4"}, {"code", "2"}, {"title", "edited"}, {"doc", "new body"}},
                           {}, kOperator, env);
     },
     [](const std::map<std::string, std::string>& r) {
       const bool edited = r.at("TITLE").starts_with("edited ");
       EXPECT_EQ(r.at("NOTE"), edited ? "new body" : "body 2");
       return edited;
     },
     "저장 공간이 부족하여 글을 저장하지 못했습니다"},
    {"Delete",
     [](const PostSite& site, const std::map<std::string, std::string>& env) {
       return site.Get("menu=pds&cmd=9&code=2", kOperator, env);
     },
     [](const std::map<std::string, std::string>& r) { return r.at("DELETED") == "1"; },
     "저장 공간이 부족하여 글을 지우지 못했습니다"},
    {"ReadCounter",
     [](const PostSite& site, const std::map<std::string, std::string>& env) {
       return site.Get("menu=pds&cmd=2&code=2", "", env);
     },
     [](const std::map<std::string, std::string>& r) {
       EXPECT_TRUE(r.at("VIEW") == "    1" || r.at("VIEW") == "    0") << r.at("VIEW");
       return r.at("VIEW") == "    1";
     },
     ""},
    {"DownloadCounter",
     [](const PostSite& site, const std::map<std::string, std::string>& env) {
       return site.Get("menu=pds&cmd=13&code=2", "", env);
     },
     [](const std::map<std::string, std::string>& r) {
       EXPECT_TRUE(r.at("DOWN") == "   1" || r.at("DOWN") == "   0") << r.at("DOWN");
       return r.at("DOWN") == "   1";
     },
     ""},
};

std::string CaseName(const ::testing::TestParamInfo<RewriteCase>& info) { return info.param.name; }
void PrintTo(const RewriteCase& store, std::ostream* out) { *out << store.name; }

class Rewrite : public ::testing::TestWithParam<RewriteCase> {
 protected:
  Rewrite() {
    site_.set_program("vadi-dyn");
    std::vector<Post> posts(3);
    for (int i = 0; i < 3; ++i) {
      posts[i].title = "title " + std::to_string(i + 1);
      posts[i].note = "body " + std::to_string(i + 1);
    }
    posts[1].filename = "00kept.txt";
    posts[1].filesize = sizeof kFileBytes - 1;
    site_.Add(posts);
    site_.WriteFile("pds/File/00kept.txt", kFileBytes);
    board_ = TakeSnapshot(site_.datadir());
  }

  CgiResult Run(const Fault& fault, const std::string& log = "") const {
    return GetParam().run(site_, FaultEnv(site_.datadir(), fault, log));
  }
  int CountWrites() const {
    const std::string log = site_.root() + "/writes.log";
    CgiResult r = Run(Fault{}, log);
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
    int count = CountedWrites(log);
    std::remove(log.c_str());
    Restore(site_.datadir(), board_);
    EXPECT_FALSE(Changed());
    return count;
  }
  bool Changed() const { return GetParam().changed(site_.Record(2)); }
  int Check() const {
    talvo::test::CgiRequest check;
    check.program = talvo::test::BinPath("xbtool");
    check.args = {"check", site_.datadir() + "/vadidata.dbf"};
    check.env = {{"PATH", "/usr/bin:/bin"}};
    CgiResult r = talvo::test::RunCgi(check);
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
    return r.exit_status;
  }

  PostSite site_{"", "vadi"};
  Snapshot board_;
};

TEST_P(Rewrite, TerminatedAtEveryWriteStoresWhole) {
  const int writes = CountWrites();
  ASSERT_GT(writes, 0) << "the write fault library was not loaded";
  for (int n = 1; n <= writes; ++n) {
    SCOPED_TRACE("SIGTERM before write " + std::to_string(n) + " of " + std::to_string(writes));
    Restore(site_.datadir(), board_);
    CgiResult r = Run(Fault{"SIGTERM", n});
    EXPECT_EQ(r.signal, SIGTERM) << r.out << r.err;
    EXPECT_TRUE(Changed());
    Check();
  }
}

// A full disk at any write: the store is refused (an edit or a delete) or
// the page goes on without the raised counter, and the board is as it was;
// or the failed write was the table's date, rewritten as it closes after
// the store, and the change is whole.
TEST_P(Rewrite, FullDiskAtEveryWriteLeavesTheBoardAsItWas) {
  const int writes = CountWrites();
  ASSERT_GT(writes, 0) << "the write fault library was not loaded";
  int refused = 0;
  for (int n = 1; n <= writes; ++n) {
    SCOPED_TRACE("ENOSPC at write " + std::to_string(n) + " of " + std::to_string(writes));
    Restore(site_.datadir(), board_);
    CgiResult r = Run(Fault{"ENOSPC", n, true});
    Check();
    if (Changed()) continue;
    ++refused;
    if (GetParam().no_space[0] != '\0') {
      EXPECT_EQ(AlertOf(r), GetParam().no_space) << r.out << r.err;
    } else {
      EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
      EXPECT_EQ(r.out.find("Error Number"), std::string::npos) << r.out;
    }
    EXPECT_EQ(Differences(board_, TakeSnapshot(site_.datadir())), "");
  }
  EXPECT_GE(refused, writes - 1);
}

INSTANTIATE_TEST_SUITE_P(Stores, Rewrite, ::testing::ValuesIn(kRewrites), CaseName);

}  // namespace
}  // namespace store_test
