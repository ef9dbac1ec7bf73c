// The CGI environment, the script name and the clock.
#include <gtest/gtest.h>

#include "cgi_test_support.h"

using cgitest::RunInChild;

namespace {

TEST(Environment, CgienvFillsEveryField) {
  auto run = RunInChild({{"REMOTE_ADDR", "10.0.0.1"}, {"SCRIPT_NAME", "/cgi-bin/vadi.cgi"}, {"HTTP_COOKIE", "a=1"},
                         {"SERVER_ADMIN", "root"}, {"TZ", "UTC"}},
                        "", [] {
                          CgiEnv env;
                          qCgienv(&env);
                          time_t now = time(nullptr);
                          struct tm* utc = gmtime(&now);
                          printf("%s %s %s %s %s %s|%d", env.remote_addr, env.remote_host, env.script_name,
                                 env.http_cookie, env.server_admin, env.auth_type ? "set" : "none",
                                 env.year == utc->tm_year + 1900 && env.mon == utc->tm_mon + 1 &&
                                     env.day == utc->tm_mday && env.hour == utc->tm_hour);
                        });
  EXPECT_EQ(run.out, "10.0.0.1 10.0.0.1 /cgi-bin/vadi.cgi a=1 root none|1");
}

TEST(Environment, RemoteHostWinsOverTheAddress) {
  auto run = RunInChild({{"REMOTE_ADDR", "10.0.0.1"}, {"REMOTE_HOST", "kim.example"}}, "", [] {
    CgiEnv env;
    qCgienv(&env);
    printf("%s", env.remote_host);
  });
  EXPECT_EQ(run.out, "kim.example");
}

TEST(Environment, GetEnvFallsBackToTheDefault) {
  auto run = RunInChild({{"A", "1"}}, "", [] {
    char fallback[] = "none";
    printf("%s %s", qGetEnv("A", fallback), qGetEnv("B", fallback));
  });
  EXPECT_EQ(run.out, "1 none");
}

struct NameCase {
  std::map<std::string, std::string> env;
  std::string name;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << cgitest::Label(c.name.substr(0, 20)); }

class CgiName : public testing::TestWithParam<NameCase> {};

TEST_P(CgiName, IsTheLastPathComponent) {
  auto run = RunInChild(GetParam().env, "", [] {
    char* name = qCGIname();
    printf("%s", name ? name : "(none)");
  });
  EXPECT_EQ(run.out, GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Cases, CgiName,
                         testing::Values(NameCase{{{"SCRIPT_NAME", "/cgi-bin/vadi.cgi"}}, "vadi.cgi"},
                                         NameCase{{{"SCRIPT_NAME", "C:\\web\\rebo.exe "}}, "rebo.exe"},
                                         NameCase{{{"SCRIPT_NAME", "galo.cgi"}}, "galo.cgi"},
                                         NameCase{{{"SCRIPT_NAME", "/" + std::string(400, 'n')}}, std::string(254, 'n')},
                                         NameCase{{}, "(none)"}));

TEST(Time, LocalTimeHasAFourDigitYearAndMonthsFromOne) {
  time_t now = time(nullptr);
  struct tm expected;
  localtime_r(&now, &expected);
  struct tm* t = qGetTime();
  EXPECT_EQ(t->tm_year, expected.tm_year + 1900);
  EXPECT_EQ(t->tm_mon, expected.tm_mon + 1);
  EXPECT_EQ(t->tm_mday, expected.tm_mday);
}

TEST(Time, GmtTimeIsCookieDateFormat) {
  char text[256];
  time_t before = time(nullptr);
  time_t when = qGetGMTime(text, 3600);
  EXPECT_GE(when, before + 3600);
  EXPECT_LE(when, time(nullptr) + 3600);
  EXPECT_TRUE(cgitest::FullMatch(text,
                                 "(Mon|Tue|Wed|Thu|Fri|Sat|Sun), [0-9]{2}-(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)-"
                                 "[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2} GMT"))
      << text;
  struct tm parsed = {};
  ASSERT_NE(strptime(text, "%a, %d-%b-%Y %H:%M:%S GMT", &parsed), nullptr);
  EXPECT_EQ(timegm(&parsed), when);
}

TEST(Time, KnownMomentIsWrittenInUtc) {
  char text[256];
  time_t now = time(nullptr);
  // 2001-09-09 01:46:40 UTC is 1000000000 seconds after the epoch.
  qGetGMTime(text, 1000000000 - now);
  EXPECT_STREQ(text, "Sun, 09-Sep-2001 01:46:40 GMT");
}

}  // namespace
