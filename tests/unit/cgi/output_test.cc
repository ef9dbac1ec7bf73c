// Output: qPuts in every mode, the content-type header, qPrintf.
#include <gtest/gtest.h>

#include "cgi_test_support.h"

using cgitest::Literal;
using cgitest::RunInChild;
using cgitest::StdoutToStderr;

namespace {

// Tests output. Puts writes through qrequest::PutsTo into an open_memstream buffer and returns the
// text, so each mode in the table is checked without a child process; qPuts, qContentType and
// qPrintf run in a child or a death test. Mode 0 prints raw text, mode 1 escapes < > & and the
// double quote, modes 2 and 3 add links, and mode 4 drops tags. Modes 5, 6 and 10 to 16 combine
// these with space and line-break handling.
std::string Puts(int mode, const char* text) {
  char* output = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&output, &size);
  EXPECT_TRUE(qrequest::PutsTo(out, mode, text));
  // open_memstream sets output and size only on flush or close, so fclose comes before the copy.
  // The buffer then belongs to the caller, who frees it.
  fclose(out);
  std::string s(output, size);
  free(output);
  return s;
}

struct PutsCase {
  int mode;
  const char* text;
  const char* printed;
};

void PrintTo(const PutsCase& c, std::ostream* os) { *os << "mode " << c.mode; }

class PutsModes : public testing::TestWithParam<PutsCase> {};

TEST_P(PutsModes, PrintsTheText) { EXPECT_EQ(Puts(GetParam().mode, GetParam().text), GetParam().printed); }

const char kLinkText[] = "see http://talvo.net/a?b=1  or\r\nkim@talvo.net";

INSTANTIATE_TEST_SUITE_P(
    Table, PutsModes,
    testing::Values(
        PutsCase{0, "<b>a  b</b>\n", "<b>a  b</b>\n"},
        PutsCase{1, "a<b & \"c\"", "a&lt;b &amp; &quot;c&quot;"},
        PutsCase{1, "it's (a) [b] {c}, `d`>", "it's (a) [b] {c}, `d`&gt;"},
        PutsCase{1, "\xc7\xd1\xb1\xdb<", "\xc7\xd1\xb1\xdb&lt;"},
        PutsCase{1, kLinkText, "see http://talvo.net/a?b=1  or\r\nkim@talvo.net"},
        PutsCase{2, kLinkText,
                 "see <a href='http://talvo.net/a?b=1' target=''>http://talvo.net/a?b=1</a>  or\r\n"
                 "<a href='mailto:kim@talvo.net' target=''>kim@talvo.net</a>"},
        PutsCase{3, "news:comp.lang ftp://f.org telnet://t.org mailto:k@x.org",
                 "<a href='news:comp.lang' target='_top'>news:comp.lang</a> "
                 "<a href='ftp://f.org' target='_top'>ftp://f.org</a> "
                 "<a href='telnet://t.org' target='_top'>telnet://t.org</a> "
                 "<a href='mailto:k@x.org' target='_top'>mailto:k@x.org</a>"},
        PutsCase{2, "javascript:alert(1) HTTP://x.org", "javascript:alert(1) HTTP://x.org"},
        PutsCase{4, "x<b>y</b>z", "xyz"},
        PutsCase{4, "<script>alert(\"x\")</script> & more>", "alert(&quot;x&quot;) &amp; more"},
        PutsCase{5, "<a href=x>ftp://f.org/</a>", "<a href='ftp://f.org/' target=''>ftp://f.org/</a>"},
        PutsCase{6, "<i>http://a.org</i>  x", "<a href='http://a.org' target='_top'>http://a.org</a>  x"},
        PutsCase{10, "<b>a  b   c</b>\r\nd", "<b>a &nbsp;b &nbsp;&nbsp;c</b><br>\nd"},
        PutsCase{11, "a  b\r\n<c>", "a &nbsp;b<br>\n&lt;c&gt;"},
        PutsCase{12, "x & y", "x &amp; y"},
        PutsCase{13, kLinkText,
                 "see <a href='http://talvo.net/a?b=1' target='_top'>http://talvo.net/a?b=1</a> &nbsp;or<br>\n"
                 "<a href='mailto:kim@talvo.net' target='_top'>kim@talvo.net</a>"},
        PutsCase{14, "a<i>b</i>\n  c", "ab<br>\n &nbsp;c"},
        PutsCase{15, "ab@cd.ef  <x>", "<a href='mailto:ab@cd.ef' target=''>ab@cd.ef</a> &nbsp;"},
        PutsCase{16, "x  y\n", "x &nbsp;y<br>\n"},
        PutsCase{1, "", ""},
        PutsCase{13, " ", " "}));

// A null text writes nothing, and PutsTo still reports success.
TEST(Puts, MissingTextPrintsNothing) { EXPECT_EQ(Puts(1, nullptr), ""); }

TEST(Puts, UnknownModeEndsTheRequest) {
  // 7, 9, 17, 20 and -1 are all refused, and the message names the mode.
  for (int mode : {7, 9, 17, 20, -1}) {
    EXPECT_EXIT(
        {
          StdoutToStderr();
          qPuts(mode, "text");
        },
        testing::ExitedWithCode(1), Literal("Error: _autolink() : Invalid Mode (" + std::to_string(mode) + ")"));
  }
}

TEST(ContentType, IsSentOnce) {
  auto run = RunInChild({}, "", [] {
    qContentType("text/html");
    qContentType("text/plain");
    qPrint();
  });
  // The second qContentType sends nothing, and qPrint adds no header after one was sent. There are
  // no fields, so nothing more is printed.
  EXPECT_EQ(run.out, "Content-type: text/html\n\n");
}

TEST(Printf, FormatsThenPrintsInTheMode) {
  auto run = RunInChild({}, "", [] {
    // qPrintf returns the length of the formatted text before escaping: "a<5>" is 4 characters,
    // though 10 are printed.
    int n = qPrintf(1, "%s<%d>", "a", 5);
    printf("|%d", n);
  });
  EXPECT_EQ(run.out, "a&lt;5&gt;|4");
}

TEST(Printf, LongestMessageFits) {
  // 255 characters is the longest message that fits; 256 ends the request.
  std::string text(255, 'x');
  auto run = RunInChild({}, "", [&] { qPrintf(0, "%s", text.c_str()); });
  EXPECT_EQ(run.out, text);
}

TEST(Printf, LongerMessageEndsTheRequest) {
  EXPECT_EXIT(
      {
        StdoutToStderr();
        qPrintf(0, "%s", std::string(256, 'x').c_str());
      },
      testing::ExitedWithCode(1), Literal("Error: qprintf() : Message is too long"));
}

}  // namespace
