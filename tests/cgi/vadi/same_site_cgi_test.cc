// Every board command that changes stored data, sent from another site's
// page as the browser's headers say, on the three boards: refused with the
// same alert and the table left as it was; the same request from the
// board's own page goes through.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "post_site.h"

namespace vadi_test {
namespace {

// One level-9 member sends every command, so refused and accepted requests differ only in their
// headers.
const std::string kOperator = MemberCookie("op", 9);
const std::string kRefusal = "다른 사이트의 페이지에서 온 요청으로는 자료를 바꿀 수 없습니다";

using Env = std::map<std::string, std::string>;

// The three refused header sets are: Sec-Fetch-Site saying cross-site; an Origin naming another
// host; and an Origin on the same host but another port.
const Env kCrossSite = {{"HTTP_SEC_FETCH_SITE", "cross-site"}, {"HTTP_HOST", "board.example"}};
const Env kOtherOrigin = {{"HTTP_ORIGIN", "http://evil.example"}, {"HTTP_HOST", "board.example"}};
const Env kOtherPort = {{"HTTP_ORIGIN", "http://board.example:8081"},
                        {"HTTP_HOST", "board.example"}};
// The accepted set agrees on both headers: same-origin, and an Origin matching HTTP_HOST.
const Env kOwnPage = {{"HTTP_SEC_FETCH_SITE", "same-origin"},
                      {"HTTP_ORIGIN", "http://board.example"},
                      {"HTTP_HOST", "board.example"}};

struct Board {
  const char* program;
  Layout layout;
  const char* table;
};

struct Command {
  const char* what;
  // Sends the command with the given headers.
  std::function<CgiResult(const PostSite&, const Env&)> send;
  // Whether the table shows the command's change.
  std::function<bool(const std::vector<StoredPost>&)> changed;
};

// New post and reply are detected by a second record, edit by the first record's title, and delete
// by the first record's deleted flag.
const std::vector<Command> kCommands = {
    {"new post (8)",
     [](const PostSite& site, const Env& env) { return site.NewPost({}, {}, kOperator, env); },
     [](const std::vector<StoredPost>& posts) { return posts.size() == 2; }},
    {"reply (6)",
     [](const PostSite& site, const Env& env) {
       // Replies to the kept record, code 1 with num 1.
       return site.NewPost({{"cmd", "6"}, {"code", "1"}, {"num", "1"}}, {}, kOperator, env);
     },
     [](const std::vector<StoredPost>& posts) { return posts.size() == 2; }},
    {"edit (4)",
     [](const PostSite& site, const Env& env) {
       return site.NewPost({{"cmd", "4"}, {"code", "1"}, {"title", "Edited"}}, {}, kOperator, env);
     },
     [](const std::vector<StoredPost>& posts) { return posts[0].title.starts_with("Edited"); }},
    {"delete (9)",
     [](const PostSite& site, const Env& env) {
       return site.Get("menu=pds&cmd=9&code=1", kOperator, env);
     },
     [](const std::vector<StoredPost>& posts) { return posts[0].deleted; }},
};

// Each board and command gets a fresh site holding one record with password "pw". All three
// refused header sets hit that same site, so the record must still be alone and unchanged after
// each one. Then the own-page request must make the change.
TEST(BoardSameSite, ChangesFromAnotherSitesPageAreRefused) {
  const Board boards[] = {{"vadi", Layout::kFileArchive, "vadidata.dbf"},
                          {"rebo", Layout::kReply, "bddata.dbf"},
                          {"galo", Layout::kReply, "bddata.dbf"}};
  for (const Board& board : boards) {
    for (const Command& command : kCommands) {
      // The gallery has no reply.
      if (std::string(board.program) == "galo" && command.what[0] == 'r') continue;
      const std::string where = std::string(board.program) + " " + command.what;
      PostSite site("", board.program, board.layout);
      Post kept;
      kept.pass = "pw";
      kept.title = "Kept";
      site.Add({kept});
      for (const Env* env : {&kCrossSite, &kOtherOrigin, &kOtherPort}) {
        CgiResult r = command.send(site, *env);
        EXPECT_EQ(AlertOf(r), kRefusal) << where << "\n" << r.out;
        std::vector<StoredPost> posts = site.Posts(board.table);
        ASSERT_EQ(posts.size(), 1u) << where;
        EXPECT_FALSE(command.changed(posts)) << where;
      }
      CgiResult r = command.send(site, kOwnPage);
      // Only requires that the answer is not the refusal, since the change itself is checked on
      // the table.
      EXPECT_NE(AlertOf(r), kRefusal) << where;
      EXPECT_TRUE(command.changed(site.Posts(board.table))) << where << "\n" << r.out;
    }
  }
}

// Listing, reading, the write form and the edit form (cmd 3), sent cross-site with the operator
// cookie, all end with status 0 and no alert.
TEST(BoardSameSite, ReadingAndDownloadsFromAnotherSiteStayOpen) {
  PostSite site;
  site.AddPosts(1);
  for (const char* query : {"menu=pds&cmd=1", "menu=pds&cmd=2&code=1", "menu=pds&cmd=7",
                            "menu=pds&cmd=3&code=1"}) {
    CgiResult r = site.Get(query, kOperator, kCrossSite);
    EXPECT_EQ(r.exit_status, 0) << query;
    EXPECT_EQ(AlertOf(r), "") << query;
  }
}

}  // namespace
}  // namespace vadi_test
