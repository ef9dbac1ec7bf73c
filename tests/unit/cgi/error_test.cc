// The fatal error report: the error line, the error page, the contact and
// logging notes, the error log line and the message bound.
#include <gtest/gtest.h>

#include "cgi_runner.h"
#include "cgi_test_support.h"

using cgitest::RunInChild;

namespace {

// Checks the fatal error report made by qError, run through RunInChild, which runs each body in a
// child and captures its standard output and exit status. Without REMOTE_ADDR the report is one
// "Error: " line. With REMOTE_ADDR, Page builds the expected HTML page: its title holds the
// message, and a script alerts the message and goes back in history. qErrorContact and qErrorLog
// set a contact note and a log path before qError, and the ErrorLog cases check the line appended
// to the log and how the client is described.
std::string Page(const std::string& title, const std::string& alert) {
  return "Content-type: text/html; charset=euc-kr\n\n<html>\n<head>\n<title>Error: " + title +
         "</title>\n<script language='JavaScript'>\n  alert(\"" + alert +
         "\");\n  history.back();\n</script>\n</head>\n</html>\n";
}

TEST(Error, OutsideAWebRequestPrintsOneLine) {
  // With an empty environment the report is plain text, and the child still exits with status 1.
  auto run = RunInChild({}, "", [] { qError("f() : %s %d", "bad", 7); });
  EXPECT_EQ(run.out, "Error: f() : bad 7\n");
  EXPECT_EQ(run.status, 1);
}

TEST(Error, WebRequestGetsThePage) {
  // The apostrophe passes unchanged into both the title and the alert, which is why Page gets the
  // same text twice.
  auto run = RunInChild({{"REMOTE_ADDR", "10.0.0.1"}}, "", [] { qError("f() : File(%s) not found.", "a's"); });
  EXPECT_EQ(run.out, Page("f() : File(a's) not found.", "f() : File(a's) not found."));
  EXPECT_EQ(run.status, 1);
}

TEST(Error, PageAddsContactAndLoggingFailure) {
  auto run = RunInChild({{"REMOTE_ADDR", "10.0.0.1"}}, "", [] {
    qErrorContact("webmaster@talvo.net");
    qErrorLog("/nonexistent-dir/error.log");
    qError("boom");
  });
  // The contact note comes before the logging note. The log's directory does not exist, so the
  // append fails and the page says so.
  std::string message = "boom [Administrator:webmaster@talvo.net] [ERROR LOGGING FAIL]";
  EXPECT_EQ(run.out, Page(message, message));
}

TEST(Error, PageAfterTheHeaderDoesNotRepeatIt) {
  auto run = RunInChild({{"REMOTE_ADDR", "10.0.0.1"}}, "", [] {
    qContentType("text/html");
    printf("<p>");
    qError("late");
  });
  const std::string page = Page("late", "late");
  // Once qContentType has sent a header, the page leaves out its own Content-type line and blank
  // line. The expected text is the "<p>" already printed, followed by Page from "<html>" on.
  EXPECT_EQ(run.out, "Content-type: text/html\n\n<p>" + page.substr(page.find("<html>")));
}

// Request text in a message (a field name) cannot close the title or the
// script string.
TEST(Error, MessageIsEscapedInTitleAndScript) {
  auto run = RunInChild({{"REMOTE_ADDR", "10.0.0.1"}}, "", [] { qError("at '%s'.", "\"</script><b>&\\"); });
  // In the title, < > and & become entities and the quote stays. In the script string, the quote
  // and backslash get a backslash, < and > become \x3c and \x3e, and & is left as is.
  EXPECT_EQ(run.out, Page("at '\"&lt;/script&gt;&lt;b&gt;&amp;\\'.", "at '\\\"\\x3c/script\\x3e\\x3cb\\x3e&\\\\'."));
}

TEST(Error, MessageBound) {
  // 1023 characters fit. With 1024, even a web request gets a fixed plain line instead of the
  // report, and the exit status is still 1.
  auto fits = RunInChild({}, "", [] { qError("%s", std::string(1023, 'm').c_str()); });
  EXPECT_EQ(fits.out, "Error: " + std::string(1023, 'm') + "\n");
  auto too_long = RunInChild({{"REMOTE_ADDR", "10.0.0.1"}}, "", [] { qError("%s", std::string(1024, 'm').c_str()); });
  EXPECT_EQ(too_long.out, "qError() : Message is too long or not valid\n");
  EXPECT_EQ(too_long.status, 1);
}

struct LogCase {
  std::map<std::string, std::string> env;
  std::string from;
};

// Names each parameter in test output by the client text it expects.
void PrintTo(const LogCase& c, std::ostream* os) { *os << cgitest::Label(c.from); }

class ErrorLog : public testing::TestWithParam<LogCase> {};

TEST_P(ErrorLog, AppendsOneLine) {
  talvo::test::TempDir dir;
  std::string log = dir.Write("error.log", "earlier line\n");
  auto run = RunInChild(GetParam().env, "", [&] {
    qErrorLog(log.c_str());
    qError("f() : failed");
  });
  EXPECT_EQ(run.status, 1);
  std::string text = dir.Read("error.log");
  // The pattern keeps the earlier line, then expects one line with a stamp as YYYY/MM/DD(HH:MM),
  // the message in quotes and the client. The message's parentheses are escaped, and Literal
  // escapes the client text.
  std::string line = "earlier line\n[0-9]{4}/[0-9]{2}/[0-9]{2}\\([0-9]{2}:[0-9]{2}\\) : 'f\\(\\) : failed' from " +
                     cgitest::Literal(GetParam().from) + "\n";
  EXPECT_TRUE(cgitest::FullMatch(text, line)) << text;
  // A successful append adds no failure note to the output.
  EXPECT_EQ(run.out.find("LOGGING FAIL"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ErrorLog,
    testing::Values(LogCase{{}, "null (null)"},
                    LogCase{{{"REMOTE_ADDR", "10.0.0.1"}, {"HTTP_USER_AGENT", "Mozilla/4.0"}}, "10.0.0.1 (Mozilla/4.0)"},
                    LogCase{{{"REMOTE_ADDR", "10.0.0.1"}, {"REMOTE_HOST", "kim.example"}}, "kim.example (null)"}));

TEST(Error, LogLineUsesTheLocalDate) {
  talvo::test::TempDir dir;
  std::string log = dir.path() + "/error.log";
  time_t before = time(nullptr);
  // TZ is set only in the child, so the stamp must follow that zone and not the test process's
  // zone.
  RunInChild({{"TZ", cgitest::kKoreanTZ}}, "", [&] {
    qErrorLog(log.c_str());
    qError("x");
  });
  time_t after = time(nullptr);
  std::string line = dir.Read("error.log");
  std::string stamp = line.substr(0, line.find(')') + 1);  // "YYYY/MM/DD(HH:MM)"
  // The fixed-width stamp sorts as text in time order, so it must lie between the minutes read
  // before and after the run.
  EXPECT_LE(cgitest::KoreanClock(before, "%Y/%m/%d(%H:%M)"), stamp);
  EXPECT_GE(cgitest::KoreanClock(after, "%Y/%m/%d(%H:%M)"), stamp);
  EXPECT_EQ(line.substr(stamp.size()), " : 'x' from null (null)\n");
}

}  // namespace
