// Member cookies, the guest, the sysop's level, the write permission and
// member groups.
#include "user.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "child_run.h"
#include "menu.h"
#include "qrequest.h"

namespace {

// The current user after the board programs' steps: cookies, then the guest.
void PrintUser() {
  if (qcDecoder() > 0) get_cookie();
  if (userid == nullptr) set_guest();
  std::printf("%s|%s|%s|%d", userid, username, email, perm);
}

// The suite has no login of its own: without a member key in the main
// directory (none here) it trusts the cookies that the site's member system
// sets, as they come. A visitor whose cookie says ULEVEL=9 is an
// administrator then; a site that signs its cookies gives the programs a key
// (member_signature_test.cc and the CGI tests of signed cookies).
TEST(User, MemberSystemCookiesAreTrustedOrTheVisitorIsTheGuest) {
  struct {
    const char* cookie;  // nullptr: no HTTP_COOKIE
    const char* expected;
  } cases[] = {
      {nullptr, "GUEST|손  님||1"},
      {"THEME=dark", "GUEST|손  님||1"},
      {"UID=kim; UNAME=%B1%E8; UEMAIL=kim@a.kr; ULEVEL=5", "kim|김|kim@a.kr|5"},
      {"UID=lee; ULEVEL=3", "lee|||3"},
      {"UID=park", "park|||0"},
      {"UID=kim; ULEVEL=10", "kim|||0"},
      {"UID=kim; ULEVEL=-1", "kim|||0"},
      {"UID=kim; ULEVEL=9", "kim|||9"},  // the cookie alone makes an administrator
  };
  for (const auto& c : cases) {
    std::map<std::string, std::string> env;
    if (c.cookie) env["HTTP_COOKIE"] = c.cookie;
    EXPECT_EQ(RunInChild(PrintUser, env).out, c.expected) << (c.cookie ? c.cookie : "none");
  }
}

TEST(User, LevelNamesByLevel) {
  const char* names[10] = {"정지회원은", "손님은", "준회원은", "일반회원은", "실버회원은",
                           "골드회원은", "부운영자는", "운영자는", "부관리자는", "관리자는"};
  for (int level = 0; level < 10; ++level) EXPECT_STREQ(usertype[level], names[level]);
}

TEST(User, OnlyTheMenusSysopBecomesOperator) {
  struct {
    const char* user;
    const char* sysop;
    int level;
  } cases[] = {
      {"kim", "kim", 7}, {"lee", "kim", 3}, {"", "", 3}, {"GUEST", "", 3}, {"kim", "KIM", 3},
  };
  for (const auto& c : cases) {
    userid = c.user;
    perm = 3;
    Env.sysop = c.sysop;
    check_sysop();
    EXPECT_EQ(perm, c.level) << c.user << " on " << c.sysop;
  }
}

TEST(User, WritingNeedsTheMenusWriteLevel) {
  for (int level = 0; level <= 9; ++level) {
    ChildRun run = RunInChild([level] {
      perm = level;
      Env.write_perm = 3;
      check_write_perm();
      std::printf("allowed");
    });
    if (level >= 3) {
      EXPECT_EQ(run.out, "allowed") << level;
    } else {
      EXPECT_EQ(run.status, 1) << level;
      EXPECT_NE(run.out.find("alert(\"등록할 수 있는 권한이 없습니다\");"), std::string::npos);
    }
  }
}

// CheckGroup for a user with the given cookies; prints the cookie header it
// sets (if any) and the level.
ChildRun Group(const char* user, const char* group, const char* cookie = nullptr) {
  std::map<std::string, std::string> env;
  if (cookie) env["HTTP_COOKIE"] = cookie;
  return RunInChild(
      [=] {
        userid = user;
        int level = CheckGroup("club", group);
        std::printf("level %d", level);
      },
      env);
}

TEST(Group, IdListsGiveOperatorsAndRememberThem) {
  struct {
    const char* user;
    const char* group;
    std::string out;
  } cases[] = {
      {"kim", "admin|kim", "Set-Cookie: PGROUP=club%2d7\nlevel 7"},
      {"admin", "admin|kim", "Set-Cookie: PGROUP=club%2d7\nlevel 7"},
      {"lee", "admin|kim", "level -1"},
      {"ki", "admin|kim", "level -1"},
      {"kim", "K", "level -1"},
      {"kim", "", "level -1"},
      {"kim", "Kim", "level -1"},
      {"kim", "Ops|kim", "Set-Cookie: PGROUP=club%2d7\nlevel 7"},
  };
  for (const auto& c : cases) EXPECT_EQ(Group(c.user, c.group).out, c.out) << c.user << " in " << c.group;
}

TEST(Group, LowerCaseGroupsAreReadFromTheGroupFile) {
  struct {
    const char* user;
    std::string out;
  } cases[] = {
      {"kim", "Set-Cookie: PGROUP=club%2d5\nlevel 5"},
      {"lee", "Set-Cookie: PGROUP=club%2d3\nlevel 3"},
      {"choi", "Set-Cookie: PGROUP=club%2d8\nlevel 8"},
      {"park", "level 1"},  // a line without two "|" is skipped
      {"id", "level 1"},    // the first line is a heading
      {"nobody", "level 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(Group(c.user, "club").out, c.out) << c.user;
}

// The group cookie is trusted the same way: the level it remembers is
// taken without reading the group file again, whatever that file says.
TEST(Group, TheRememberedLevelInTheGroupCookieIsTrustedFirst) {
  EXPECT_EQ(Group("nobody", "club", "PGROUP=club-4").out, "level 4");
  EXPECT_EQ(Group("nobody", "club", "PGROUP=other-4").out, "level 1");
  EXPECT_EQ(Group("nobody", "admin|kim", "PGROUP=admin|kim-7").out, "level 7");
}

TEST(Group, MissingOrUnsafeGroupFilesAreRefused) {
  for (const char* group : {"nosuchgroup", "b/../Group/club", "z\\x"}) {
    ChildRun run = Group("kim", group);
    EXPECT_EQ(run.status, 1) << group;
    EXPECT_NE(run.out.find("alert(\"회원 명단을 찾을 수 없습니다\");"), std::string::npos) << group;
  }
}

}  // namespace
