// Signed member cookies through the programs that read members: the three
// boards, the member page, the patch and the chat room list. With a key in
// the main directory only a valid signature makes the visitor a member;
// without one the cookies count as they come. Signatures are made here from
// the written rule with libsodium, apart from the suite's own code.
#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>

#include <ctime>
#include <string>
#include <vector>

#include "member_site.h"

namespace member_test {
namespace {

using talvo::test::BinPath;
using talvo::test::CgiRequest;
using talvo::test::RunProgram;

const std::string kKey(40, 'K');

struct Values {
  std::string uid = "kim";
  std::string uname = "\xb1\xe8\xc3\xb6\xbc\xf6";  // EUC-KR
  std::string uemail = "kim@example.com";
  std::string ulevel = "9";
};

std::string Netstring(const std::string& text) {
  return std::to_string(text.size()) + ":" + text + ",";
}

// The "USIGN" value for the values, valid until expiry.
std::string Sign(const Values& v, time_t expiry, const std::string& key = kKey) {
  const std::string expiry_text = std::to_string(expiry);
  const std::string message = Netstring(v.uid) + Netstring(v.uname) + Netstring(v.uemail) +
                              Netstring(v.ulevel) + Netstring(expiry_text);
  unsigned char mac[crypto_auth_hmacsha256_BYTES];
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(key.data()),
                              key.size());
  crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(message.data()),
                                message.size());
  crypto_auth_hmacsha256_final(&state, mac);
  char hex[sizeof mac * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, mac, sizeof mac);
  return expiry_text + "." + hex;
}

std::string Cookie(const Values& v) {
  return "UID=" + Url(v.uid) + "; UNAME=" + Url(v.uname) + "; UEMAIL=" + Url(v.uemail) +
         "; ULEVEL=" + Url(v.ulevel);
}

std::string SignedCookie(const Values& v, time_t expiry = std::time(nullptr) + 3600) {
  return Cookie(v) + "; USIGN=" + Sign(v, expiry);
}

// One program that reads members, the request that shows whether the
// visitor counts as the member kim (level 9), and the alerts for each.
struct Program {
  const char* name;
  const char* query;
  std::string member_alert;  // "" for a page
  std::string guest_alert;
};

const std::vector<Program> kPrograms = {
    {"vadi", "menu=pds&cmd=7", "", "등록할 수 있는 권한이 없습니다"},
    {"rebo", "menu=free&cmd=7", "", "등록할 수 있는 권한이 없습니다"},
    {"galo", "menu=free&cmd=7", "", "등록할 수 있는 권한이 없습니다"},
    {"selfo", "", "", "손님은 이 메뉴를 이용할 수 없습니다"},
    {"talvoPatch09", "", "Talvo의 패치가 모두 끝났습니다", "시삽만이 패치를 실행할 수 있습니다"},
    {"chat", "menu=chat", "", " 손님은 참여할 수 없습니다"},
};

// A main directory with the member kim in the member table, two boards and
// the chat, each closed to levels below 3.
class SignedCookies : public ::testing::Test {
 protected:
  void SetUp() override {
    site_.MakeMemberTable({{"kim", "", "\xb1\xe8\xc3\xb6\xbc\xf6", "kim@example.com", 9}});
    site_.AddMenu("pds", "CGI=vadi\nWRITE_PERM=3\n");
    site_.AddMenu("free", "CGI=rebo\nWRITE_PERM=3\n");
    site_.AddMenu("chat", "CGI=chat\nREAD_PERM=3\n");
    for (const char* dir : {"pds", "free", "chat"}) site_.AddDir(dir);
  }

  void WriteKey(mode_t mode = 0600) const {
    site_.Write(".memberkey", kKey);
    chmod(site_.Path(".memberkey").c_str(), mode);
  }

  CgiResult Run(const Program& program, const std::string& cookie) const {
    CgiRequest req;
    req.program = BinPath(std::string(program.name) + ".cgi");
    req.env = {{"REQUEST_METHOD", "GET"}, {"QUERY_STRING", program.query},
               {"CONTENT_LENGTH", "0"}, {"HTTP_COOKIE", cookie}};
    req.cwd = site_.root();
    req.timeout_seconds = 120;
    return talvo::test::RunCgi(req);
  }

  // Checks that every program takes the cookie for the member, or for a
  // guest; returns the programs' standard error.
  std::string ExpectEverywhere(const std::string& cookie, bool member, const std::string& what) {
    std::string errors;
    for (const Program& program : kPrograms) {
      CgiResult r = Run(program, cookie);
      EXPECT_EQ(Alert(r), member ? program.member_alert : program.guest_alert)
          << what << ": " << program.name << "\n" << r.out;
      errors += r.err;
    }
    return errors;
  }

  MemberSite site_;
};

TEST_F(SignedCookies, WithoutAKeyTheCookiesCountAsTheyCome) {
  ExpectEverywhere(Cookie(Values{}), true, "unsigned");
  ExpectEverywhere(SignedCookie(Values{}), true, "signed");
  ExpectEverywhere("", false, "no cookies");
}

TEST_F(SignedCookies, WithAKeyOnlyAValidSignatureMakesAMember) {
  WriteKey();
  const time_t now = std::time(nullptr);
  Values level3;
  level3.ulevel = "3";
  Values other_name;
  other_name.uname = "Kim";
  struct {
    const char* what;
    std::string cookie;
    bool member;
  } cases[] = {
      {"valid", SignedCookie(Values{}), true},
      {"forged level without signature", "UID=kim; ULEVEL=9", false},
      {"all four without signature", Cookie(Values{}), false},
      {"signature of level 3 on level 9", Cookie(Values{}) + "; USIGN=" + Sign(level3, now + 3600),
       false},
      {"signature of another name", Cookie(Values{}) + "; USIGN=" + Sign(other_name, now + 3600),
       false},
      {"signature under another key",
       Cookie(Values{}) + "; USIGN=" + Sign(Values{}, now + 3600, std::string(40, 'X')), false},
      {"expired", SignedCookie(Values{}, now - 1), false},
      {"signature cut short", SignedCookie(Values{}).substr(0, Cookie(Values{}).size() + 20),
       false},
  };
  for (const auto& c : cases) ExpectEverywhere(c.cookie, c.member, c.what);
}

TEST_F(SignedCookies, AKeyFileOthersCanReadIsRefusedAndLogged) {
  for (mode_t mode : {0644, 0640}) {
    WriteKey(mode);
    std::string errors = ExpectEverywhere(SignedCookie(Values{}), false, "key readable by others");
    EXPECT_NE(errors.find(site_.Path(".memberkey")), std::string::npos) << errors;
    EXPECT_NE(errors.find("member cookies are not trusted"), std::string::npos) << errors;
  }
}

TEST_F(SignedCookies, MemberCookieToolMakesCookiesTheProgramsAccept) {
  const std::string tool = BinPath("member-cookie");
  const Values kim;
  const std::vector<std::string> values = {kim.uid, kim.uname, kim.uemail, kim.ulevel};
  std::vector<std::string> args = {"--header", site_.root()};
  args.insert(args.end(), values.begin(), values.end());
  EXPECT_EQ(RunProgram(tool, site_.root(), args).status, 1) << "no key file yet";

  WriteKey();
  auto header = RunProgram(tool, site_.root(), args);
  ASSERT_EQ(header.status, 0) << header.err;
  ASSERT_TRUE(header.out.ends_with("\n"));
  ExpectEverywhere(header.out.substr(0, header.out.size() - 1), true, "member-cookie --header");

  args = {"--seconds", "60", site_.root()};
  args.insert(args.end(), values.begin(), values.end());
  const time_t before = std::time(nullptr);
  auto lines = RunProgram(tool, site_.root(), args);
  ASSERT_EQ(lines.status, 0) << lines.err;
  size_t at = 0;
  for (const char* name : {"UID=", "UNAME=", "UEMAIL=", "ULEVEL=", "USIGN="}) {
    at = lines.out.find(std::string("Set-Cookie: ") + name, at);
    ASSERT_NE(at, std::string::npos) << name << "\n" << lines.out;
    const size_t end = lines.out.find('\n', at);
    EXPECT_TRUE(lines.out.substr(at, end - at).ends_with("; Path=/; Max-Age=60; HttpOnly; SameSite=Lax"))
        << lines.out;
    at = end;
  }
  const size_t sign = lines.out.find("USIGN=") + 6;
  const long expiry = std::stol(lines.out.substr(sign, lines.out.find('.', sign) - sign));
  EXPECT_GE(expiry, before + 60);
  EXPECT_LE(expiry, std::time(nullptr) + 60);

  site_.Write(".memberkey", kKey);
  chmod(site_.Path(".memberkey").c_str(), 0644);
  EXPECT_EQ(RunProgram(tool, site_.root(), args).status, 1) << "key readable by others";
}

}  // namespace
}  // namespace member_test
