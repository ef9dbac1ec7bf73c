// The store of the reply layout ("bddata.dbf", shared by the reply and
// gallery boards) through a program that starts like those boards: no
// attached files, the home page kept by an edit and never taken from the
// form, and the same checks as the file-archive store.
#include <gtest/gtest.h>

#include <string>

#include "post_site.h"

namespace vadi_test {
namespace {

constexpr char kTable[] = "bddata.dbf";

class ReplyLayoutStore : public ::testing::Test {
 protected:
  PostSite site_{"SYSOP=admin\n", "reply-store"};
};

TEST_F(ReplyLayoutStore, NewPostsAndRepliesCarryNoFileAndNoHomePage) {
  ASSERT_TRUE(IsListRedirect(
      site_.NewPost({{"title", "Hello"}, {"homepage", "http://evil.example"}},
                    {File("upfile", "bytes", "a.txt")}, "", {{"REMOTE_HOST", "h.example.org"}})));
  ASSERT_TRUE(IsListRedirect(
      site_.NewPost({{"cmd", "6"}, {"code", "1"}, {"num", "1"}, {"title", "Hello"}})));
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

TEST_F(ReplyLayoutStore, EditKeepsHomePageHostDateAndCounter) {
  ASSERT_TRUE(IsListRedirect(site_.NewPost({{"pass", "pw"}}, {}, "", {{"REMOTE_HOST", "a.b"}})));
  site_.SetField(1, "HOMEPAGE", "http://home.example", kTable);
  site_.SetField(1, "DATE", "19990101000000", kTable);
  site_.SetField(1, "VIEW", "    7", kTable);
  EXPECT_EQ(AlertOf(site_.NewPost({{"cmd", "4"}, {"code", "1"}, {"pass", "bad"}})),
            "비밀번호가 틀렸습니다");
  ASSERT_TRUE(IsListRedirect(site_.NewPost(
      {{"cmd", "4"}, {"code", "1"}, {"pass", "pw"}, {"title", "Changed"}, {"homepage", "x"}})));
  const StoredPost p = site_.Posts(kTable)[0];
  EXPECT_EQ(p.title, "Changed");
  EXPECT_EQ(p.homepage, "http://home.example");
  EXPECT_EQ(p.date, "19990101000000");
  EXPECT_EQ(p.view, 7);
  EXPECT_EQ(p.from, "a.b");
}

}  // namespace
}  // namespace vadi_test
