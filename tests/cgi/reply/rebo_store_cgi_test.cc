// Storing on the reply layout through rebo.cgi and galo.cgi: no attached
// files, an edit keeps every stored field it does not change, the home page
// of the gallery form, no reply notification, and posts of one board seen
// by the other.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <string>

#include "post_site.h"

namespace vadi_test {
namespace {

constexpr char kTable[] = "bddata.dbf";

class ReplyStore : public ::testing::Test {
 protected:
  PostSite site_{"SYSOP=admin\n", "rebo", Layout::kReply};
};

TEST_F(ReplyStore, NewPostsAndRepliesCarryNoFile) {
  ASSERT_TRUE(IsListRedirect(site_.NewPost({{"title", "Hello"}}, {File("upfile", "bytes", "a.txt")},
                                           "", {{"REMOTE_HOST", "h.example.org"}}),
                             "rebo"));
  ASSERT_TRUE(IsListRedirect(
      site_.NewPost({{"cmd", "6"}, {"code", "1"}, {"num", "1"}, {"title", "Hello"}}), "rebo"));
  const auto posts = site_.Posts(kTable);
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[0].num, 1);
  EXPECT_EQ(posts[0].homepage, "");
  EXPECT_EQ(posts[0].from, "h.example.org");
  EXPECT_EQ(posts[0].date.size(), 14u);
  EXPECT_EQ(posts[0].view, 0);
  EXPECT_EQ(posts[0].note, "A body");
  EXPECT_EQ(posts[1].title, "Re: Hello");
  EXPECT_EQ(posts[1].num, 1);
  EXPECT_TRUE(site_.Files().empty());
}

// The reply board's form sends no home page, so its edit keeps the stored
// one with the host, the date, the counter, the writer's id and the flags
// it sends.
TEST_F(ReplyStore, EditKeepsEveryFieldItDoesNotChange) {
  Post post;
  post.userid = "lee";
  post.pass = "pw";
  post.homepage = "http://home.example";
  post.date = "19990101000000";
  post.view = 7;
  post.from = "a.b";
  post.email = "lee@example.com";
  site_.Add({post});
  EXPECT_EQ(AlertOf(site_.NewPost({{"cmd", "4"}, {"code", "1"}, {"pass", "bad"}})),
            "비밀번호가 틀렸습니다");
  ASSERT_TRUE(IsListRedirect(site_.NewPost({{"cmd", "4"},
                                            {"code", "1"},
                                            {"pass", "pw"},
                                            {"uid", "admin"},
                                            {"email", "lee@example.com"},
                                            {"title", "Changed"},
                                            {"html_ignore", "1"}}),
                             "rebo"));
  const StoredPost p = site_.Posts(kTable)[0];
  EXPECT_EQ(p.title, "Changed");
  EXPECT_EQ(p.homepage, "http://home.example");
  EXPECT_EQ(p.date, "19990101000000");
  EXPECT_EQ(p.view, 7);
  EXPECT_EQ(p.from, "a.b");
  EXPECT_EQ(p.userid, "lee");
  EXPECT_EQ(p.pass, "pw");
  EXPECT_EQ(p.email, "lee@example.com");
  EXPECT_EQ(p.html, 1);
  EXPECT_EQ(p.type, 0);
}

// The gallery form's home page: only an http or https address with
// something after the scheme is kept, whole.
TEST_F(ReplyStore, GalleryHomePageRules) {
  site_.set_program("galo");
  struct Case {
    std::string given, stored;
  } cases[] = {
      {"", ""},
      {"http://", ""},
      {"https://", ""},
      {"javascript:alert(1)", ""},
      {"ftp://files.example", ""},
      {"http://home.example/~kim", "http://home.example/~kim"},
      {"HTTPS://Home.Example", "HTTPS://Home.Example"},
      {" http://spaced.example ", "http://spaced.example"},
      {"http://" + std::string(40, 'a') + ".example", ""},  // would not fit: not cut
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(IsListRedirect(site_.NewPost({{"homepage", c.given}}), "galo")) << c.given;
  }
  const auto posts = site_.Posts(kTable);
  ASSERT_EQ(posts.size(), std::size(cases));
  for (size_t i = 0; i < posts.size(); ++i) EXPECT_EQ(posts[i].homepage, cases[i].stored) << i;
}

// An edit through the gallery form takes its home page and, as that form
// has no flag check boxes, shows the body with its HTML in effect again.
TEST_F(ReplyStore, GalleryEditTakesTheHomePageAndResetsTheFlags) {
  Post post;
  post.pass = "pw";
  post.html = 1;
  post.type = 1;
  post.homepage = "http://old.example";
  site_.Add({post});
  site_.set_program("galo");
  ASSERT_TRUE(IsListRedirect(
      site_.NewPost(
          {{"cmd", "4"}, {"code", "1"}, {"pass", "pw"}, {"homepage", "http://new.example"}}),
      "galo"));
  StoredPost p = site_.Posts(kTable)[0];
  EXPECT_EQ(p.html, 0);
  EXPECT_EQ(p.type, 0);
  EXPECT_EQ(p.homepage, "http://new.example");
  ASSERT_TRUE(IsListRedirect(
      site_.NewPost({{"cmd", "4"}, {"code", "1"}, {"pass", "pw"}, {"homepage", "http://"}}),
      "galo"));
  EXPECT_EQ(site_.Posts(kTable)[0].homepage, "");
}

// The gallery's stores keep the checks of its forms.
TEST_F(ReplyStore, GalleryStoresCheckTheWriter) {
  site_.set_program("galo");
  site_.WriteFile("Menu/closed", "CGI=rebo\nWRITE_PERM=2\nDIRECTORY=" + site_.datadir() + "\n");
  EXPECT_EQ(AlertOf(site_.NewPost({{"menu", "closed"}})), "등록할 수 있는 권한이 없습니다");
  ASSERT_TRUE(IsListRedirect(site_.NewPost({{"pass", "pw"}}), "galo"));
  EXPECT_EQ(AlertOf(site_.NewPost({{"cmd", "4"}, {"code", "1"}, {"pass", "x"}})),
            "비밀번호가 틀렸습니다");
  EXPECT_EQ(AlertOf(site_.NewPost({{"cmd", "4"}, {"code", "1"}, {"uname", "x"}})),
            "이름을 정확히 입력하세요");
  EXPECT_EQ(site_.Posts(kTable).size(), 1u);
}

// rebo built with a mail program that records what it is given.
class ReplyNotify : public ::testing::Test {
 protected:
  std::map<std::string, std::string> Env() { return {{"TALVO_MAIL_CAPTURE", capture_}}; }
  std::string Mail() { return access(capture_.c_str(), F_OK) == 0 ? site_.ReadFile("mail") : ""; }
  PostSite site_{"EMAIL=op@example.com\nAUTO_MAIL=1\n", "rebo-mail", Layout::kReply};
  std::string capture_ = site_.root() + "/mail";
};

// The reply form offers no notification, and a request that asks for one
// anyway mails nobody but the board's operator.
TEST_F(ReplyNotify, RepliesMailOnlyTheOperator) {
  ASSERT_TRUE(
      IsListRedirect(site_.NewPost({{"email", "parent@example.com"}}, {}, "", Env()), "rebo"));
  ASSERT_TRUE(IsListRedirect(site_.NewPost({{"cmd", "6"},
                                            {"code", "1"},
                                            {"num", "1"},
                                            {"mailsend", "1"},
                                            {"mailto", "parent@example.com"}},
                                           {}, "", Env()),
                             "rebo"));
  const std::string mail = Mail();
  EXPECT_NE(mail.find("Subject: Re: A title\n"), std::string::npos) << mail;
  EXPECT_EQ(mail.find("To: parent@example.com"), std::string::npos) << mail;
  size_t sent = 0;
  for (size_t at = mail.find("To: op@example.com\n"); at != std::string::npos;
       at = mail.find("To: op@example.com\n", at + 1))
    ++sent;
  EXPECT_EQ(sent, 2u) << mail;
}

TEST(ReplyBoards, PostsOfOneBoardAreSeenByTheOther) {
  PostSite site("", "rebo", Layout::kReply);
  ASSERT_TRUE(IsListRedirect(site.NewPost({{"title", "From rebo"}, {"doc", "rebo body"}}), "rebo"));
  site.set_program("galo");
  ASSERT_TRUE(IsListRedirect(site.NewPost({{"title", "From galo"}, {"doc", "galo body"}}), "galo"));
  const std::string gallery = site.Get("menu=pds").out;
  EXPECT_TRUE(Has(gallery, "<b>From rebo</b>")) << gallery;
  EXPECT_TRUE(Has(gallery, "rebo body"));
  site.set_program("rebo");
  const std::string list = site.Get("menu=pds").out;
  EXPECT_TRUE(Has(list, "cmd=2&code=2&depth=0\">&nbsp;From galo</a>")) << list;
  EXPECT_TRUE(Has(site.Get("menu=pds&cmd=2&code=2").out, "galo body"));
}

}  // namespace
}  // namespace vadi_test
