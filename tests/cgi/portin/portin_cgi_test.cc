// portin run as a CGI process: the chat window page for a menu, the refusal
// without one, and menu names that try to leave the script's string.
#include <gtest/gtest.h>

#include <string>

#include "cgi_runner.h"

namespace {

using talvo::test::BinPath;
using talvo::test::CgiRequest;
using talvo::test::CgiResult;
using talvo::test::RunCgi;

// A GET request from a local address, with the menu only in the query string.
CgiResult Get(const std::string& query) {
  CgiRequest request;
  request.program = BinPath("portin.cgi");
  request.env = {{"REQUEST_METHOD", "GET"}, {"QUERY_STRING", query}, {"REMOTE_ADDR", "127.0.0.1"}};
  return RunCgi(request);
}

// The expected answer in full: the menu, in URL form, sits inside a quoted JavaScript string that
// opens chat.cgi.
std::string ChatPage(const std::string& menu_in_url) {
  return "Content-type: text/html; charset=euc-kr\n\n"
         "<html>\n<SCRIPT language='JavaScript'>\nfunction openwin() {\n"
         "chatwin = window.open('chat.cgi?menu=" + menu_in_url +
         "','logwin','width=620,height=460,resizable=no');\n"
         "\thistory.back()\nchatwin.focus();\n}\n</SCRIPT>\n"
         "<body onLoad=openwin()>\n</body>\n</html>\n";
}

const std::string kNoMenu =
    "Content-type: text/html; charset=euc-kr\n\n"
    "<html>\n<head>\n<title>Error</title>\n<SCRIPT language='JavaScript'>\n"
    "  alert(\"메뉴가 지정되지 않았습니다\");\n  history.back();\n</SCRIPT>\n</head>\n</html>\n";

// Only the first menu counts, letters, digits and '.' pass as they are, and every other byte
// becomes % with lower-case hex.
TEST(Portin, OpensTheChatWindowOnTheMenu) {
  struct {
    const char* query;
    const char* menu_in_url;
  } cases[] = {
      {"menu=chat", "chat"},
      {"menu=chat&menu=other", "chat"},
      {"cmd=1&menu=room.2", "room.2"},
      // Korean names travel URL-encoded; so do quotes and "<", which would
      // otherwise end the script's string or the script.
      {"menu=%B4%EB%C8%AD", "%b4%eb%c8%ad"},
      {"menu=x');alert('y", "x%27%29%3balert%28%27y"},
      {"menu=%3C/script%3E%3Cscript%3Ealert(1)", "%3c%2fscript%3e%3cscript%3ealert%281%29"},
      {"menu=", ""},
  };
  // The exit status and the whole page are checked, so any extra output fails too.
  for (const auto& c : cases) {
    CgiResult result = Get(c.query);
    EXPECT_EQ(result.exit_status, 0) << c.query;
    EXPECT_EQ(result.out, ChatPage(c.menu_in_url)) << c.query;
  }
}

TEST(Portin, WithoutMenuItRefusesAndGoesBack) {
  // Field names are case-sensitive, so "Menu" is not taken; "&&" holds only empty pairs.
  for (const char* query : {"", "room=1", "Menu=chat", "&&"}) {
    CgiResult result = Get(query);
    EXPECT_EQ(result.exit_status, 1) << query;
    EXPECT_EQ(result.out, kNoMenu) << query;
  }
}

TEST(Portin, TakesTheMenuFromAPostedForm) {
  CgiRequest request;
  request.program = BinPath("portin.cgi");
  request.body = "menu=chat";
  // CONTENT_LENGTH 9 is exactly the length of "menu=chat".
  request.env = {{"REQUEST_METHOD", "POST"}, {"QUERY_STRING", ""},
                 {"CONTENT_TYPE", "application/x-www-form-urlencoded"},
                 {"CONTENT_LENGTH", "9"}, {"REMOTE_ADDR", "127.0.0.1"}};
  CgiResult result = RunCgi(request);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.out, ChatPage("chat"));
}

}  // namespace
