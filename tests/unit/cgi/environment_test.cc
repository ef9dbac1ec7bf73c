// The CGI environment, the script name and the clock.
#include <gtest/gtest.h>

#include "cgi_test_support.h"

using cgitest::RunInChild;

namespace {

TEST(Environment, CgienvFillsEveryField) {
  time_t before = time(nullptr);
  // The child runs on Korean time. Its date fields are checked against the Korean wall clock
  // worked out from UTC just before and after the run, so a clock read in any other zone falls
  // outside that window.
  auto run = RunInChild({{"REMOTE_ADDR", "10.0.0.1"}, {"SCRIPT_NAME", "/cgi-bin/vadi.cgi"}, {"HTTP_COOKIE", "a=1"},
                         {"SERVER_ADMIN", "root"}, {"TZ", cgitest::kKoreanTZ}},
                        "", [] {
                          CgiEnv env;
                          qCgienv(&env);
                          printf("%s %s %s %s %s %s|%04d%02d%02d%02d%02d%02d", env.remote_addr, env.remote_host,
                                 env.script_name, env.http_cookie, env.server_admin,
                                 env.auth_type ? "set" : "none", env.year, env.mon, env.day, env.hour, env.min,
                                 env.sec);
                        });
  time_t after = time(nullptr);
  // The bar splits the text fields from the clock. The clock digits are zero-padded to a fixed
  // width, so comparing them as strings orders them as times.
  size_t bar = run.out.find('|');
  ASSERT_NE(bar, std::string::npos) << run.out;
  // With no REMOTE_HOST, remote_host takes REMOTE_ADDR, and an unset AUTH_TYPE leaves auth_type
  // null.
  EXPECT_EQ(run.out.substr(0, bar), "10.0.0.1 10.0.0.1 /cgi-bin/vadi.cgi a=1 root none");
  std::string clock = run.out.substr(bar + 1);
  EXPECT_LE(cgitest::KoreanClock(before, "%Y%m%d%H%M%S"), clock);
  EXPECT_GE(cgitest::KoreanClock(after, "%Y%m%d%H%M%S"), clock);
}

TEST(Environment, RemoteHostWinsOverTheAddress) {
  // When both are set, REMOTE_HOST is used instead of the address.
  auto run = RunInChild({{"REMOTE_ADDR", "10.0.0.1"}, {"REMOTE_HOST", "kim.example"}}, "", [] {
    CgiEnv env;
    qCgienv(&env);
    printf("%s", env.remote_host);
  });
  EXPECT_EQ(run.out, "kim.example");
}

TEST(Environment, GetEnvFallsBackToTheDefault) {
  auto run = RunInChild({{"A", "1"}}, "", [] {
    // For an unset variable qGetEnv returns the fallback it was given; a set one gives its own
    // value.
    char fallback[] = "none";
    printf("%s %s", qGetEnv("A", fallback), qGetEnv("B", fallback));
  });
  EXPECT_EQ(run.out, "1 none");
}

struct NameCase {
  std::map<std::string, std::string> env;
  std::string name;
};

// The label is cut to 20 bytes because one script name is 401 bytes long.
void PrintTo(const NameCase& c, std::ostream* os) { *os << cgitest::Label(c.name.substr(0, 20)); }

class CgiName : public testing::TestWithParam<NameCase> {};

TEST_P(CgiName, IsTheLastPathComponent) {
  auto run = RunInChild(GetParam().env, "", [] {
    char* name = qCGIname();
    printf("%s", name ? name : "(none)");
  });
  EXPECT_EQ(run.out, GetParam().name);
}

// The last component counts after either kind of separator, and a trailing space is trimmed. A
// long name is kept to 254 bytes, and with no SCRIPT_NAME the result is null.
INSTANTIATE_TEST_SUITE_P(Cases, CgiName,
                         testing::Values(NameCase{{{"SCRIPT_NAME", "/cgi-bin/vadi.cgi"}}, "vadi.cgi"},
                                         NameCase{{{"SCRIPT_NAME", "C:\\web\\rebo.exe "}}, "rebo.exe"},
                                         NameCase{{{"SCRIPT_NAME", "galo.cgi"}}, "galo.cgi"},
                                         NameCase{{{"SCRIPT_NAME", "/" + std::string(400, 'n')}}, std::string(254, 'n')},
                                         NameCase{{}, "(none)"}));

TEST(Time, LocalTimeHasAFourDigitYearAndMonthsFromOne) {
  time_t before = time(nullptr);
  auto run = RunInChild({{"TZ", cgitest::kKoreanTZ}}, "", [] {
    struct tm* t = qGetTime();
    // Unlike localtime, qGetTime's tm_year is already the four-digit year and tm_mon starts at 1,
    // so the fields print straight as the strftime "%Y%m%d%H" text.
    printf("%04d%02d%02d%02d", t->tm_year, t->tm_mon, t->tm_mday, t->tm_hour);
  });
  time_t after = time(nullptr);
  EXPECT_LE(cgitest::KoreanClock(before, "%Y%m%d%H"), run.out);
  EXPECT_GE(cgitest::KoreanClock(after, "%Y%m%d%H"), run.out);
}

// The cookie date is UTC whatever the local time zone.
TEST(Time, GmtTimeIsCookieDateFormat) {
  time_t before = time(nullptr);
  auto run = RunInChild({{"TZ", cgitest::kKoreanTZ}}, "", [] {
    char text[256];
    // qGetGMTime writes the cookie-date text for the moment 3600 seconds ahead into `text` and
    // returns that moment.
    time_t when = qGetGMTime(text, 3600);
    printf("%lld|%s", static_cast<long long>(when), text);
  });
  time_t after = time(nullptr);
  size_t bar = run.out.find('|');
  ASSERT_NE(bar, std::string::npos) << run.out;
  time_t when = static_cast<time_t>(std::stoll(run.out.substr(0, bar)));
  std::string text = run.out.substr(bar + 1);
  EXPECT_GE(when, before + 3600);
  EXPECT_LE(when, after + 3600);
  EXPECT_TRUE(cgitest::FullMatch(text,
                                 "(Mon|Tue|Wed|Thu|Fri|Sat|Sun), [0-9]{2}-(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)-"
                                 "[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2} GMT"))
      << text;
  struct tm parsed = {};
  ASSERT_NE(strptime(text.c_str(), "%a, %d-%b-%Y %H:%M:%S GMT", &parsed), nullptr);
  // The text parses back to exactly the returned moment when read as UTC, so it cannot be local
  // time.
  EXPECT_EQ(timegm(&parsed), when);
}

}  // namespace
