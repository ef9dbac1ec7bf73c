// The member page, the patch and the chat programs refuse requests that
// change stored data when the browser says they come from another site's
// page; the same requests from the site's own pages go through, and pages
// that only show something stay open.
#include <dirent.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "member_site.h"

namespace member_test {
namespace {

using talvo::test::BinPath;
using talvo::test::CgiRequest;
using Env = std::map<std::string, std::string>;

// The alert every program gives when it refuses a changing request from another site. Refusals are
// checked with EXPECT_EQ against it and requests that must pass with EXPECT_NE, so only the
// refusal wording is pinned here.
const std::string kRefusal = "다른 사이트의 페이지에서 온 요청으로는 자료를 바꿀 수 없습니다";
// Only Sec-Fetch-Site marks this request as foreign. With no Origin header, the refusal here rests
// on that one header.
const Env kCrossSite = {{"HTTP_SEC_FETCH_SITE", "cross-site"}, {"HTTP_HOST", "site.example"}};
// Only Origin marks this request as foreign: its host differs from HTTP_HOST and there is no
// Sec-Fetch-Site. The refusal here rests on comparing the two.
const Env kOtherOrigin = {{"HTTP_ORIGIN", "http://evil.example"}, {"HTTP_HOST", "site.example"}};
// Both headers agree with the Host, so this is the passing case for every changing request below.
const Env kOwnPage = {{"HTTP_SEC_FETCH_SITE", "same-origin"},
                      {"HTTP_ORIGIN", "http://site.example"},
                      {"HTTP_HOST", "site.example"}};

// The fixture is kim at level 9 and a chat menu whose directory starts empty. Each test sends one
// header set and then checks the alert and what was stored or made on disk.
class SameSiteRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    site_.MakeMemberTable({{"kim", "", "Kim", "kim@example.com", 9}});
    site_.AddMenu("chat", "CGI=chat\n");
    site_.AddDir("chat");
  }

  // A non-empty body turns the request into a form POST. The default cookie is kim at level 9, so
  // the level alone never refuses a request.
  CgiResult Run(const std::string& program, const std::string& query, const Env& env,
                const std::string& cookie = "UID=kim; ULEVEL=9",
                const std::string& body = "") const {
    CgiRequest req;
    req.program = BinPath(program + ".cgi");
    req.env = {{"REQUEST_METHOD", body.empty() ? "GET" : "POST"},
               {"QUERY_STRING", query},
               {"CONTENT_LENGTH", std::to_string(body.size())},
               {"HTTP_COOKIE", cookie}};
    if (!body.empty()) req.env["CONTENT_TYPE"] = "application/x-www-form-urlencoded";
    // operator[] assigns, so these headers replace base entries of the same name. An empty env
    // sends no site headers at all.
    for (const auto& [name, value] : env) req.env[name] = value;
    req.body = body;
    req.cwd = site_.root();
    req.timeout_seconds = 120;
    return talvo::test::RunCgi(req);
  }

  // EMAIL is a blank-padded character field, hence the trim. at(0) throws if the table has no
  // record.
  std::string StoredEmail() const { return Trimmed(site_.Records("usermain.dbf").at(0).at("EMAIL")); }

  // The names in the chat menu's directory, recursively.
  std::set<std::string> ChatFiles() const {
    // A set, so that before/after comparisons ignore the order readdir returns.
    std::set<std::string> names;
    List(site_.Path("chat"), "", &names);
    return names;
  }

  // Depth first, with paths relative to the chat directory; chat/1/a gives "1" and "1/a". A plain
  // file fails opendir and ends that branch.
  static void List(const std::string& dir, const std::string& prefix, std::set<std::string>* names) {
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return;
    while (const dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      // Skipping these keeps the recursion from revisiting the directory or its parent.
      if (name == "." || name == "..") continue;
      names->insert(prefix + name);
      List(dir + "/" + name, prefix + name + "/", names);
    }
    closedir(d);
  }

  MemberSite site_;
};

TEST_F(SameSiteRequests, MemberPageSavesOnlyFromTheSitesOwnPage) {
  const std::string body = "cmd=4&email=new%40example.com";
  for (const Env* env : {&kCrossSite, &kOtherOrigin}) {
    // The cookie has UID but no level; the own-page case below shows this is enough for the member
    // page to save.
    EXPECT_EQ(Alert(Run("selfo", "", *env, "UID=kim", body)), kRefusal);
    EXPECT_EQ(StoredEmail(), "kim@example.com");
  }
  // A plain GET only shows the page, so the cross-site header must not stop it.
  CgiResult shown = Run("selfo", "", kCrossSite, "UID=kim");
  EXPECT_EQ(Alert(shown), "") << "the member page itself stays open";
  EXPECT_NE(shown.out.find("kim@example.com"), std::string::npos);

  // Only the absence of the refusal is required here; the stored e-mail check after it proves the
  // save happened.
  EXPECT_NE(Alert(Run("selfo", "", kOwnPage, "UID=kim", body)), kRefusal);
  EXPECT_EQ(StoredEmail(), "new@example.com");
}

TEST_F(SameSiteRequests, PatchRunsOnlyFromTheSitesOwnPage) {
  for (const Env* env : {&kCrossSite, &kOtherOrigin})
    EXPECT_EQ(Alert(Run("talvoPatch09", "", *env)), kRefusal);
  EXPECT_EQ(Alert(Run("talvoPatch09", "", kOwnPage)), "Talvo의 패치가 모두 끝났습니다");
  // A request with neither Sec-Fetch-Site nor Origin is not taken as cross-site.
  EXPECT_EQ(Alert(Run("talvoPatch09", "", {})), "Talvo의 패치가 모두 끝났습니다")
      << "a request without the headers";
}

TEST_F(SameSiteRequests, ChatRoomsAreMadeAndJoinedOnlyFromTheSitesOwnPage) {
  const std::string make = "menu=chat&cmd=4&chatname=kimmy&roomname=Room&maxuser=5";
  const std::string join = "menu=chat&cmd=2&roomno=1&chatname=lee";
  // Names only, not contents. A refused make or join must create no file at any depth.
  const std::set<std::string> before = ChatFiles();
  for (const Env* env : {&kCrossSite, &kOtherOrigin}) {
    EXPECT_EQ(Alert(Run("chat", make, *env)), kRefusal);
    // lee is not in the member table; only the cookie's UID and level are sent.
    EXPECT_EQ(Alert(Run("chat", join, *env, "UID=lee; ULEVEL=3")), kRefusal);
    EXPECT_EQ(ChatFiles(), before);
  }
  EXPECT_EQ(Alert(Run("chat", "menu=chat", kCrossSite)), "") << "the room list stays open";
  EXPECT_EQ(Alert(Run("chat", make, kOwnPage)), "");
  EXPECT_NE(ChatFiles(), before);
  // Room 1 exists now, made by the own-page request above.
  EXPECT_NE(Alert(Run("chat", join, kOwnPage, "UID=lee; ULEVEL=3")), kRefusal);
}

TEST_F(SameSiteRequests, ChatMessagesAndLeavingComeOnlyFromTheSitesOwnPage) {
  // murmo is sent kim's room and chat name; no room is ever made in this test.
  const std::string from = "menu=chat&roomno=1&userid=kim&chatname=kimmy";
  for (const Env* env : {&kCrossSite, &kOtherOrigin}) {
    for (const char* cmd : {"&cmd=0&say=hello", "&cmd=2"})
      EXPECT_EQ(Alert(Run("murmo", from + cmd, *env)), kRefusal) << cmd;
    // The join notice is the chat window's own frame; what stops it here is
    // that nobody joined.
    EXPECT_NE(Alert(Run("murmo", from + "&cmd=1", *env)), kRefusal);
  }
  // From the site's own page only the absence of the refusal is checked, since room 1 does not
  // exist.
  for (const char* cmd : {"&cmd=0&say=hello", "&cmd=2"})
    EXPECT_NE(Alert(Run("murmo", from + cmd, kOwnPage)), kRefusal) << cmd;
}

}  // namespace
}  // namespace member_test
