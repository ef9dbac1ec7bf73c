// The alert-and-back page and the navigation pages: exact texts, exit
// statuses, and escaping of messages and addresses.
#include "navigation.h"

#include <gtest/gtest.h>

#include <string>

#include "child_run.h"
#include "escape.h"

namespace {

// Every page starts with this header, so each expected text below is compared after it.
const std::string kHeader = "Content-type: text/html; charset=euc-kr\n\n";

// One page call, its exit status and the exact output that follows the header.
struct PageCase {
  const char* name;
  std::function<void()> page;
  int status;
  std::string out;
};

// xGoback is the only page that ends with status 1; the others end with 0. The percent case shows
// the formatted message is not formatted a second time. go2metapage prints history.go and the
// alert only when steps or a message are given.
TEST(Navigation, PagesPrintTheirExactTexts) {
  const PageCase cases[] = {
      {"xGoback", [] { xGoback("%s 메뉴를 열 수 없습니다", "free"); }, 1,
       "<html>\n<head>\n<title>Error</title>\n<SCRIPT language='JavaScript'>\n"
       "  alert(\"free 메뉴를 열 수 없습니다\");\n  history.back();\n</SCRIPT>\n</head>\n</html>\n"},
      {"xGoback percent argument", [] { xGoback("%s", "100% 완료"); }, 1,
       "<html>\n<head>\n<title>Error</title>\n<SCRIPT language='JavaScript'>\n"
       "  alert(\"100% 완료\");\n  history.back();\n</SCRIPT>\n</head>\n</html>\n"},
      {"go2history message", [] { go2history(-2, "변경되었습니다"); }, 0,
       "<html>\n<body >\n<SCRIPT language='JavaScript'>\nhistory.go(-2);\n"
       "alert('변경되었습니다')\n</SCRIPT>\n</body>\n</html>\n"},
      {"go2history", [] { go2history(-1); }, 0,
       "<html>\n<body >\n<SCRIPT language='JavaScript'>\nhistory.go(-1);\n"
       "</SCRIPT>\n</body>\n</html>\n"},
      {"go2metapage", [] { go2metapage("vadi.cgi?menu=pds&cmd=1&move=21"); }, 0,
       "<html>\n<HEAD>\n<meta http-equiv='refresh' content=\"0; url='vadi.cgi?menu=pds&cmd=1&move=21'\">\n"
       "</HEAD>\n<SCRIPT language='JavaScript'>\n</SCRIPT>\n</html>\n"},
      {"go2metapage steps message", [] { go2metapage("chat.cgi?menu=chat", -1, "끝"); }, 0,
       "<html>\n<HEAD>\n<meta http-equiv='refresh' content=\"0; url='chat.cgi?menu=chat'\">\n"
       "</HEAD>\n<SCRIPT language='JavaScript'>\nhistory.go(-1)\nalert('끝')\n</SCRIPT>\n</html>\n"},
      {"go2page", [] { go2page("rebo.cgi?menu=free", 0, "저장"); }, 0,
       "<html>\n<HEAD>\n<BODY>\n<SCRIPT language='JavaScript'>\nhistory.go(0);\n"
       "location ='rebo.cgi?menu=free'\nalert('저장')</SCRIPT>\n</body>\n</html>\n"},
      {"go2page no message", [] { go2page("x.html", -1); }, 0,
       "<html>\n<HEAD>\n<BODY>\n<SCRIPT language='JavaScript'>\nhistory.go(-1);\n"
       "location ='x.html'\n</SCRIPT>\n</body>\n</html>\n"},
      {"go2exit message", [] { go2exit("종료"); }, 0,
       "<html>\n<body  onLoad=alert('종료')>\n<SCRIPT language='JavaScript'>\nself.close();\n"
       "</SCRIPT>\n</body>\n</html>\n"},
      {"go2exit", [] { go2exit(); }, 0,
       "<html>\n<body >\n<SCRIPT language='JavaScript'>\nself.close();\n</SCRIPT>\n</body>\n</html>\n"},
  };
  for (const PageCase& c : cases) {
    ChildRun run = RunInChild(c.page);
    EXPECT_EQ(run.status, c.status) << c.name;
    EXPECT_EQ(run.out, kHeader + c.out) << c.name;
  }
}

// One string holding a backslash, both quotes, a closing script tag, an opening tag, CR LF, a
// blank and a > is put into every kind of place a page can print it.
TEST(Navigation, MessagesAndAddressesCannotLeaveTheirScriptOrAttribute) {
  const char* hostile = "a\\b\"c'd</script><b>\r\ne f>g";
  ChildRun back = RunInChild([&] { xGoback("%s", hostile); });
  // Inside a script string, the backslash, both quotes and CR LF get backslash escapes and <
  // becomes \x3c, so no closing tag can end the block. The > and the blank stay as they are.
  EXPECT_NE(back.out.find("  alert(\"a\\\\b\\\"c\\'d\\x3c/script>\\x3cb>\\r\\ne f>g\");\n"),
            std::string::npos)
      << back.out;

  ChildRun meta = RunInChild([&] { go2metapage(hostile, 0, hostile); });
  // The quoted content attribute uses HTML entities instead: &quot;, &#39;, &lt;, &#13; and &#10;.
  // The backslash is left alone there.
  EXPECT_NE(meta.out.find("content=\"0; url='a\\b&quot;c&#39;d&lt;/script>&lt;b>&#13;&#10;e f>g'\">"),
            std::string::npos)
      << meta.out;
  EXPECT_NE(meta.out.find("alert('a\\\\b\\\"c\\'d\\x3c/script>\\x3cb>\\r\\ne f>g')"),
            std::string::npos);

  ChildRun page = RunInChild([&] { go2page(hostile, 0); });
  EXPECT_NE(page.out.find("location ='a\\\\b\\\"c\\'d\\x3c/script>\\x3cb>\\r\\ne f>g'\n"),
            std::string::npos)
      << page.out;

  // In the unquoted onLoad attribute, blanks and ">" would end the attribute.
  ChildRun exit = RunInChild([&] { go2exit(hostile); });
  // On top of the script-string escapes, > becomes \x3e and the blank becomes \x20.
  EXPECT_NE(exit.out.find("<body  onLoad=alert('a\\\\b\\\"c\\'d\\x3c/script\\x3e\\x3cb\\x3e"
                          "\\r\\ne\\x20f\\x3eg')>\n"),
            std::string::npos)
      << exit.out;

  // Every page keeps exactly one script block.
  for (const ChildRun* run : {&back, &meta, &page, &exit}) {
    // The pages' own tags are upper case and find is case-sensitive, so finding neither lower-case
    // tag shows that every copy of the string was escaped.
    EXPECT_EQ(run->out.find("</script>"), std::string::npos);
    EXPECT_EQ(run->out.find("<b>"), std::string::npos);
  }
}

// Bytes above 127 pass through both escapers unchanged, and a null pointer gives an empty string.
TEST(Escape, KoreanBytesPassUnchanged) {
  const char* korean = "손님은 참여할 수 없습니다";
  EXPECT_EQ(ScriptText(korean), korean);
  EXPECT_EQ(AttributeText(korean), korean);
  EXPECT_EQ(ScriptText(nullptr), "");
}

}  // namespace
