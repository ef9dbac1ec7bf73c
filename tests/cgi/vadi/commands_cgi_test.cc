// vadi.cgi's command table: commands that answer nothing, who may edit and
// delete a post, and downloads with their counter.
#include <gtest/gtest.h>

#include <string>

#include "board_site.h"

namespace {

using vadi_test::BoardSite;
using vadi_test::Has;
using vadi_test::Post;

constexpr char kEditForm[] = "<TITLE> 게시물 쓰기 </TITLE>";
constexpr char kPasswordPage[] = "비밀번호를 입력하세요";
constexpr char kWrongPassword[] = "alert(\"비밀번호가 틀렸습니다\")";
constexpr char kUnexpected[] = "alert(\"예기치 못한 에러가 발생했습니다\")";
constexpr char kToList[] = "url='vadi.cgi?menu=pds&cmd=1&move=21'";

// Each query exits 0 with empty output, not even a header: commands 10, 14 and -1, the unknown
// command 99 with a record code, and a query with nothing in it. One post exists, so the commands
// have a record to act on.
TEST(VadiCommands, SomeCommandsAndEmptyRequestsPrintNothing) {
  BoardSite site;
  site.AddPosts(1);
  for (const char* query : {"menu=pds&cmd=10", "menu=pds&cmd=14", "menu=pds&cmd=-1",
                            "menu=pds&cmd=99&code=1", ""}) {
    auto r = site.Get(query);
    EXPECT_EQ(r.exit_status, 0) << query;
    EXPECT_EQ(r.out, "") << query;
  }
}

// Each refusal exits 1 before any command runs: no menu given, a menu file that does not exist,
// and a menu whose CGI line names a program other than vadi.
TEST(VadiCommands, StartUpRefusals) {
  BoardSite site;
  // This menu declares the reply layout's program, so vadi.cgi must refuse to serve it.
  site.WriteFile("Menu/other", "CGI=rebo\n");
  struct Case {
    std::string query, message;
  } cases[] = {
      {"cmd=0", "메뉴가 지정되지 않았습니다"},
      {"menu=absent", "absent 메뉴를 열 수 없습니다"},
      {"menu=other", "CGI 지정이 잘못되었습니다"},
  };
  for (const auto& c : cases) {
    auto r = site.Get(c.query);
    EXPECT_EQ(r.exit_status, 1) << c.query;
    EXPECT_TRUE(Has(r.out, c.message)) << c.query << r.out;
  }
  // A data directory that cannot be made: the table cannot be opened.
  site.WriteFile("blocked", "");
  site.WriteFile("Menu/pds2", "CGI=vadi\nDIRECTORY=" + site.root() + "/blocked/pds\n");
  auto r = site.Get("menu=pds2");
  EXPECT_TRUE(Has(r.out, "데이타를 열 수 없습니다")) << r.out;
}

// Who may open the edit form (3) and delete (9) the post of member "lee"
// with the password "pw", and the post of a guest stored without one.
TEST(VadiCommands, OwnershipOfEditAndDelete) {
  // kAllowed: the command ran. kAsked: the password page came back and will resubmit the same
  // command. kRefused: a password was given and judged wrong, with exit status 1.
  enum Outcome { kAllowed, kAsked, kRefused };
  // Level 7 passes with no password. So does kim at level 2, because the menu names kim SYSOP. The
  // owner lee passes on the id alone, but a wrong password that is given still refuses even lee.
  struct Case {
    std::string who, cookie, pass_arg;
    bool guest_post;  // the post without a password instead of lee's
    Outcome outcome;
  } cases[] = {
      {"operator", "UID=op; ULEVEL=7", "", false, kAllowed},
      {"sysop by id", "UID=kim; ULEVEL=2", "", false, kAllowed},
      {"member owner", "UID=lee; ULEVEL=3", "", false, kAllowed},
      {"other member", "UID=park; ULEVEL=3", "", false, kAsked},
      {"other member, right password", "UID=park; ULEVEL=3", "&pass=pw", false, kAllowed},
      {"member owner, wrong password", "UID=lee; ULEVEL=3", "&pass=no", false, kRefused},
      {"guest", "", "", false, kAsked},
      {"guest, right password", "", "&pass=pw", false, kAllowed},
      {"guest, wrong password", "", "&pass=pwx", false, kRefused},
      {"guest, empty password", "", "&pass=", false, kRefused},
      // An empty password would otherwise open every post stored without one.
      {"guest, empty password, post without one", "", "&pass=", true, kRefused},
      {"guest, blank password, post without one", "", "&pass=%20", true, kRefused},
      {"guest, no password, post without one", "", "", true, kAsked},
  };
  // Every case runs with both commands on a fresh site. A delete allowed in one case would
  // otherwise change the record the next case sees.
  for (int command : {3, 9}) {
    for (const auto& c : cases) {
      BoardSite site("SYSOP=kim\n");
      Post lee;
      lee.userid = "lee";
      lee.pass = "pw";
      Post guest;
      // lee's post becomes record 1 and the guest's post record 2, stored with an empty password.
      site.Add({lee, guest});
      long rec = c.guest_post ? 2 : 1;
      std::string query = "menu=pds&cmd=" + std::to_string(command) + "&code=" + std::to_string(rec) +
                          c.pass_arg;
      auto r = site.Get(query, c.cookie);
      std::string label = std::to_string(command) + " " + c.who;
      // The record is read after the request, so the flag shows what the command itself did.
      bool deleted = site.Record(rec)["DELETED"] == "1";
      switch (c.outcome) {
        case kAllowed:
          EXPECT_EQ(r.exit_status, 0) << label;
          // An allowed edit serves the form and leaves the post in place. An allowed delete
          // redirects to the list and marks the post, as the next check confirms.
          EXPECT_TRUE(Has(r.out, command == 3 ? kEditForm : kToList)) << label << r.out;
          EXPECT_EQ(deleted, command == 9) << label;
          break;
        case kAsked:
          EXPECT_EQ(r.exit_status, 0) << label;
          EXPECT_TRUE(Has(r.out, kPasswordPage)) << label << r.out;
          // The password page carries the command in a hidden field, so submitting the password
          // repeats that same command.
          EXPECT_TRUE(Has(r.out, "name=cmd value='" + std::to_string(command) + "'")) << label;
          EXPECT_FALSE(deleted) << label;
          break;
        case kRefused:
          EXPECT_EQ(r.exit_status, 1) << label;
          EXPECT_TRUE(Has(r.out, kWrongPassword)) << label << r.out;
          EXPECT_FALSE(deleted) << label;
          break;
      }
    }
  }
}

// The cookie is level 9, so permission is never the reason for a refusal. Record 2 is deleted,
// records 3 and 7 lie past the two stored, and 0 names no record. Delete (9), edit (3), reply (5)
// and download (13) must all exit 1 with the unexpected-error alert.
TEST(VadiCommands, EditAndDeleteOfMissingOrDeletedPostsAreRefused) {
  BoardSite site;
  Post gone;
  gone.deleted = true;
  site.Add({Post(), gone});
  for (const char* query : {"cmd=9&code=2", "cmd=9&code=3", "cmd=9&code=0", "cmd=3&code=2",
                            "cmd=3&code=7", "cmd=5&code=2", "cmd=13&code=2"}) {
    auto r = site.Get(std::string("menu=pds&") + query, "UID=op; ULEVEL=9");
    EXPECT_EQ(r.exit_status, 1) << query;
    EXPECT_TRUE(Has(r.out, kUnexpected)) << query << r.out;
  }
  // None of the refused commands touched record 1 or appended a record.
  EXPECT_EQ(site.Record(1)["DELETED"], "0");
  EXPECT_EQ(site.RecordCount(), 2);
}

// Deleting record 1 only marks it. Its reply in the same thread still lists, and the attached file
// stays on disk.
TEST(VadiCommands, DeleteLeavesRepliesAndTheAttachedFile) {
  BoardSite site;
  Post parent;
  parent.filename = "00a.txt";
  parent.filesize = 3;
  Post reply;
  // num 1 puts the reply in thread 1 instead of opening a new thread.
  reply.num = 1;
  reply.title = "Re: title";
  site.Add({parent, reply});
  site.WriteFile("pds/File/00a.txt", "abc");
  auto r = site.Get("menu=pds&cmd=9&code=1", "UID=op; ULEVEL=7");
  EXPECT_TRUE(Has(r.out, kToList)) << r.out;
  auto list = site.Get("menu=pds").out;
  // List rows link to their record as "code=<record>&depth=0", so these checks find rows by record
  // number.
  EXPECT_TRUE(Has(list, "code=2&depth=0")) << list;
  EXPECT_FALSE(Has(list, "code=1&depth=0"));
  EXPECT_TRUE(site.Exists("pds/File/00a.txt"));
}

TEST(VadiCommands, DownloadCountsOnlyFilesSent) {
  BoardSite site;
  // The 14 bytes include a NUL and a CR LF. The length is given explicitly, and the body must come
  // back byte for byte after the headers.
  std::string bytes("PK\x03\x04\0binary\r\n", 14);
  Post sent;
  sent.filename = "00report.zip";
  sent.filesize = static_cast<int>(bytes.size());
  sent.down = 2;
  Post missing = sent;
  missing.filename = "00gone.zip";
  Post no_file;
  Post outside = sent;
  outside.filename = "../secret";
  Post hidden = sent;
  hidden.filename = ".htpasswd";
  site.Add({sent, missing, no_file, outside, hidden});
  site.WriteFile("pds/File/00report.zip", bytes);
  site.WriteFile("pds/.htpasswd", "secret");
  site.WriteFile("pds/File/.htpasswd", "secret");

  // The stored name "00report.zip" is sent as "report.zip", without its leading "00".
  auto r = site.Get("menu=pds&cmd=13&code=1");
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out,
            "Content-type: application/octet-stream\n"
            "Content-disposition: attachment; filename=\"report.zip\"\n\n" + bytes);
  // DOWN comes back as right-aligned four-character text. The stored 2, raised by this one
  // download, reads "   3".
  EXPECT_EQ(site.Record(1)["DOWN"], "   3");

  struct Case {
    long rec;
    std::string message;
  } cases[] = {
      {2, "Error(82) : 파일을 찾을 수 없습니다"},
      {3, "Error(81) : 파일받기 실패"},
      {4, "예기치 못한 에러가 발생했습니다"},
      {5, "예기치 못한 에러가 발생했습니다"},
  };
  // Record 2 names a file that is absent (error 82) and record 3 has no file (error 81). Records 4
  // and 5 point outside File/ or at a hidden file and get the unexpected error, and no case may
  // leak the files' contents. Each refused download keeps its stored count: 2, or 0 for the post
  // made without a counter.
  for (const auto& c : cases) {
    r = site.Get("menu=pds&cmd=13&code=" + std::to_string(c.rec));
    EXPECT_EQ(r.exit_status, 1) << c.rec;
    EXPECT_TRUE(Has(r.out, c.message)) << c.rec << r.out;
    EXPECT_FALSE(Has(r.out, "secret")) << c.rec;
    EXPECT_EQ(site.Record(c.rec)["DOWN"], c.rec == 3 ? "   0" : "   2") << c.rec;
  }
}

// With WRITE_PERM=3, a level-2 member is refused both the new-post form (7) and the reply form (5)
// with exit 1, while level 3 receives the form.
TEST(VadiCommands, FormsNeedTheWriteLevel) {
  BoardSite site("WRITE_PERM=3\n");
  site.AddPosts(1);
  for (const char* query : {"cmd=7", "cmd=5&code=1"}) {
    auto r = site.Get(std::string("menu=pds&") + query, "UID=lee; ULEVEL=2");
    EXPECT_EQ(r.exit_status, 1) << query;
    EXPECT_TRUE(Has(r.out, "등록할 수 있는 권한이 없습니다")) << query;
    r = site.Get(std::string("menu=pds&") + query, "UID=lee; ULEVEL=3");
    EXPECT_EQ(r.exit_status, 0) << query;
    EXPECT_TRUE(Has(r.out, kEditForm)) << query << r.out;
  }
}

}  // namespace
