// Storing new posts, replies and edits through vadi.cgi: what is stored,
// who may store, notification mail, and requests no form would send.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "post_site.h"

namespace vadi_test {
namespace {

// The fixture's menu names admin as SYSOP, so this cookie counts as the operator even though its
// level is only 2.
const std::string kOperator = MemberCookie("admin", 2);  // the menu's sysop

class Write : public ::testing::Test {
 protected:
  // Every Write test uses this menu configuration; a test that needs other settings builds its own
  // PostSite.
  PostSite site_{"SYSOP=admin\n"};

  // A reply (cmd 6) to record `code` of thread `num`.
  CgiResult Reply(const std::string& title, long code, long num,
                  const std::map<std::string, std::string>& more = {},
                  const std::string& cookie = "") {
    // Entries in more replace or add to these four fields, so a caller can override the title or
    // add fields such as mailsend.
    std::map<std::string, std::string> fields = {{"cmd", "6"},
                                                 {"code", std::to_string(code)},
                                                 {"num", std::to_string(num)},
                                                 {"title", title}};
    for (const auto& [name, value] : more) fields[name] = value;
    return site_.NewPost(fields, {}, cookie);
  }

  // An edit (cmd 4) of record `code`.
  CgiResult Edit(long code, const std::map<std::string, std::string>& more,
                 const std::string& cookie = "") {
    // The defaults supply a title and a body. Entries in more replace them, and kAbsent leaves a
    // field out of the form, as the password case further down shows.
    std::map<std::string, std::string> fields = {
        {"cmd", "4"}, {"code", std::to_string(code)}, {"title", "Edited"}, {"doc", "New body"}};
    for (const auto& [name, value] : more) fields[name] = value;
    return site_.NewPost(fields, {}, cookie);
  }
};

TEST_F(Write, NewPostIsStoredWithItsFieldsAndRedirectsToTheList) {
  // Fields not given here take NewPost's defaults, which the checks below read back as the name
  // Writer, the writer's address and the password pw.
  CgiResult r = site_.NewPost({{"title", "First <post>"},
                               {"doc", "line one\nline two"},
                               {"html_ignore", "1"},
                               {"text_type", "7"},
                               {"uid", "admin"}},
                              {}, "", {{"REMOTE_HOST", "host one.example.com"}});
  ASSERT_TRUE(IsListRedirect(r)) << r.out;
  ASSERT_TRUE(IsListRedirect(site_.NewPost({{"title", "Second"}})));
  auto posts = site_.Posts();
  ASSERT_EQ(posts.size(), 2u);
  const StoredPost& p = posts[0];
  EXPECT_EQ(p.num, 1);  // into an empty file
  EXPECT_EQ(posts[1].num, 2);
  EXPECT_EQ(p.title, "First <post>");
  EXPECT_EQ(p.name, "Writer");
  EXPECT_EQ(p.email, "writer@example.com");
  EXPECT_EQ(p.pass, "pw");
  EXPECT_EQ(p.userid, "GUEST");  // the caller, never the hidden uid
  // The blank inside REMOTE_HOST is removed before the host is stored.
  EXPECT_EQ(p.from, "hostone.example.com");
  EXPECT_EQ(p.date.size(), 14u);
  EXPECT_EQ(p.note, "line one\nline two");
  // One newline in the body gives a line count of 2.
  EXPECT_EQ(p.line, 2);
  // html_ignore 1 is stored as html 1, and the sent text_type 7 is stored as type 1.
  EXPECT_EQ(p.html, 1);
  EXPECT_EQ(p.type, 1);
  EXPECT_EQ(p.view, 0);
  EXPECT_EQ(p.down, 0);
  EXPECT_EQ(p.filesize, 0);
  EXPECT_EQ(p.filename, "");
  EXPECT_EQ(posts[1].from, "");  // no REMOTE_HOST
}

TEST_F(Write, MemberPostsUnderHisOwnIdAndTextsAreCutToTheirFields) {
  // The cookie's member id wins over the hidden uid field. The name field takes 16 bytes, but the
  // sixteenth would be the first half of the two-byte character, so only 15 remain. The title is
  // cut from 70 to 60 bytes and the password from 11 to 8.
  const std::string long_title(70, 't');
  ASSERT_TRUE(IsListRedirect(site_.NewPost({{"uid", "other"},
                                            {"uname", "abcdefghijklmno\xb0\xa1xyz"},
                                            {"title", long_title},
                                            {"pass", "password123"}},
                                           {}, MemberCookie("kim", 3))));
  auto posts = site_.Posts();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].userid, "kim");
  EXPECT_EQ(posts[0].name, "abcdefghijklmno");  // 16 bytes would split a character
  EXPECT_EQ(posts[0].title, std::string(60, 't'));
  EXPECT_EQ(posts[0].pass, "password");
}

TEST_F(Write, InvalidEmailIsStoredEmpty) {
  // Each address here is refused as a whole: the post is still stored, but its email is empty.
  const char* addresses[] = {"no-at-sign.example.com",
                             "a@b",
                             "",
                             "x@y..com",
                             "two@@example.com",
                             "very-long-address-that-does-not-fit@example-domain.com"};
  for (const char* address : addresses) {
    ASSERT_TRUE(IsListRedirect(site_.NewPost({{"email", address}}))) << address;
  }
  for (const StoredPost& p : site_.Posts()) EXPECT_EQ(p.email, "") << p.recno;
}

TEST_F(Write, ReplyTitlesGetOnePrefixAndKeepTheParentsThread) {
  // Two threads exist before the replies, so a reply to thread 1 must keep num 1 rather than take
  // the newest thread's number.
  ASSERT_TRUE(IsListRedirect(site_.NewPost({{"title", "Parent"}})));
  ASSERT_TRUE(IsListRedirect(site_.NewPost({{"title", "Other thread"}})));
  const std::string seventy(70, 'r');
  struct {
    // Re: is added unless the title already starts with exactly "Re: ", with both case and blank
    // counting. The result is then cut to 60 bytes: seventy r's become 4 + 56, and the
    // already-prefixed long title ends up the same.
    std::string given, stored;
  } cases[] = {
      {"hello", "Re: hello"},
      {"Re: hello", "Re: hello"},
      {"Re:hello", "Re: Re:hello"},
      {"re: hello", "Re: re: hello"},
      {seventy, "Re: " + std::string(56, 'r')},
      {"Re: " + seventy, "Re: " + std::string(56, 'r')},
  };
  for (const auto& c : cases) ASSERT_TRUE(IsListRedirect(Reply(c.given, 1, 1))) << c.given;
  auto posts = site_.Posts();
  ASSERT_EQ(posts.size(), 2 + std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(posts[2 + i].title, cases[i].stored);
    EXPECT_EQ(posts[2 + i].num, 1);
  }
  // Replies use up no thread numbers: after threads 1 and 2 and six replies, the next new post
  // gets 3.
  ASSERT_TRUE(IsListRedirect(site_.NewPost({{"title", "Third thread"}})));
  EXPECT_EQ(site_.Posts().back().num, 3);
}

TEST_F(Write, ReplyToAThreadThatDoesNotExistIsRefused) {
  ASSERT_TRUE(IsListRedirect(site_.NewPost({})));
  // Only thread 1 exists, so 0, 2, 9999 and -1 all name missing threads; each gets the general
  // error, and nothing is added.
  for (long num : {0L, 2L, 9999L, -1L}) {
    CgiResult r = Reply("hi", 1, num);
    EXPECT_EQ(AlertOf(r), "예기치 못한 에러가 발생했습니다") << num;
  }
  EXPECT_EQ(site_.Posts().size(), 1u);
}

TEST_F(Write, NewPostsAndRepliesNeedTheLevelToWrite) {
  // A site of its own with WRITE_PERM=3: the guest and the level-2 member are refused, and only
  // level 3 stores a post.
  PostSite site("WRITE_PERM=3\n");
  struct {
    std::string cookie;
    bool stored;
  } callers[] = {{"", false}, {MemberCookie("low", 2), false}, {MemberCookie("reg", 3), true}};
  for (const auto& c : callers) {
    CgiResult r = site.NewPost({}, {}, c.cookie);
    if (c.stored) {
      EXPECT_TRUE(IsListRedirect(r)) << c.cookie;
    } else {
      EXPECT_EQ(AlertOf(r), "등록할 수 있는 권한이 없습니다") << c.cookie;
    }
  }
  ASSERT_EQ(site.Posts().size(), 1u);
  // Replies to thread 1 obey the same level rule, so only the level-3 member adds one and two
  // posts remain.
  for (const auto& c : callers) {
    CgiResult r = site.NewPost({{"cmd", "6"}, {"code", "1"}, {"num", "1"}}, {}, c.cookie);
    EXPECT_EQ(IsListRedirect(r), c.stored) << c.cookie << r.out;
  }
  EXPECT_EQ(site.Posts().size(), 2u);
}

TEST_F(Write, EditNeedsTheOperatorTheWritingMemberOrThePostsPassword) {
  // Record 1 is a guest post with a password; record 2 is a member's post stored with none.
  ASSERT_TRUE(IsListRedirect(site_.NewPost({{"pass", "secret"}})));  // guest post
  ASSERT_TRUE(IsListRedirect(site_.NewPost({{"pass", ""}}, {}, MemberCookie("kim", 3))));  // member
  // A wrong, missing or empty password fails on the guest post, and another member fails even at
  // level 6. The writing member, a level-7 member and the operator need none, and blanks around a
  // given password are ignored.
  struct {
    long code;
    std::string cookie;
    std::map<std::string, std::string> fields;
    bool allowed;
  } cases[] = {
      {1, "", {{"pass", "wrong"}}, false},
      {1, "", {{"pass", kAbsent}}, false},
      {1, "", {{"pass", ""}}, false},
      {1, MemberCookie("kim", 3), {{"pass", "x"}}, false},
      {1, MemberCookie("lee", 6), {{"pass", kAbsent}}, false},
      {2, MemberCookie("lee", 3), {{"pass", "y"}}, false},
      {2, "", {{"pass", kAbsent}}, false},
      {2, "", {{"pass", ""}}, false},  // the member's post has no password to give
      {1, "", {{"pass", "secret"}}, true},
      {1, "", {{"pass", " secret "}}, true},  // blanks do not count, as on the edit form
      {2, MemberCookie("kim", 3), {{"pass", "z"}}, true},
      {1, MemberCookie("boss", 7), {{"pass", kAbsent}}, true},
      {2, kOperator, {{"pass", kAbsent}}, true},
  };
  int n = 0;
  for (const auto& c : cases) {
    auto fields = c.fields;
    // Each attempt uses a new title, so a refused edit shows as an unchanged title. Codes match
    // record numbers here, so code c is posts[c - 1].
    fields["title"] = "Edit " + std::to_string(++n);
    CgiResult r = Edit(c.code, fields, c.cookie);
    const auto posts = site_.Posts();
    if (c.allowed) {
      EXPECT_TRUE(IsListRedirect(r)) << n << r.out;
      EXPECT_EQ(posts[c.code - 1].title, fields["title"]) << n;
    } else {
      EXPECT_EQ(AlertOf(r), "비밀번호가 틀렸습니다") << n;
      EXPECT_NE(posts[c.code - 1].title, fields["title"]) << n;
    }
  }
  EXPECT_EQ(site_.Posts().size(), 2u);
}

TEST_F(Write, EditKeepsTheWriterDateCountersAttachmentAndThread) {
  // Record 1 is a member's post with a password, an attachment and a host, so the edit has each of
  // these to keep.
  ASSERT_TRUE(IsListRedirect(site_.NewPost({{"pass", "pw"}}, {File("upfile", "data", "a.txt")},
                                           MemberCookie("kim", 3), {{"REMOTE_HOST", "a.b.c"}})));
  ASSERT_TRUE(IsListRedirect(site_.NewPost({})));
  // DATE and VIEW are written straight into the record; VIEW is padded with blanks and must still
  // read as 42 after the edit.
  site_.SetField(1, "DATE", "19980717123000");
  site_.SetField(1, "VIEW", "   42");
  const StoredPost before = site_.Posts()[0];
  // The operator's edit also sends num 2, another uid and no password field. Only title, body,
  // name and email change; writer, thread, password, date, counter, host and attachment stay.
  ASSERT_TRUE(IsListRedirect(Edit(1,
                                  {{"num", "2"},
                                   {"uid", "admin"},
                                   {"pass", kAbsent},
                                   {"email", "new@example.com"},
                                   {"uname", "Renamed"}},
                                  kOperator)));
  const StoredPost after = site_.Posts()[0];
  EXPECT_EQ(after.title, "Edited");
  EXPECT_EQ(after.note, "New body");
  EXPECT_EQ(after.name, "Renamed");
  EXPECT_EQ(after.email, "new@example.com");
  EXPECT_EQ(after.userid, "kim");
  EXPECT_EQ(after.num, before.num);
  EXPECT_EQ(after.pass, "pw");  // no password field: the stored one stays
  EXPECT_EQ(after.date, "19980717123000");
  EXPECT_EQ(after.view, 42);
  EXPECT_EQ(after.from, "a.b.c");
  EXPECT_EQ(after.filename, before.filename);
  EXPECT_EQ(after.filesize, 4);
}

TEST_F(Write, EditOfAMissingOrDeletedPostChangesNothing) {
  ASSERT_TRUE(IsListRedirect(site_.NewPost({})));
  ASSERT_TRUE(IsListRedirect(site_.NewPost({})));
  // cmd 9 sent by the operator deletes record 2 before the edits are tried.
  ASSERT_TRUE(IsListRedirect(site_.Get("menu=pds&cmd=9&code=2", kOperator)));
  // Code 0, the deleted record, one past the end and a far code all get the general error, and
  // both titles stay at NewPost's default.
  for (long code : {0L, 2L, 3L, 1000L}) {
    EXPECT_EQ(AlertOf(Edit(code, {}, kOperator)), "예기치 못한 에러가 발생했습니다") << code;
  }
  auto posts = site_.Posts();
  EXPECT_EQ(posts[0].title, "A title");
  EXPECT_EQ(posts[1].title, "A title");
}

// Requests that no form sends: each is refused with a message and stores
// nothing.
TEST_F(Write, BrokenFormsAreRefusedAndStoreNothing) {
  // fields replace NewPost's defaults, and extra adds raw parts after them. A one-letter name is
  // refused like a missing one, and a second title or uname part makes the request invalid. A bare
  // upfile.filename part fails the upload, as does a second file part under upfile or uptext,
  // whose alert names the first file.
  struct {
    std::map<std::string, std::string> fields;
    std::vector<Part> extra;
    std::string alert;
  } cases[] = {
      {{{"uname", kAbsent}}, {}, "이름을 정확히 입력하세요"},
      {{{"uname", "A"}}, {}, "이름을 정확히 입력하세요"},
      {{{"title", kAbsent}}, {}, "제목을 정확히 입력하세요"},
      {{{"doc", kAbsent}}, {}, "본문을 정확히 입력하세요"},
      {{}, {{"title", "second title", ""}}, "잘못된 요청입니다"},
      {{}, {{"uname", "Intruder", ""}}, "잘못된 요청입니다"},
      {{}, {{"upfile.filename", "../../x", ""}}, "Error : 파일 업로드가 실패했습니다(../../x)"},
      {{},
       {File("upfile", "one", "a.txt"), File("upfile", "two", "b.txt")},
       "Error : 파일 업로드가 실패했습니다(a.txt)"},
      {{},
       {File("uptext", "one", "a.txt"), File("uptext", "two", "b.txt")},
       "Error : 파일 업로드가 실패했습니다(a.txt)"},
  };
  for (const auto& c : cases) {
    CgiResult r = site_.NewPost(c.fields, c.extra);
    EXPECT_EQ(AlertOf(r), c.alert) << r.out;
  }
  EXPECT_TRUE(site_.Posts().empty());
  EXPECT_TRUE(site_.Files().empty());
}

TEST_F(Write, BrokenBodiesStoreNothing) {
  const std::string type = "multipart/form-data; boundary=XX";
  std::string good;
  // Each field string closes the name's quote and holds the blank line and the value, so good
  // becomes a complete body of five parts ending in the closing boundary.
  for (const char* field : {"menu\"\r\n\r\npds", "cmd\"\r\n\r\n8", "uname\"\r\n\r\nWriter",
                            "title\"\r\n\r\nT", "doc\"\r\n\r\nD"}) {
    good.append("--XX\r\nContent-Disposition: form-data; name=\"").append(field).append("\r\n");
  }
  good += "--XX--\r\n";
  // The search from 40 finds the blank line after the first part's headers at offset 49 (6 for the
  // boundary line plus 43 for the header), so that body ends right after name="menu".
  const std::string bodies[] = {
      good.substr(0, good.size() / 2),            // cut inside a value
      good.substr(0, good.find("\r\n\r\n", 40)),  // cut inside part headers
      "--XX\r\nContent-Disposition: form-data; name=\"menu\"\r\n\r\npds",  // never closed
      "garbage without any boundary",
  };
  for (const std::string& body : bodies) {
    CgiResult r = site_.PostRaw(body, type);
    // Every broken body ends the program with status 1 and no refresh, so no redirect to the list
    // is sent; only the whole body stores a post.
    EXPECT_EQ(r.exit_status, 1) << body;
    EXPECT_EQ(r.out.find("refresh"), std::string::npos);
  }
  CgiResult whole = site_.PostRaw(good, type);
  EXPECT_TRUE(IsListRedirect(whole)) << whole.out;
  EXPECT_EQ(site_.Posts().size(), 1u);
}

TEST_F(Write, TextFileIsAppendedToTheBody) {
  // The uptext file is added after the typed body with a newline between them; two newlines give a
  // line count of 3, and no file is kept.
  ASSERT_TRUE(
      IsListRedirect(site_.NewPost({{"doc", "typed"}}, {File("uptext", "from file\n", "t.txt")})));
  EXPECT_EQ(site_.Posts()[0].note, "typed\nfrom file\n");
  EXPECT_EQ(site_.Posts()[0].line, 3);
  EXPECT_TRUE(site_.Files().empty());
}

class Notify : public ::testing::Test {
 protected:
  // TALVO_MAIL_CAPTURE names a file under the site root. Mail returns that file's text, or an
  // empty string when the file does not exist.
  std::map<std::string, std::string> Env() { return {{"TALVO_MAIL_CAPTURE", capture_}}; }
  std::string Mail() { return access(capture_.c_str(), F_OK) == 0 ? site_.ReadFile("mail") : ""; }
  PostSite site_{"SYSOP=admin\nEMAIL=op@example.com\nAUTO_MAIL=1\n", "vadi-mail"};
  // Members are built in declaration order, so capture_ must stay after site_, because it needs
  // site_.root().
  std::string capture_ = site_.root() + "/mail";
};

TEST_F(Notify, MembersPostsAreMailedToTheOperatorButTheOperatorsAreNot) {
  // The operator's own post leaves no capture file.
  ASSERT_TRUE(IsListRedirect(site_.NewPost({{"title", "By the operator"}}, {}, kOperator, Env())));
  EXPECT_EQ(Mail(), "");
  ASSERT_TRUE(IsListRedirect(site_.NewPost({{"title", "By a member"}, {"doc", "Hello"}}, {},
                                           MemberCookie("kim", 3), Env())));
  // The mail is sent with -t, from the writer's name and address to the menu's EMAIL. The title is
  // the subject, and the body is followed by a fixed line and the menu's link.
  EXPECT_EQ(Mail(),
            "ARGS: -t\nFrom: \"Writer\" <writer@example.com>\nTo: op@example.com\n"
            "Subject: By a member\n\nHello\n\n PDS에 등록된 글입니다\n"
            " http://board.example/cgi-bin/vadi.cgi?menu=pds\n\n--END--\n");
}

TEST_F(Notify, ReplyNoticeGoesToTheParentsStoredAddressOnly) {
  // The parent stores an address. The reply asks for mail and supplies its own mailto, which must
  // appear nowhere in the mail.
  ASSERT_TRUE(
      IsListRedirect(site_.NewPost({{"email", "parent@example.com"}}, {}, kOperator, Env())));
  ASSERT_TRUE(IsListRedirect(site_.NewPost({{"cmd", "6"},
                                            {"code", "1"},
                                            {"num", "1"},
                                            {"mailsend", "1"},
                                            {"mailto", "victim@example.org"}},
                                           {}, kOperator, Env())));
  const std::string mail = Mail();
  EXPECT_NE(mail.find("To: parent@example.com\n"), std::string::npos) << mail;
  EXPECT_EQ(mail.find("victim"), std::string::npos) << mail;
  EXPECT_NE(mail.find("Subject: Re: A title\n"), std::string::npos);
}

}  // namespace
}  // namespace vadi_test
