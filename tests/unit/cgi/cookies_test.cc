// Cookies (decoding and Set-Cookie) and URL coding.
#include <gtest/gtest.h>

#include "cgi_test_support.h"

using cgitest::Pairs;
using cgitest::RunInChild;

namespace {

// Decodes one header straight through the decoder, checks that the count it returns equals the
// entries in its list, and frees the list, returning copies.
Pairs DecodeCookieHeader(const char* header) {
  Entry* first = nullptr;
  int count = qrequest::DecodeCookies(header, &first);
  Pairs pairs = cgitest::ToPairs(first);
  EXPECT_EQ(count, static_cast<int>(pairs.size()));
  qrequest::_EntryFree(first);
  return pairs;
}

// Names lose the blanks around them, but values keep theirs. Both are URL-decoded, with "+" as a
// space. An empty piece between semicolons still makes an entry with an empty name, a lone name
// gets an empty value, and an empty header gives no entries.
TEST(CookieDecoding, TrimsNamesButNotValues) {
  EXPECT_EQ(DecodeCookieHeader("UID=kim; ULEVEL=3"), (Pairs{{"UID", "kim"}, {"ULEVEL", "3"}}));
  EXPECT_EQ(DecodeCookieHeader(" a = b c ;\tx=1"), (Pairs{{"a", " b c "}, {"x", "1"}}));
  EXPECT_EQ(DecodeCookieHeader("n%41+=%41+b%3B"), (Pairs{{"nA", "A b;"}}));
  EXPECT_EQ(DecodeCookieHeader("a;;b"), (Pairs{{"a", ""}, {"", ""}, {"b", ""}}));
  EXPECT_EQ(DecodeCookieHeader(""), Pairs{});
}

// Up to 10,000 cookies decode; a header with more is refused.
TEST(CookieDecoding, ManyCookiesUpToTheLimit) {
  std::string header;
  for (int i = 0; i < 10000; ++i) header.append("c").append(std::to_string(i)).append("=v;");
  EXPECT_EQ(DecodeCookieHeader(header.c_str()).size(), 10000u);
  Entry* first = nullptr;
  // The extra "x" is a 10,001st cookie, one over the limit.
  header.append("x");
  EXPECT_EQ(qrequest::DecodeCookies(header.c_str(), &first), -1);
  qrequest::_EntryFree(first);
  // Through the public call the same overflow prints an alert and ends the process with status 1,
  // which is why it runs in a child.
  auto run = RunInChild({{"HTTP_COOKIE", header}, {"REMOTE_ADDR", "10.0.0.1"}}, "", [] { qcValue("UID"); });
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("alert(\"qcDecoder() : Too many cookies (more than 10000).\")"), std::string::npos) << run.out;
}

TEST(CookieList, DecodesTheCookieHeaderOnce) {
  // Of two UID cookies qcValue returns the first. A second qcDecoder call returns -1 because the
  // header is already decoded. qcPrint still lists all three entries after its content-type
  // header.
  auto run = RunInChild({{"HTTP_COOKIE", "UID=kim; ULEVEL=3; UID=lee"}}, "", [] {
    printf("%s ", qcValue("UID"));
    printf("%d ", qciValue("ULEVEL"));
    printf("%d|", qcDecoder());
    qcPrint();
  });
  EXPECT_EQ(run.out, "kim 3 -1|Content-type: text/html; charset=euc-kr\n\n'UID' = 'kim'<br>\n'ULEVEL' = '3'<br>\n'UID' = 'lee'<br>\n");
}

TEST(CookieList, MissingHeaderGivesNoCookies) {
  // Without HTTP_COOKIE the count is 0, qcValue returns null and qciValue returns 0.
  auto run = RunInChild({}, "", [] { printf("%d %s %d", qcDecoder(), qcValue("UID") ? "x" : "none", qciValue("UID")); });
  EXPECT_EQ(run.out, "0 none 0");
}

struct SetCookieCase {
  const char* name;
  const char* value;
  const char* domain;
  const char* path;
  int secure;
  const char* line;
};

// Test names come from the cookie name, with anything but letters and digits turned to "_".
void PrintTo(const SetCookieCase& c, std::ostream* os) { *os << cgitest::Label(c.name); }

class SetCookie : public testing::TestWithParam<SetCookieCase> {};

TEST_P(SetCookie, PrintsOneHeaderLine) {
  const auto& c = GetParam();
  auto run = RunInChild({}, "", [&] { qSetCookie(c.name, c.value, 0, c.domain, c.path, c.secure); });
  EXPECT_EQ(run.out, c.line);
}

// The name and value are URL-encoded with lower-case hex. Domain, path and secure appear only when
// given, and zero days adds no expires.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetCookie,
    testing::Values(SetCookieCase{"PGROUP", "free", nullptr, nullptr, 0, "Set-Cookie: PGROUP=free\n"},
                    SetCookieCase{"a b", "c&d=\xc7\xd1", "talvo.net", "/", 1,
                                  "Set-Cookie: a+b=c%26d%3d%c7%d1; domain=talvo.net; path=/; secure\n"},
                    SetCookieCase{"n", "", nullptr, "/cgi-bin", 0, "Set-Cookie: n=; path=/cgi-bin\n"}));

TEST(SetCookie, ExpiresTheGivenNumberOfDaysFromNow) {
  auto run = RunInChild({}, "", [] { qSetCookie("n", "v", 2, nullptr, nullptr, 0); });
  const std::string prefix = "Set-Cookie: n=v; expires=";
  ASSERT_EQ(run.out.substr(0, prefix.size()), prefix);
  ASSERT_EQ(run.out.back(), '\n');
  std::string date = run.out.substr(prefix.size(), run.out.size() - prefix.size() - 1);
  struct tm when = {};
  ASSERT_NE(strptime(date.c_str(), "%a, %d-%b-%Y %H:%M:%S GMT", &when), nullptr) << date;
  // Read back as UTC, the expiry must lie two days of seconds from now, give or take 5 seconds for
  // the run.
  long ahead = static_cast<long>(timegm(&when) - time(nullptr));
  EXPECT_NEAR(ahead, 2 * 86400, 5);
}

TEST(SetCookie, OverlongCookieEndsTheRequest) {
  // A 5000-byte value is over the limit, so the call prints an error line and ends the process
  // with status 1.
  auto run = RunInChild({}, "", [] { qSetCookie("n", std::string(5000, 'v').c_str(), 0, nullptr, nullptr, 0); });
  EXPECT_EQ(run.out, "Error: qSetCookie() : Cookie is too long.\n");
  EXPECT_EQ(run.status, 1);
}

// Only letters, digits, "@" and "." pass through unchanged. A space becomes "+", and every other
// byte, "~-_" included, becomes a lower-case %xx.
TEST(UrlCoding, EncodesAllButLettersDigitsAtAndDot) {
  auto check = [](const char* text, const char* encoded) {
    char* e = qURLencode(text);
    EXPECT_STREQ(e, encoded);
    free(e);
  };
  check("a b&c.d", "a+b%26c.d");
  check("kim@talvo.net", "kim@talvo.net");
  check("~-_/?=%+", "%7e%2d%5f%2f%3f%3d%25%2b");
  check("\xc7\xd1\x01", "%c7%d1%01");
  check("", "");
  EXPECT_EQ(qURLencode(nullptr), nullptr);
}

TEST(UrlCoding, DecodingUndoesEncodingForEveryByte) {
  std::string all;
  // NUL is left out because it would end the C string handed to qURLencode.
  for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
  char* encoded = qURLencode(all.c_str());
  EXPECT_EQ(std::string(qURLdecode(encoded)), all);
  free(encoded);
  EXPECT_EQ(qURLdecode(nullptr), nullptr);
}

}  // namespace
